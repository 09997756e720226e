/*
 * Fixes the format indexes, 0 for JPEG and 1 for PNG. displayNames keeps that order, so a position
 * in its list is a valid index for writer().
 */
#include "formats/manager2.h"

#include "formats/jpgmaker.h"
#include "formats/pngmaker.h"

#include <QStringList>

TEncManager* EncManager = nullptr;

void TEncManager::RegisterWriters() {
    writers_.append(&TJPGWriter::instance());
    writers_.append(&TPNGWriter::instance());
}

TEncoderClass TEncManager::writer(int index) const {
    return index >= 0 && index < writers_.size() ? writers_[index] : nullptr;
}

QStringList TEncManager::displayNames() const {
    QStringList names;
    for (TEncoderClass w : writers_)
        names.append(w->DisplayName());
    return names;
}
