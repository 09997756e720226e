// SPDX-License-Identifier: GPL-3.0-or-later
// Examining files for the conversion list and walking folders for them, without any window:
// the folder-scanning thread and the single-file add routine of the main window both use it.
//
// Threads: a FolderScanner is used by one thread (the folder-scanning thread or the UI
// thread). It reads the stop flag, which the UI thread sets; the reader registry is read-only.
#pragma once

#include "core/list/file_entry.h"
#include "core/list/refused_file.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HeifReadAhead;
class ReaderRegistry;

// The list record for a file when a reader opens it and reports it valid; nothing for any
// other file (missing, not a regular file, unreadable, not a file the readers can read), and
// then, with `refusal` given, why, in the system's or the reader's words. Never raises for a
// file the readers cannot read. `ahead` (may be null): answers read ahead for the file's group.
std::optional<FileEntry> examineFile(const ReaderRegistry& readers, const QString& path,
                                     HeifReadAhead* ahead = nullptr, QString* refusal = nullptr);

class FolderScanner {
public:
    // Whether the readers take a name (its extension only).
    using Supported = std::function<bool(const QString& path)>;
    // The record for one file, or nothing; may raise.
    using Examine = std::function<std::optional<FileEntry>(const QString& path)>;
    // Tells the user a file could not be added; returns when the user has dismissed it.
    using FileError = std::function<void(const QString& path)>;
    // Every file taken by its name and not added, with the reason (an exception's message, a
    // reader's reason, a name that cannot be passed on).
    using Refusal = std::function<void(const RefusedFile& file)>;
    // Starts reading a group of files ahead of their examination and returns the answers, which
    // the scanner holds until the group has been examined (null: nothing read ahead).
    using ReadAhead = std::function<std::unique_ptr<HeifReadAhead>(const QStringList& paths)>;

    // found: where records go, in the order the files are met. stop: checked before every
    // directory entry. With a registry, each group of files is read ahead through the
    // registry's HeifService and examined with its answers.
    FolderScanner(const ReaderRegistry& readers, const std::atomic<bool>& stop,
                  QList<FileEntry>& found);
    FolderScanner(Supported supported, Examine examine, const std::atomic<bool>& stop,
                  QList<FileEntry>& found);
    ~FolderScanner();
    // The registry's examination refers to the scanner's read-ahead answers.
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;

    void setFileErrorHandler(FileError handler) { fileError_ = std::move(handler); }
    void setRefusalHandler(Refusal handler) { refusal_ = std::move(handler); }
    void setReadAhead(ReadAhead readAhead) { readAhead_ = std::move(readAhead); }

    // Depth first, hidden and system entries included, in the order the file system lists
    // them; sub-folders only when recurse is on. A folder that cannot be listed yields nothing.
    void scanFolder(const QString& folder, bool recurse);

    // Examines files named one by one (a command line, a drop, the open dialog), in their
    // order, read ahead in groups as a folder's files are; stops between two files.
    void examineFiles(const QStringList& paths);

    // The file being examined (empty before the first).
    const QString& currentPath() const { return current_; }

private:
    bool takes(const QString& path, const QString& name);
    void addFile(const QString& path);
    void refuse(const QString& name, const QString& reason);
    // Examines the files met so far, in their order.
    void examinePending();

    Supported supported_;
    Examine examine_;
    FileError fileError_;
    Refusal refusal_;
    // The registry's reason for the file being examined, when it was not added.
    QString examineRefusal_;
    ReadAhead readAhead_;
    // The answers read ahead for the group being examined; null between groups.
    std::unique_ptr<HeifReadAhead> ahead_;
    QStringList pending_;
    const std::atomic<bool>& stop_;
    QList<FileEntry>& found_;
    QString current_;
    // Folders being walked, by their real path: a link back to one of them is not followed
    // again, so a loop of links ends.
    QSet<QString> walking_;
};
