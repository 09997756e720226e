// SPDX-License-Identifier: GPL-3.0-or-later
// The reader framework: what a reader class declares (its format table) and what a reader
// object tells about one file (its images, size and format name).
//
// Threads: a reader object is created, used and freed by one thread. Reader classes and their
// tables are immutable and may be asked from any thread.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <stdexcept>

class HeifReadAhead;
class HeifService;

struct FormatDescription {
    QString description; // group text of the open dialog, e.g. "HEIF Files"
    QString extension;   // lower case, with its dot, e.g. ".heic"
};

using FormatList = QList<FormatDescription>;

// Fields are read and written by name only (height comes first on purpose).
struct ImageInfo {
    qint32 height = 0;
    qint32 width = 0;
    bool hasAlpha = false;
    bool hasDepth = false;
    qint32 lumaBits = 0;
    QString colorProfile;
    QString hdr; // "Gain map (Apple)", "PQ", ...; empty for an SDR picture
};

// What a reader's constructor throws; the reader registry swallows it.
class ReaderError : public std::runtime_error {
public:
    explicit ReaderError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class ImageReader {
public:
    explicit ImageReader(const QString& fileName) : fileName_(fileName) {}
    virtual ~ImageReader() = default;
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Class-level: a reader class hides this with its own table.
    static bool getFormats(FormatList& formats) {
        formats.clear();
        return false;
    }

    virtual qint32 imageCount() const = 0;
    virtual qint64 fileSize() const = 0;
    // The extension of the file name without its dot, upper-cased.
    virtual QString formatName() const;
    virtual bool isValid() const = 0;

    // A copy of the image at 0 .. ImageCount() - 1.
    ImageInfo singleImage(int stream) const { return images_.at(stream); }
    const QList<ImageInfo>& images() const { return images_; }

protected:
    QList<ImageInfo> images_;

private:
    QString fileName_;
};

// A reader class as the registry holds it: the class-level table queries without an object,
// and construction of a reader for one file.
class ImageReaderClass {
public:
    virtual ~ImageReaderClass() = default;
    virtual bool getFormats(FormatList& formats) const = 0;
    // Throws whatever the reader's constructor throws. `heif` reads the file; `ahead` (may be
    // null) holds answers read ahead for the file's group.
    virtual std::unique_ptr<ImageReader> create(const QString& fileName, const HeifService& heif,
                                                HeifReadAhead* ahead) const = 0;

    // key is compared exactly; the registry lower-cases it first.
    bool supportsExtension(const QString& key) const;
    // "*.heif;*.heic" for the rows .heif, .heic; empty when there is no table.
    QString maskList() const;
    // "HEIF Files (*.heif;*.heic)|*.heif;*.heic", one entry per distinct description.
    QString filterEntries() const;
};

template <class T> class ReaderClassOf final : public ImageReaderClass {
public:
    bool getFormats(FormatList& formats) const override { return T::getFormats(formats); }
    std::unique_ptr<ImageReader> create(const QString& fileName, const HeifService& heif,
                                        HeifReadAhead* ahead) const override {
        return std::make_unique<T>(fileName, heif, ahead);
    }
};

// The one descriptor of reader class T.
template <class T> const ImageReaderClass& decoderClass() {
    static const ReaderClassOf<T> descriptor;
    return descriptor;
}
