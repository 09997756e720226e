// The record of one conversion-list entry, its status and the status texts, and the identity
// by which other parts hold an entry.
//
// Threads: UI thread only. Workers reach the list through blocking calls to the UI thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

struct FileEntry {
    QString name;     // file name without folder and extension
    QString fullpath; // the path as added; the entry's identity
    QString format;   // the reader's formatName
    QString images;   // number of top-level images as decimal text
    qint32 status = 5;
};

enum FileStatus : qint32 {
    StatusProcessing = 0,
    StatusFailed = 1,
    StatusSkipped = 2,
    StatusCanceled = 3,
    StatusDone = 4,
    StatusReady = 5
};

inline const std::array<QString, 6>& statusTexts() {
    static const std::array<QString, 6> texts = {
        QStringLiteral("Processing..."), QStringLiteral("Failed!"), QStringLiteral("Skipped"),
        QStringLiteral("Canceled"),      QStringLiteral("Done!"),   QStringLiteral("Ready")};
    return texts;
}

inline QString statusText(qint32 status) {
    return status >= 0 && status < 6 ? statusTexts()[size_t(status)] : QString();
}

// A list entry as other parts hold it: stays valid as an identity after the entry is removed
// (the list then answers "not found"). 0 is no entry.
using NodeId = quint64;
