// SPDX-License-Identifier: GPL-3.0-or-later
// A file that was named or found but could not be added to the conversion list, with the
// reason: a run counts it as failed and its log names it.
//
// Threads: a plain value, made on the scanning or the UI thread and handed over as a copy.
#pragma once

#include <QCoreApplication>
#include <QString>

struct RefusedFile {
    QString name;   // the path as printed: control characters and stray bytes escaped
    QString reason; // why it was not added, in the reader's or the system's words
};

// "Could not add file: PATH (REASON)", the line of the log and of standard error.
inline QString refusalLine(const RefusedFile& file) {
    return QCoreApplication::translate("FolderScanThread", "Could not add file: ") + file.name +
           QStringLiteral(" (") + file.reason + u')';
}

// The reasons the program gives itself (the others are the reader's or the system's words).
inline QString noSuchFileReason() {
    return QCoreApplication::translate("RefusedFile", "no such file or folder");
}
inline QString notRegularFileReason() {
    return QCoreApplication::translate("RefusedFile", "not a regular file");
}
inline QString notHeifReason() {
    return QCoreApplication::translate("RefusedFile", "not a HEIF, HEIC or AVIF file");
}
// Qt's file-name codec cannot carry the name (bytes that are not UTF-8).
inline QString unrepresentableNameReason(bool folder) {
    return folder ? QCoreApplication::translate(
                        "RefusedFile",
                        "the folder's name is not valid UTF-8, so its files cannot be read")
                  : QCoreApplication::translate(
                        "RefusedFile",
                        "the name is not valid UTF-8, so the file cannot be opened by name");
}
