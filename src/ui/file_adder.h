// SPDX-License-Identifier: GPL-3.0-or-later
// Adding files and folders to the conversion list: the open and folder dialogs, the command
// line, files dropped on the window, and the folder scan with its thread and wait window.
//
// Threads: UI thread only. The scan thread fills the pending entries while the wait window is
// up; they are read here only after it has finished. Its error reports arrive on this thread
// while the scan waits for them (folder_scan_thread.h).
#pragma once

#include "core/list/file_entry.h"
#include "core/list/refused_file.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class AppContext;
class ConversionListModel;
class Dialogs;
class FolderScanThread;
class FolderScanner;
class QMimeData;
class QWidget;
class WaitWindow;

class FileAdder : public QObject {
    Q_OBJECT
public:
    // list: where the entries go; listView: frozen while a scan fills the list; window: the
    // main window, parent of the wait window and owner of the boxes. All outlive the adder.
    FileAdder(AppContext& context, ConversionListModel& list, QWidget& listView, QWidget& window);
    // Stops a running scan: it fills this adder's pending entries.
    ~FileAdder() override;

    // Whether the reader registry accepts a file name.
    bool isSupportedFile(const QString& fileName) const;
    // Adds one file to the pending entries and the list.
    void addFile(const QString& fileName);
    // Adds a few files at once (addFile); queues many for scanQueuedFolders' scan thread.
    void addFilesOrQueue(const QStringList& fileNames);
    // Folders waiting to be scanned, in the order they came.
    const QStringList& queuedFolders() const { return queuedFolders_; }
    void queueFolders(const QStringList& folders) { queuedFolders_ += folders; }
    // Scans the queued files and folders behind the wait window; with none, only ends.
    void scanQueuedFolders();
    // Records made by the add routines and not yet handed to the list.
    const QList<FileEntry>& pendingEntries() const { return pending_; }
    void clearPendingEntries() { pending_.clear(); }

    // "Add Files..." and "Add Folder": the dialog, then the files and folders it gave.
    void addFiles();
    void addFolder();
    // The program's arguments: the files among them are added or queued, the folders queued;
    // the window scans them once it is up. In automation mode (the switch, first, is passed
    // over) every other argument that names neither a folder nor a HEIF, HEIC or AVIF file is
    // refused with its reason.
    void takeArguments(const QStringList& arguments);
    // Arguments whose bytes Qt's file-name codec cannot carry (not UTF-8): each is refused,
    // and takeArguments passes over the text that stands for it.
    void refuseUnrepresentableArguments(const QList<QByteArray>& rawArguments);
    // Files and folders dropped on the window, in the order of the drop.
    void addDroppedPaths(const QStringList& paths);
    // Whether a drag carries local paths the window takes now (no operation in progress).
    bool acceptsDrag(const QMimeData* mime) const;
    // Takes a drop's local paths; false when it carries none. The drop completes first: a scan
    // started inside it would keep the program the files came from waiting until it is over.
    bool takeDrop(const QMimeData* mime);

    // Shows a scan's reports in the boxes of window: a file not added, a failure that ended it.
    static void showScanErrors(FolderScanThread& thread, Dialogs& dialogs, QWidget* window);

signals:
    // Adding has ended: a scan is over (also after a cancel or a failure), or there was
    // nothing to scan. The automation rule's moment.
    void addingEnded();

private:
    // Files (supported ones) and folders named by a drop or the command line; with
    // refuseOthers, every other path is refused with its reason.
    void takePaths(const QStringList& paths, bool refuseOthers = false);
    // Hands files not added to the run, which counts them and names them in its log.
    void refuse(const QList<RefusedFile>& files);
    // Examines one file and appends its record to the pending entries when it is usable.
    void collectFile(const QString& fileName);
    // Moves the pending entries into the list, passing over paths already there.
    void movePendingToList();
    // End of a folder scan, on the UI thread.
    void onScanFinished();
    // Hands a drop to addDroppedPaths from the event loop, once no operation is in progress.
    void dropLater(const QStringList& paths, int delayMs);

    AppContext& context_;
    ConversionListModel& list_;
    QWidget& listView_;
    QWidget& window_;
    WaitWindow* waitWindow_ = nullptr; // a child of window_
    // The open dialog's filter, from the reader registry.
    const QString addFilesFilter_;
    QList<FileEntry> pending_;
    QStringList queuedFolders_;
    // Arguments that stand for names Qt cannot carry; refused already.
    QStringList unrepresentable_;
    // Files waiting to be examined by the scan thread, before the folders.
    QStringList queuedFiles_;
    std::unique_ptr<FolderScanner> scanner_;
    // The running folder scan, null when none runs.
    QPointer<FolderScanThread> scanThread_;
};
