// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/libheif_reader.h"

#include "core/readers/heif_service.h"

// Asks the HeifService once and keeps its answer, which the getters then serve; an exception from
// inspect leaves no reader.
LibheifReader::LibheifReader(const QString& fileName, const HeifService& heif, HeifReadAhead* ahead)
    : ImageReader(fileName) {
    HeifFileInfo info = heif.inspect(fileName, ahead);
    mimeType = std::move(info.mimeType);
    fileSize_ = info.fileSize;
    images_ = std::move(info.images);
}
