// SPDX-License-Identifier: GPL-3.0-or-later
// The folder-scanning thread: walks the folders waiting to be scanned and puts a record for
// every usable file into the pending entries, while the wait window is up.
//
// Threads: execute runs on the scanning thread. It reaches the UI thread only through blocking
// calls that emit fileNotAdded and scanFailed there, so the scan waits until their receivers
// (the window's error boxes) have returned. The pending entries are written here only; the UI
// thread reads them after the thread has finished. The stop flag is read here and set by the UI
// thread.
#pragma once

#include "core/list/file_entry.h"
#include "core/list/refused_file.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class FolderScanner;

class FolderScanThread : public QThread {
    Q_OBJECT
public:
    // Made on the UI thread, which receives the signals.
    FolderScanThread(FolderScanner& scanner, const QStringList& folders, bool recurse);

    // Automation mode: a file that cannot be added is only among refusedFiles (the run's log
    // names it), not a fileNotAdded signal, and the scan goes on without waiting.
    void setFileErrorsAsLogLines(bool on) { fileErrorsAsLogLines_ = on; }

    // Every file named or found and not added, with its reason; read once the thread has
    // finished.
    const QList<RefusedFile>& refusedFiles() const { return refused_; }

    // Files named one by one, examined before the folders are scanned (a drop or a command
    // line of many files, which would freeze the window if read on its thread).
    void setFiles(const QStringList& files) { files_ = files; }

    // The file being added (for the error box) and the message of an escaped failure.
    QString currentPath() const { return path_; }
    QString errorMessage() const { return error_; }

signals:
    // "Could not add file: " + path. Emitted on the UI thread; the scan waits for it.
    void fileNotAdded(const QString& message);
    // A failure escaped the scan, which then ends. Emitted on the UI thread; the scan waits.
    void scanFailed(const QString& message);

protected:
    void run() override { execute(); }
    void execute();
    // Records a failure that escaped the scan and reports it; the scan then ends.
    virtual void reportScanError(const QString& message);

private:
    // Reports a file that could not be added (or logs it in automation mode).
    void reportFileError(const QString& path);
    // Runs fn on the UI thread and waits for it.
    template <class Fn> void onUiThread(Fn fn);

    FolderScanner& scanner_;
    QStringList files_;
    const QStringList folders_;
    const bool recurse_;
    QString path_;
    QString error_;
    QList<RefusedFile> refused_; // written by the scanning thread only
    bool fileErrorsAsLogLines_ = false;
};
