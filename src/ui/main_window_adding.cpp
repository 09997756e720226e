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

void MainWindow::createWaitForm() {
    if (!WaitForm)
        WaitForm = new WaitWindow(state_.scanStopRequested, this);
}

void MainWindow::createPendingList() {
    pending_.clear();
}

void MainWindow::setUpAddFilesDialog() {
    addFilesFilter = context_.readers().filter();
}

void MainWindow::createFolderList() {
    folderlist.clear();
    filelist.clear();
}

void MainWindow::stopFolderScan() {
    if (scanthread) {
        // Only reached when the window goes away during a scan (the close itself is refused
        // then): the thread fills this window's pending entries, so it must be gone first.
        state_.scanStopRequested = true;
        scanthread->wait();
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

void MainWindow::addfilethread(const QString& fileName) {
    if (std::optional<FileEntry> item = examineFile(context_.readers(), fileName))
        pending_.append(std::move(*item));
}

void MainWindow::addfilefromthread() {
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

void MainWindow::addfile(const QString& fileName) {
    clearPendingEntries();
    addfilethread(fileName);
    addfilefromthread();
}

void MainWindow::addFilesOrQueue(const QStringList& fileNames) {
    if (fileNames.size() <= kFilesAddedAtOnce && filelist.isEmpty()) {
        for (const QString& name : fileNames)
            addfile(name);
        return;
    }
    filelist += fileNames;
}

// ---- commands ----

void MainWindow::AddFiles() {
    const QStringList names = Dialogs::instance().getOpenFileNames(
        this, QStringLiteral("Add Files"), settings_.recent, addFilesFilter);
    if (names.isEmpty())
        return;
    settings_.recent = folderWithDelimiter(names.first());
    QStringList files;
    for (const QString& name : names) {
        if (QFileInfo(name).isDir())
            folderlist.append(name);
        else
            files.append(name);
    }
    addFilesOrQueue(files);
    processfolder();
}

void MainWindow::AddFolder1Click() {
    const QString folder = Dialogs::instance().getExistingDirectory(
        this, QStringLiteral("Select Directory"), settings_.recent);
    if (folder.isEmpty())
        return;
    settings_.recent = QDir::toNativeSeparators(folder);
    folderlist.append(settings_.recent);
    processfolder();
}

void MainWindow::WMDropFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& p : paths) {
        if (isSupportedFile(p))
            files.append(p);
        if (QFileInfo(p).isDir())
            folderlist.append(p);
    }
    addFilesOrQueue(files);
    processfolder();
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
            WMDropFiles(paths);
    });
}

// ---- folder scan ----

void MainWindow::processfolder() {
    if (folderlist.isEmpty() && filelist.isEmpty()) {
        if (state_.automationMode)
            automationRule();
        return;
    }
    state_.operationInProgress = true;
    clearPendingEntries();
    state_.scanStopRequested = false;
    createWaitForm();
    scanner_ =
        std::make_unique<FolderScanner>(context_.readers(), state_.scanStopRequested, pending_);
    auto* thread = new FolderScanThread(*scanner_, folderlist, settings_.recurse, this);
    thread->setFiles(std::exchange(filelist, {}));
    thread->setFileErrorsAsLogLines(state_.automationMode);
    // The end handler is in place before the thread starts, so a scan that ends at once
    // still closes the wait window.
    connect(thread, &QThread::finished, this, &MainWindow::onterminate);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    scanthread = thread;
    thread->start();
    VST->setUpdatesEnabled(false);
    WaitForm->exec();
}

void MainWindow::onterminate() {
    scanthread = nullptr;
    addfilefromthread();
    VST->setUpdatesEnabled(true);
    WaitForm->finish();
    folderlist.clear();
    state_.operationInProgress = false;
    if (state_.automationMode)
        automationRule();
}
