// Adding files and folders to the list: the dialogs, the command line, files dropped on the
// window, the folder scan and its wait window.
#include "ui/main_window.h"

#include "core/app/app_context.h"
#include "core/list/folder_scan_thread.h"
#include "core/list/folder_scanner.h"
#include "platform/dialogs.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/wait_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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

void MainWindow::createWaitWindow() {
    if (!waitWindow_)
        waitWindow_ = new WaitWindow(state_.scanStopRequested, this);
}

void MainWindow::createPendingList() {
    pending_.clear();
}

void MainWindow::setUpAddFilesDialog() {
    addFilesFilter_ = context_.readers().filter();
}

void MainWindow::createFolderList() {
    queuedFolders_.clear();
    queuedFiles_.clear();
}

void MainWindow::stopFolderScan() {
    if (scanThread_) {
        // Only reached when the window goes away during a scan (the close itself is refused
        // then): the thread fills this window's pending entries, so it must be gone first.
        state_.scanStopRequested = true;
        scanThread_->wait();
    }
}

void MainWindow::freePendingList() {
    pending_.clear();
}

void MainWindow::clearPendingEntries() {
    pending_.clear();
}

bool MainWindow::isSupportedFile(const QString& fileName) const {
    return context_.readers().isSupported(fileName);
}

// ---- one file ----

void MainWindow::collectFile(const QString& fileName) {
    if (std::optional<FileEntry> item = examineFile(context_.readers(), fileName))
        pending_.append(std::move(*item));
}

void MainWindow::movePendingToList() {
    // The list's paths are looked up in its own index, and this batch's in a set, so a batch
    // of n records costs time in proportion to n.
    QList<FileEntry> fresh;
    QSet<QString> batch;
    for (const FileEntry& record : std::as_const(pending_)) {
        if (model_->containsPath(record.fullpath) || batch.contains(record.fullpath))
            continue;
        batch.insert(record.fullpath);
        fresh.append(record);
    }
    model_->append(fresh);
}

void MainWindow::addFile(const QString& fileName) {
    clearPendingEntries();
    collectFile(fileName);
    movePendingToList();
}

// ---- commands ----

void MainWindow::addFiles() {
    const QStringList names = Dialogs::instance().getOpenFileNames(
        this, tr("Add Files"), settings_.recent, addFilesFilter_);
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

void MainWindow::addFolder() {
    const QString folder =
        Dialogs::instance().getExistingDirectory(this, tr("Select Directory"), settings_.recent);
    if (folder.isEmpty())
        return;
    context_.settings().edit([&](Settings& s) { s.recent = QDir::toNativeSeparators(folder); });
    queuedFolders_.append(settings_.recent);
    scanQueuedFolders();
}

void MainWindow::addDroppedPaths(const QStringList& paths) {
    QStringList files;
    for (const QString& p : paths) {
        if (isSupportedFile(p))
            files.append(p);
        if (QFileInfo(p).isDir())
            queuedFolders_.append(p);
    }
    addFilesOrQueue(files);
    scanQueuedFolders();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!state_.operationInProgress && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // The drop completes first: a scan started inside the drop would keep the program the
    // files came from waiting for the end of the drop until the scan is over.
    dropLater(paths, 0);
}

void MainWindow::dropLater(const QStringList& paths, int delayMs) {
    QTimer::singleShot(delayMs, this, [this, paths] {
        // A drop that arrived just before a scan or a run started waits for its end, as the
        // window itself does.
        if (state_.operationInProgress)
            dropLater(paths, 50);
        else
            addDroppedPaths(paths);
    });
}

// ---- folder scan ----

void MainWindow::addFilesOrQueue(const QStringList& fileNames) {
    if (fileNames.size() <= kFilesAddedAtOnce && queuedFiles_.isEmpty()) {
        for (const QString& name : fileNames)
            addFile(name);
        return;
    }
    queuedFiles_ += fileNames;
}

void MainWindow::scanQueuedFolders() {
    if (queuedFolders_.isEmpty() && queuedFiles_.isEmpty()) {
        if (state_.automationMode)
            applyAutomationRule();
        return;
    }
    state_.operationInProgress = true;
    clearPendingEntries();
    state_.scanStopRequested = false;
    createWaitWindow();
    scanner_ =
        std::make_unique<FolderScanner>(context_.readers(), state_.scanStopRequested, pending_);
    auto* thread = new FolderScanThread(*scanner_, queuedFolders_, settings_.recurse, this);
    thread->setFiles(std::exchange(queuedFiles_, {}));
    thread->setFileErrorsAsLogLines(state_.automationMode);
    // The end handler is in place before the thread starts, so a scan that ends at once
    // still closes the wait window.
    connect(thread, &QThread::finished, this, &MainWindow::onScanFinished);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    scanThread_ = thread;
    thread->start();
    conversionList_->setUpdatesEnabled(false);
    waitWindow_->exec();
}

void MainWindow::onScanFinished() {
    scanThread_ = nullptr;
    movePendingToList();
    conversionList_->setUpdatesEnabled(true);
    waitWindow_->finish();
    queuedFolders_.clear();
    state_.operationInProgress = false;
    if (state_.automationMode)
        applyAutomationRule();
}
