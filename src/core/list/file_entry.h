// SPDX-License-Identifier: GPL-3.0-or-later
// The record of one conversion-list entry, its status (kind and message) and the status texts,
// and the identity by which other parts hold an entry.
//
// Threads: UI thread only. Workers reach the list through blocking calls to the UI thread.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>
#include <array>

// Where an entry's conversion stands, in the order of the status texts.
enum class StatusKind : qint32 { processing, failed, skipped, canceled, done, ready };

// An entry's status as the list shows it.
struct FileStatus {
    StatusKind kind = StatusKind::ready;
    QString message; // failed: why, in the conversion library's words; empty otherwise
};

struct FileEntry {
    QString name;     // file name without folder and extension
    QString fullpath; // the path as added; the entry's identity
    QString format;   // the reader's formatName
    QString images;   // number of top-level images as decimal text
    FileStatus status{};
};

// Translated when asked, so a list drawn after the translation was loaded shows it.
inline QString statusText(StatusKind status) {
    static constexpr std::array<const char*, 6> texts = {
        QT_TRANSLATE_NOOP("FileEntry", "Processing..."), QT_TRANSLATE_NOOP("FileEntry", "Failed!"),
        QT_TRANSLATE_NOOP("FileEntry", "Skipped"),       QT_TRANSLATE_NOOP("FileEntry", "Canceled"),
        QT_TRANSLATE_NOOP("FileEntry", "Done!"),         QT_TRANSLATE_NOOP("FileEntry", "Ready")};
    const auto index = size_t(status);
    return index < texts.size() ? QCoreApplication::translate("FileEntry", texts[index])
                                : QString();
}

// A list entry as other parts hold it: stays valid as an identity after the entry is removed
// (the list then answers "not found"). 0 is no entry.
using NodeId = quint64;
