// The folder-scanning thread: walks the folders waiting to be scanned and puts a record for
// every usable file into the pending entries, while the wait window is up.
//
// Threads: Execute runs on the scanning thread. It reaches the UI thread only through blocking
// calls (the error boxes), so the scan waits until the user has dismissed them. The pending
// entries are written here only; the UI thread reads them after the thread has finished.
// The stop flag is read here and set by the UI thread.
#pragma once

#include "core/list/file_entry.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class QWidget;
class FolderScanner;

class FolderScanThread : public QThread {
    Q_OBJECT
public:
    // owner: the window that owns the error boxes (the main window); its thread runs them.
    FolderScanThread(FolderScanner& scanner, const QStringList& folders, bool recurse,
                     QWidget* owner);

    // Automation mode: a file that cannot be added is a line on standard error, not a box,
    // and the scan goes on without waiting.
    void setFileErrorsAsLogLines(bool on) { fileErrorsAsLogLines_ = on; }

    // Files named one by one, examined before the folders are scanned (a drop or a command
    // line of many files, which would freeze the window if read on its thread).
    void setFiles(const QStringList& files) { files_ = files; }

    // The file being added (for the error box) and the message of an escaped failure.
    QString currentPath() const { return path_; }
    QString errorMessage() const { return error_; }

protected:
    void run() override { execute(); }
    void execute();
    // Records a failure that escaped the scan and has it shown; the scan then ends.
    virtual void reportScanError(const QString& message);
    // The box of a failure that escaped the scan (UI thread).
    void showScanError();

private:
    // "Could not add file: " + path, waiting until the user dismisses it (or logged).
    void showFileError(const QString& path);
    // Runs fn on the owner's thread and waits for it.
    template <class Fn> void onUiThread(Fn fn);

    FolderScanner& scanner_;
    QStringList files_;
    const QStringList folders_;
    const bool recurse_;
    // The window that started the scan, owner of its message boxes. It cannot close while a
    // scan runs (an operation is in progress), so it outlives the thread.
    QWidget* owner_ = nullptr;
    QString path_;
    QString error_;
    bool fileErrorsAsLogLines_ = false;
};
