#include "core/list/folder_scan_thread.h"

#include "core/list/folder_scanner.h"
#include "platform/blocking_call.h"
#include "platform/console.h"

#include <QCoreApplication>

FolderScanThread::FolderScanThread(FolderScanner& scanner, const QStringList& folders, bool recurse)
    : scanner_(scanner), folders_(folders), recurse_(recurse) {
    scanner_.setFileErrorHandler([this](const QString& p) { reportFileError(p); });
}

template <class Fn> void FolderScanThread::onUiThread(Fn fn) {
    runOnThreadOfAndWait(QCoreApplication::instance(), fn);
}

void FolderScanThread::execute() {
    error_.clear();
    try {
        scanner_.examineFiles(files_);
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
    path_ = path;
    const QString message = tr("Could not add file: ") + path;
    if (fileErrorsAsLogLines_) {
        writeErrorLine(message);
        return;
    }
    onUiThread([this, message] { emit fileNotAdded(message); });
}
