#include "core/writers/writer_registry.h"

#include "core/writers/jpeg_writer.h"
#include "core/writers/png_writer.h"

#include <QStringList>

WriterRegistry* EncManager = nullptr;

void WriterRegistry::registerWriters() {
    writers_.append(&JpegWriter::instance());
    writers_.append(&PngWriter::instance());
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
