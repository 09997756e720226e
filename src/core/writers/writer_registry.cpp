// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/writers/writer_registry.h"

#include <QStringList>

// Append order sets the format indexes: 0 JPEG, 1 PNG, 2 WebP, 3 AVIF; a second call would append
// all four again.
void WriterRegistry::registerWriters() {
    writers_.append(&jpeg_);
    writers_.append(&png_);
    writers_.append(&webp_);
    writers_.append(&avif_);
}

WriterClass WriterRegistry::writer(int index) const {
    return index >= 0 && index < writers_.size() ? writers_[index] : nullptr;
}

QStringList WriterRegistry::displayNames() const {
    QStringList names;
    for (WriterClass w : writers_)
        names.append(w->displayName());
    return names;
}
