// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the HEIF container family: metadata only (the MIME probe, the container
// structure and per-image properties), as the program's HeifService reads it (in this process or
// in a helper). It holds no library object or open file once its constructor has returned.
//
// Threads: one reader per thread; readers in several threads at once each use their own
// libheif context or helper.
#pragma once

#include "core/readers/heif_file_info.h"
#include "core/readers/image_reader.h"

class HeifReadAhead;
class HeifService;

class LibheifReader : public ImageReader {
public:
    // Throws ReaderError with the reason when the file cannot be described. `ahead` (may be
    // null): answers read ahead for the file's group, which the file's answer is taken from
    // when it is there.
    LibheifReader(const QString& fileName, const HeifService& heif, HeifReadAhead* ahead = nullptr);

    qint32 imageCount() const override { return qint32(images_.size()); }
    qint64 fileSize() const override { return fileSize_; }
    QString formatName() const override { return mimeType; }
    bool isValid() const override { return true; }

    QString mimeType;

private:
    qint64 fileSize_ = 0;
};
