// Every libheif call on a file's contents, for reading and for converting, can run in helper
// processes of ours (lumaport-heifhost), so that a file that makes libheif abort or crash costs
// that file and not the program. The program turns this on at start; tests and the helper
// itself use the in-process path.
//
// Threads: any thread; each call uses a helper of its own.
#pragma once

#include "core/readers/image_reader.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// What a reader learns of a file, as a helper sends it back.
struct HeifFileInfo {
    QString mimeType;
    qint64 fileSize = 0;
    QList<ImageInfo> images;
};

// Sends the work to helpers started from `hostProgram`. An empty path turns isolation off.
void enableHeifIsolation(const QString& hostProgram);
// Starts `count` helpers at once, so that they are ready by the time the first file comes.
void prestartHeifHelpers(int count);
bool heifIsolationEnabled();
// Helpers started since isolation was last enabled.
int heifHelpersStarted();

// Reads a file's description in a helper. Throws ReaderError with the reader's message, or
// with "Could not read HEIF/AVIF file " and the helper's fate when the helper died on it.
HeifFileInfo inspectHeifFileIsolated(const QString& fileName);

// Reads many files ahead through the helpers, several at once and without waiting for each
// answer, while it lives: inspectHeifFileIsolated on the same thread then takes a file's answer
// from here (once) instead of asking a helper again. A folder scan makes one per group of files.
// Does nothing when isolation is off.
class HeifReadAhead {
public:
    explicit HeifReadAhead(const QStringList& fileNames);
    ~HeifReadAhead();
    HeifReadAhead(const HeifReadAhead&) = delete;
    HeifReadAhead& operator=(const HeifReadAhead&) = delete;

    struct Answer {
        std::optional<QByteArray> reply;
        QString failure; // why there is no reply
    };

private:
    QHash<QString, Answer> answers_;
    QHash<QString, Answer>* outer_ = nullptr;
};

// Runs one request of heif_helper_protocol.h in a helper. Empty when isolation is off, or when
// the helper died on it (`failure`, may be null, then says why).
std::optional<QByteArray> callHeifHelper(const QByteArray& request, QString* failure = nullptr);

// convertimage in a helper; a helper that dies on the file gives HEIFCONVERT_HELPER_CRASHED.
// Same signature as convertimage, so the workers can call either; `flags` are its flags.
int convertimageIsolated(const char* input, const char* output, int quality, int flags,
                         int reserved);
