// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/list/folder_scanner.h"
#include "core/settings/texts.h"

#include "core/list/natural_order.h"
#include "core/readers/heif_read_ahead.h"
#include "core/readers/heif_service.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

std::optional<FileEntry> examineFile(const ReaderRegistry& readers, const QString& path,
                                     HeifReadAhead* ahead, QString* refusal) {
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(noSuchFileReason());
    // Opening a pipe or a device would wait for data that may never come, and a folder named
    // like a photo is no photo either: only regular files (or links to them) are read.
    if (!info.isFile())
        return refuse(notRegularFileReason());
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QString readerError;
    const std::unique_ptr<ImageReader> reader = readers.createReader(path, ahead, &readerError);
    if (!reader || !reader->isValid())
        return refuse(!readerError.isEmpty() ? readerError : notHeifReason());
    FileEntry item;
    const qsizetype slash = path.lastIndexOf(u'/');
    qsizetype cut = slash;
#ifdef Q_OS_WIN
    cut = qMax(cut, path.lastIndexOf(u'\\'));
#endif
    item.name = removeFileExtension(path.mid(cut + 1));
    item.fullpath = path;
    item.format = reader->formatName();
    item.images = QString::number(reader->imageCount());
    item.status = FileStatus{StatusKind::ready, {}};
    return item;
}

FolderScanner::FolderScanner(const ReaderRegistry& readers, const std::atomic<bool>& stop,
                             QList<FileEntry>& found)
    : FolderScanner([&readers](const QString& p) { return readers.isSupported(p); },
                    [this, &readers](const QString& p) {
                        return examineFile(readers, p, ahead_.get(), &examineRefusal_);
                    },
                    stop, found) {
    // The helper processes read a group of files at once, on every core, which makes up for
    // what handing each file to another process costs.
    readAhead_ = [&readers](const QStringList& paths) { return readers.heif().readAhead(paths); };
}

FolderScanner::~FolderScanner() = default;

namespace {
QString unexpectedError() {
    return QCoreApplication::translate("FolderScanner", "an unexpected error");
}

// Files read ahead at a time: a stop waits for at most one group.
constexpr qsizetype kReadAheadGroup = 32;

struct UnrepresentableEntry {
    QString name;       // as near as it can be shown: each byte that is not UTF-8 becomes U+FFFD
    QByteArray rawPath; // the folder and the name as the file system holds them
    bool isDir = false;
};

// Entries of a folder whose names a QString cannot hold (bytes that are not UTF-8). Qt's listing
// leaves them out, so without this they would vanish from a scan without a word.
QList<UnrepresentableEntry> unrepresentableEntries(const QString& folder) {
    QList<UnrepresentableEntry> entries;
#ifndef Q_OS_WIN
    QByteArray dir = QFile::encodeName(folder);
    if (dir.endsWith('/') && dir.size() > 1)
        dir.chop(1);
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return entries;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == ".." || QFile::encodeName(QFile::decodeName(name)) == name)
            continue;
        struct stat st {};
        const bool isDir = ::stat((dir + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.append({QFile::decodeName(name), dir + '/' + name, isDir});
    }
    ::closedir(d);
#else
    Q_UNUSED(folder); // names are UTF-16 there: every one fits
#endif
    return entries;
}
} // namespace

FolderScanner::FolderScanner(Supported supported, Examine examine, const std::atomic<bool>& stop,
                             QList<FileEntry>& found)
    : supported_(std::move(supported)), examine_(std::move(examine)), stop_(stop), found_(found) {}

void FolderScanner::scanFolder(const QString& folder, bool recurse) {
    if (stop_)
        return;
    QString base = folder;
    if (!base.endsWith(u'/') && !base.endsWith(QDir::separator()))
        base += QDir::separator();

    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || walking_.contains(real))
        return; // cannot be listed, or a link back into a folder being walked
    walking_.insert(real);

    // In name order as a file manager shows the folder (IMG_9 before IMG_10), not in the order
    // the file system happens to keep its entries.
    struct Listed {
        QString name;
        bool isDir;
    };
    QList<Listed> listed;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (!stop_ && it.hasNext()) {
        it.next();
        listed.append({it.fileName(), it.fileInfo().isDir()});
    }
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return naturalLess(a.name, b.name); });
    for (const auto& [name, isDir] : std::as_const(listed)) {
        if (stop_)
            break;
        if (isDir) {
            if (recurse) {
                examinePending(); // the folder's files met so far come before the sub-folder's
                scanFolder(base + name, recurse);
            }
            continue;
        }
        if (takes(base + name, name)) {
            pending_.append(base + name);
            if (pending_.size() >= kReadAheadGroup)
                examinePending();
        }
    }
    examinePending();
    // A file (or a folder to walk) that would be taken but whose name cannot be passed on fails
    // as a file that cannot be added does.
    for (const UnrepresentableEntry& entry : unrepresentableEntries(base)) {
        if (stop_)
            break;
        const QString path = base + entry.name;
        if (!(entry.isDir ? recurse : takes(path, entry.name)))
            continue;
        if (fileError_)
            fileError_(path);
        refuse(printableName(entry.rawPath), unrepresentableNameReason(entry.isDir));
    }
    walking_.remove(real);
}

void FolderScanner::examineFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        if (stop_)
            return;
        pending_.append(path);
        if (pending_.size() >= kReadAheadGroup)
            examinePending();
    }
    examinePending();
}

bool FolderScanner::takes(const QString& path, const QString& name) {
    try {
        return supported_(name);
    } catch (const std::exception& e) {
        if (fileError_)
            fileError_(path);
        refuse(printableName(path), QString::fromLocal8Bit(e.what()));
        return false;
    } catch (...) {
        if (fileError_)
            fileError_(path);
        refuse(printableName(path), unexpectedError());
        return false;
    }
}

void FolderScanner::examinePending() {
    if (pending_.isEmpty())
        return;
    const QStringList group = std::exchange(pending_, {});
    try {
        if (readAhead_ && !stop_)
            ahead_ = readAhead_(group);
    } catch (...) {
        // reading ahead only saves time: each file is then read on its own
    }
    for (const QString& path : group) {
        if (stop_)
            break;
        addFile(path);
    }
    ahead_.reset();
}

void FolderScanner::addFile(const QString& path) {
    try {
        current_ = path;
        examineRefusal_.clear();
        if (std::optional<FileEntry> item = examine_(path))
            found_.append(std::move(*item));
        else if (!examineRefusal_.isEmpty())
            refuse(printableName(path), examineRefusal_);
    } catch (const std::exception& e) {
        if (fileError_)
            fileError_(path);
        refuse(printableName(path), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        if (fileError_)
            fileError_(path);
        refuse(printableName(path), unexpectedError());
    }
}

void FolderScanner::refuse(const QString& name, const QString& reason) {
    if (refusal_)
        refusal_(RefusedFile{name, reason});
}
