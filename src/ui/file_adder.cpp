// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_adder.h"

#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
#include "core/list/folder_scan_thread.h"
#include "core/list/folder_scanner.h"
#include "core/settings/settings_model.h"
#include "core/settings/texts.h"
#include "platform/dialogs.h"
#include "ui/conversion_list_model.h"
#include "ui/wait_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {
// The local paths a drag carries, in its order.
QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    return paths;
}

// Up to this many files named one by one are examined at once on the UI thread (a few
// milliseconds each); more go to the scan thread behind the wait window, which can be
// cancelled and keeps the window painting.
constexpr qsizetype kFilesAddedAtOnce = 8;

// The folder of a path, ending with the path delimiter.
QString folderWithDelimiter(const QString& path) {
    QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}
} // namespace

FileAdder::FileAdder(AppContext& context, ConversionListModel& list, QWidget& listView,
                     QWidget& window)
    : QObject(&window), context_(context), list_(list), listView_(listView), window_(window),
      waitWindow_(new WaitWindow(context.state().scanStopRequested, &window)),
      addFilesFilter_(context.readers().filter()) {}

FileAdder::~FileAdder() {
    if (scanThread_) {
        // Only reached when the window goes away during a scan (the close itself is refused
        // then): the thread fills this adder's pending entries, so it must be gone first.
        context_.state().scanStopRequested = true;
        scanThread_->wait();
    }
}

bool FileAdder::isSupportedFile(const QString& fileName) const {
    return context_.readers().isSupported(fileName);
}

// ---- one file ----

void FileAdder::collectFile(const QString& fileName) {
    QString refusal;
    if (std::optional<FileEntry> item =
            examineFile(context_.readers(), fileName, nullptr, &refusal))
        pending_.append(std::move(*item));
    else
        refuse({RefusedFile{printableName(fileName), refusal}});
}

void FileAdder::refuse(const QList<RefusedFile>& files) {
    context_.conversionRun().addRefusedFiles(files);
}

void FileAdder::movePendingToList() {
    // The list's paths are looked up in its own index, and this batch's in a set, so a batch
    // of n records costs time in proportion to n.
    QList<FileEntry> fresh;
    QSet<QString> batch;
    for (const FileEntry& record : std::as_const(pending_)) {
        if (list_.containsPath(record.fullpath) || batch.contains(record.fullpath))
            continue;
        batch.insert(record.fullpath);
        fresh.append(record);
    }
    list_.append(fresh);
}

void FileAdder::addFile(const QString& fileName) {
    clearPendingEntries();
    collectFile(fileName);
    movePendingToList();
}

// ---- commands ----

void FileAdder::addFiles() {
    const Settings& settings = context_.settings().values();
    const QStringList names = context_.dialogs().getOpenFileNames(&window_, tr("Add Files"),
                                                                  settings.recent, addFilesFilter_);
    if (names.isEmpty())
        return;
    context_.settings().edit([&](Settings& s) { s.recent = folderWithDelimiter(names.first()); });
    QStringList files;
    for (const QString& name : names) {
        if (QFileInfo(name).isDir())
            queuedFolders_.append(name);
        else
            files.append(name);
    }
    addFilesOrQueue(files);
    scanQueuedFolders();
}

void FileAdder::addFolder() {
    const Settings& settings = context_.settings().values();
    const QString folder =
        context_.dialogs().getExistingDirectory(&window_, tr("Select Directory"), settings.recent);
    if (folder.isEmpty())
        return;
    context_.settings().edit([&](Settings& s) { s.recent = QDir::toNativeSeparators(folder); });
    queuedFolders_.append(settings.recent);
    scanQueuedFolders();
}

void FileAdder::takePaths(const QStringList& paths, bool refuseOthers) {
    QStringList files;
    for (const QString& p : paths) {
        if (unrepresentable_.contains(p))
            continue;
        const QFileInfo info(p);
        const bool folder = info.isDir();
        if (isSupportedFile(p) && !folder)
            files.append(p);
        else if (folder)
            queuedFolders_.append(p);
        else if (refuseOthers)
            refuse({RefusedFile{printableName(p), info.exists() || info.isSymLink()
                                                      ? notHeifReason()
                                                      : noSuchFileReason()}});
    }
    addFilesOrQueue(files);
}

void FileAdder::takeArguments(const QStringList& arguments) {
    // A few files are in the list at once; many are examined by the scan, once the window is
    // up, so that it appears at once and can be cancelled.
    const bool automation = context_.state().automationMode;
    takePaths(automation ? arguments.mid(1) : arguments, automation);
}

void FileAdder::refuseUnrepresentableArguments(const QList<QByteArray>& rawArguments) {
    for (const QByteArray& raw : rawArguments) {
        unrepresentable_.append(QFile::decodeName(raw));
        refuse({RefusedFile{printableName(raw), unrepresentableNameReason(false)}});
    }
}

void FileAdder::addDroppedPaths(const QStringList& paths) {
    takePaths(paths);
    scanQueuedFolders();
}

bool FileAdder::acceptsDrag(const QMimeData* mime) const {
    return !context_.state().operationInProgress && !localPaths(mime).isEmpty();
}

bool FileAdder::takeDrop(const QMimeData* mime) {
    const QStringList paths = localPaths(mime);
    if (paths.isEmpty())
        return false;
    dropLater(paths, 0);
    return true;
}

void FileAdder::dropLater(const QStringList& paths, int delayMs) {
    QTimer::singleShot(delayMs, this, [this, paths] {
        // A drop that arrived just before a scan or a run started waits for its end, as the
        // window itself does.
        if (context_.state().operationInProgress)
            dropLater(paths, 50);
        else
            addDroppedPaths(paths);
    });
}

// ---- folder scan ----

void FileAdder::addFilesOrQueue(const QStringList& fileNames) {
    if (fileNames.size() <= kFilesAddedAtOnce && queuedFiles_.isEmpty()) {
        for (const QString& name : fileNames)
            addFile(name);
        return;
    }
    queuedFiles_ += fileNames;
}

void FileAdder::showScanErrors(FolderScanThread& thread, Dialogs& dialogs, QWidget* window) {
    // The captions keep the context they have always been translated in, the scan thread's.
    connect(
        &thread, &FolderScanThread::fileNotAdded, &thread, [&dialogs, window](const QString& m) {
            dialogs.messageBox(window, QCoreApplication::translate("FolderScanThread", "Error!"), m,
                               MsgIcon::Error, MsgOk);
        });
    connect(&thread, &FolderScanThread::scanFailed, &thread, [&dialogs, window](const QString& m) {
        dialogs.messageBox(window, QStringLiteral("Lumaport"), m, MsgIcon::Error, MsgOk);
    });
}

void FileAdder::scanQueuedFolders() {
    ProcessState& state = context_.state();
    if (queuedFolders_.isEmpty() && queuedFiles_.isEmpty()) {
        emit addingEnded();
        return;
    }
    state.operationInProgress = true;
    clearPendingEntries();
    state.scanStopRequested = false;
    scanner_ =
        std::make_unique<FolderScanner>(context_.readers(), state.scanStopRequested, pending_);
    auto* thread =
        new FolderScanThread(*scanner_, queuedFolders_, context_.settings().values().recurse);
    thread->setFiles(std::exchange(queuedFiles_, {}));
    thread->setFileErrorsAsLogLines(state.automationMode);
    showScanErrors(*thread, context_.dialogs(), &window_);
    // The end handler is in place before the thread starts, so a scan that ends at once
    // still closes the wait window.
    connect(thread, &QThread::finished, this, &FileAdder::onScanFinished);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    scanThread_ = thread;
    thread->start();
    listView_.setUpdatesEnabled(false);
    waitWindow_->exec();
}

void FileAdder::onScanFinished() {
    if (scanThread_)
        refuse(scanThread_->refusedFiles());
    scanThread_ = nullptr;
    movePendingToList();
    listView_.setUpdatesEnabled(true);
    waitWindow_->finish();
    queuedFolders_.clear();
    context_.state().operationInProgress = false;
    emit addingEnded();
}
