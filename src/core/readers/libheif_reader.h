// The reader of the HEIF container family on libheif. It reads metadata only (the MIME probe,
// the container structure and per-image properties) and holds no library object or open file
// once its constructor has returned.
//
// Threads: one reader per thread; readers in several threads at once each use their own
// libheif context.
#pragma once

#include "core/readers/image_reader.h"

class LibheifReader : public ImageReader {
public:
    // Throws ReaderError with the reason when the file cannot be described.
    explicit LibheifReader(const QString& fileName);

    qint32 imageCount() const override { return imageCount_; }
    qint64 fileSize() const override { return fileSize_; }
    QString formatName() const override { return mimeType; }
    bool isValid() const override { return valid_; }

    QString mimeType;

private:
    qint64 fileSize_ = 0;
    bool valid_ = false;
    qint32 imageCount_ = 0;
};

// "nclx" for the code of the nclx profile: one character per byte, most significant first.
QString fourCharacterText(quint32 code);
