/*
 * Walks a folder tree and appends a record to the caller's list for each file that a reader
 * accepts. ScanFolder recurses into subfolders and hands other entries to addFile, which tests the
 * name first and examines the file only if that passes. The stop flag is read between entries, so
 * a stop waits for the file in hand and keeps the records found so far.
 */
#include "app/folder_scanner.h"

#include "formats/manager.h"
#include "settings/lumo_utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

std::optional<TFilesItem> examineFile(const TDecManager& readers, const QString& path) {
    // Opening a pipe or a device would wait for data that may never come, and a folder named
    // like a photo is no photo either: only regular files (or links to them) are read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const std::unique_ptr<TDecoder> reader = readers.CreateReader(path);
    if (!reader || !reader->IsValid())
        return std::nullopt;
    TFilesItem item;
    const qsizetype slash = path.lastIndexOf(u'/');
    qsizetype cut = slash;
#ifdef Q_OS_WIN
    cut = qMax(cut, path.lastIndexOf(u'\\'));
#endif
    // With no separator in the path cut is -1, so mid(0) takes the whole path as the name.
    item.name = RemoveFileExt(path.mid(cut + 1));
    item.fullpath = path;
    item.format = reader->FormatName();
    item.images = QString::number(reader->ImageCount());
    item.status = StatusReady;
    return item;
}

TFolderScanner::TFolderScanner(const TDecManager& readers, const std::atomic<bool>& stop,
                               QList<TFilesItem>& found)
    : TFolderScanner([&readers](const QString& p) { return readers.IsSupported(p); },
                     [&readers](const QString& p) { return examineFile(readers, p); }, stop,
                     found) {}

TFolderScanner::TFolderScanner(Supported supported, Examine examine, const std::atomic<bool>& stop,
                               QList<TFilesItem>& found)
    : supported_(std::move(supported)), examine_(std::move(examine)), stop_(stop), found_(found) {}

void TFolderScanner::ScanFolder(const QString& folder, bool recurse) {
    if (stop_)
        return;
    QString base = folder;
    if (!base.endsWith(u'/') && !base.endsWith(QDir::separator()))
        base += QDir::separator();

    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || walking_.contains(real))
        return; // cannot be listed, or a link back into a folder being walked
    // Only the folders on the current branch are held, by their real path: a link from /a/b back
    // to /a is skipped, while a folder reached by two separate branches is walked twice.
    walking_.insert(real);

    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (!stop_ && it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (it.fileInfo().isDir()) {
            if (recurse)
                ScanFolder(base + name, recurse);
            continue;
        }
        addFile(base + name, name);
    }
    walking_.remove(real);
}

void TFolderScanner::addFile(const QString& path, const QString& name) {
    try {
        if (!supported_(name))
            return;
        current_ = path;
        if (std::optional<TFilesItem> item = examine_(path))
            found_.append(std::move(*item));
    } catch (...) {
        // The exception is not passed on, so one bad file is reported and the walk goes on.
        if (fileError_)
            fileError_(path);
    }
}
