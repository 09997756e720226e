// The record of one conversion-list entry, its status and the status texts, and the identity
// by which other parts hold an entry.
//
// Threads: UI thread only. Workers reach the list through blocking calls to the UI thread.
#pragma once

#include <QCoreApplication>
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

// Translated when asked, so a list drawn after the translation was loaded shows it.
inline QString statusText(qint32 status) {
    static constexpr std::array<const char*, 6> texts = {
        QT_TRANSLATE_NOOP("FileEntry", "Processing..."), QT_TRANSLATE_NOOP("FileEntry", "Failed!"),
        QT_TRANSLATE_NOOP("FileEntry", "Skipped"),       QT_TRANSLATE_NOOP("FileEntry", "Canceled"),
        QT_TRANSLATE_NOOP("FileEntry", "Done!"),         QT_TRANSLATE_NOOP("FileEntry", "Ready")};
    return status >= 0 && status < 6
               ? QCoreApplication::translate("FileEntry", texts[size_t(status)])
               : QString();
}

// A list entry as other parts hold it: stays valid as an identity after the entry is removed
// (the list then answers "not found"). 0 is no entry.
using NodeId = quint64;
