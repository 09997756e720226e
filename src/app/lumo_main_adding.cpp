// Adding files and folders to the list: the dialogs, the command line, files dropped on the
// window, the folder scan and its wait window.
#include "app/lumo_main.h"

#include "app/cthread.h"
#include "app/files_model.h"
#include "app/files_view.h"
#include "app/folder_scanner.h"
#include "app/lumo_waitunit.h"
#include "formats/manager.h"
#include "platform/dialogs.h"
#include "settings/lumo_utils.h"
#include "settings/process_state.h"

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

// The folder of a path, ending with the path delimiter.
QString folderWithDelimiter(const QString& path) {
    QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}
} // namespace

void Tmainform::createWaitForm() {
    if (!WaitForm)
        WaitForm = new TWaitForm(this);
}

void Tmainform::createReaderRegistry() {
    delete decoderManager;
    decoderManager = new TDecManager;
    decoderManager->RegisterReaders();
}

void Tmainform::createPendingList() {
    pending_.clear();
}

void Tmainform::setUpAddFilesDialog() {
    addFilesFilter = decoderManager->GetFilter();
}

void Tmainform::createFolderList() {
    folderlist.clear();
}

void Tmainform::freeReaderRegistry() {
    if (scanthread) {
        // Only reached when the window goes away during a scan (the close itself is refused
        // then): the thread reads the registry, so it must be gone first.
        scanStopFlag = true;
        scanthread->wait();
    }
    delete decoderManager;
    decoderManager = nullptr;
}

void Tmainform::freePendingList() {
    pending_.clear();
}

void Tmainform::clearPendingEntries() {
    pending_.clear();
}

bool Tmainform::isSupportedFile(const QString& fileName) const {
    return decoderManager && decoderManager->IsSupported(fileName);
}

// ---- one file ----

void Tmainform::addfilethread(const QString& fileName) {
    if (!decoderManager)
        return;
    if (std::optional<TFilesItem> item = examineFile(*decoderManager, fileName))
        pending_.append(std::move(*item));
}

void Tmainform::addfilefromthread() {
    // The list's paths are looked up in its own index, and this batch's in a set, so a batch
    // of n records costs time in proportion to n.
    QList<TFilesItem> fresh;
    QSet<QString> batch;
    for (const TFilesItem& record : std::as_const(pending_)) {
        if (model_->containsPath(record.fullpath) || batch.contains(record.fullpath))
            continue;
        batch.insert(record.fullpath);
        fresh.append(record);
    }
    model_->append(fresh);
}

void Tmainform::addfile(const QString& fileName) {
    clearPendingEntries();
    addfilethread(fileName);
    addfilefromthread();
}

// ---- commands ----

void Tmainform::AddFiles() {
    const QStringList names = Dialogs::instance().getOpenFileNames(
        this, QStringLiteral("Add Files"), config.recent, addFilesFilter);
    if (names.isEmpty())
        return;
    config.recent = folderWithDelimiter(names.first());
    for (const QString& name : names) {
        addfile(name);
        if (QFileInfo(name).isDir())
            folderlist.append(name);
    }
    processfolder();
}

void Tmainform::AddFolder1Click() {
    const QString folder = Dialogs::instance().getExistingDirectory(
        this, QStringLiteral("Select Directory"), config.recent);
    if (folder.isEmpty())
        return;
    config.recent = QDir::toNativeSeparators(folder);
    folderlist.append(config.recent);
    processfolder();
}

void Tmainform::WMDropFiles(const QStringList& paths) {
    for (const QString& p : paths) {
        if (isSupportedFile(p))
            addfile(p);
        if (QFileInfo(p).isDir())
            folderlist.append(p);
    }
    processfolder();
}

void Tmainform::dragEnterEvent(QDragEnterEvent* event) {
    if (!operationInProgress && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void Tmainform::dropEvent(QDropEvent* event) {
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

void Tmainform::dropLater(const QStringList& paths, int delayMs) {
    QTimer::singleShot(delayMs, this, [this, paths] {
        // A drop that arrived just before a scan or a run started waits for its end, as the
        // window itself does.
        if (operationInProgress)
            dropLater(paths, 50);
        else
            WMDropFiles(paths);
    });
}

// ---- folder scan ----

void Tmainform::processfolder() {
    if (folderlist.isEmpty()) {
        if (automationMode)
            automationRule();
        return;
    }
    operationInProgress = true;
    clearPendingEntries();
    scanStopFlag = false;
    createWaitForm();
    scanner_ = std::make_unique<TFolderScanner>(*decoderManager, scanStopFlag, pending_);
    auto* thread = new CThread(*scanner_, folderlist, config.recurse, this);
    // The end handler is in place before the thread starts, so a scan that ends at once
    // still closes the wait window.
    connect(thread, &QThread::finished, this, &Tmainform::onterminate);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    scanthread = thread;
    thread->start();
    VST->setUpdatesEnabled(false);
    WaitForm->exec();
}

void Tmainform::onterminate() {
    scanthread = nullptr;
    addfilefromthread();
    VST->setUpdatesEnabled(true);
    WaitForm->finish();
    folderlist.clear();
    operationInProgress = false;
    if (automationMode)
        automationRule();
}
