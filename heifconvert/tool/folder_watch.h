// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-convert --watch: folders watched with inotify for HEIF, HEIC and AVIF files that
// arrive. A file counts when a writer closes it (IN_CLOSE_WRITE), it is moved in (IN_MOVED_TO)
// or linked in whole (IN_CREATE of a file that has contents), never while it is written:
// writing says nothing, and the batch passes over a file still open for writing. With `recursive`
// every sub-folder is watched, those made or moved in later too; a new folder's files are reported
// as found (cp -r writes them before its watch can be in place).
//
// Threads: one thread uses a FolderWatch.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace heifconvert {

class FolderWatch {
public:
    struct Event {
        enum class Kind {
            file,       // a file to convert (`path`, under the named folder `root`)
            folderGone, // the named folder `root` was deleted, moved away or unmounted
            overflow,   // the system dropped events: the named folders need a look again
        };
        Kind kind = Kind::file;
        std::string path;
        std::string root;
        std::string subfolder; // the folders between `root` and the file, each with a '/'
    };

    explicit FolderWatch(bool recursive);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch();

    // Watches the named folder (with its sub-folders when recursive); the reason when it cannot.
    std::optional<std::string> add(const std::string& folder);
    // Readable when events wait: for poll().
    int fd() const { return fd_; }
    // The events that wait, without blocking.
    std::vector<Event> take();
    // Named folders still watched.
    std::size_t roots() const { return rootsLeft_; }

private:
    struct Watched {
        std::string path; // with a trailing '/'
        std::string root;
        std::string subfolder;
    };
    std::optional<std::string> watchTree(const std::string& path, const std::string& root,
                                         const std::string& subfolder, std::vector<Event>* found);
    void forgetTree(const std::string& path);
    void closedIn(int wd, const Watched& w, std::vector<Event>& events);

    const bool recursive_;
    int fd_ = -1;
    std::map<int, Watched> watched_; // watch descriptor -> its folder
    // Files linked into a folder while still open for writing: taken at a close in that folder.
    std::map<int, std::set<std::string>> awaiting_;
    std::size_t rootsLeft_ = 0;
};

// True while another process has `path` open for writing, as far as the system tells: a read
// lease is refused then. False where leases cannot tell (a file of another user, a network
// file system).
bool beingWritten(const std::string& path);

} // namespace heifconvert
