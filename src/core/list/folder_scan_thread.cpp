// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/list/folder_scan_thread.h"

#include "core/list/folder_scanner.h"
#include "platform/blocking_call.h"

#include <QCoreApplication>

// Runs a scanner over the named files, then the folders, on a thread of its own. The scanner calls
// back for files it could not add; these are collected, and some are also signalled on the UI
// thread while the scan waits.
FolderScanThread::FolderScanThread(FolderScanner& scanner, const QStringList& folders, bool recurse)
    : scanner_(scanner), folders_(folders), recurse_(recurse) {
    // Both handlers capture this object, so the scanner must not use them after it is destroyed.
    scanner_.setFileErrorHandler([this](const QString& p) { reportFileError(p); });
    scanner_.setRefusalHandler([this](const RefusedFile& file) { refused_.append(file); });
}

template <class Fn> void FolderScanThread::onUiThread(Fn fn) {
    runOnThreadOfAndWait(QCoreApplication::instance(), fn);
}

void FolderScanThread::execute() {
    error_.clear();
    // An exception leaving a thread would end the program.
    try {
        scanner_.examineFiles(files_);
        // Once stopped, scanFolder returns at once, so the remaining folders pass unwalked.
        for (const QString& folder : folders_)
            scanner_.scanFolder(folder, recurse_);
    } catch (const std::exception& e) {
        reportScanError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportScanError(tr("The folder scan stopped after an unexpected error."));
    }
}

void FolderScanThread::reportScanError(const QString& message) {
    error_ = message;
    onUiThread([this] { emit scanFailed(error_); });
}

void FolderScanThread::reportFileError(const QString& path) {
    // Set before the early return, so currentPath() is current in automation mode too.
    path_ = path;
    if (fileErrorsAsLogLines_)
        return; // among the refused files, which the run's log names with their reasons
    const QString message = tr("Could not add file: ") + path;
    onUiThread([this, message] { emit fileNotAdded(message); });
}
