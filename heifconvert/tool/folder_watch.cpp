// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_watch.h"

#include "input_walk.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heifconvert {

namespace {

std::string withSlash(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + '/';
}

std::string watchError(int error) {
    if (error == ENOSPC)
        return "the system's number of watched folders is used up (raise "
               "fs.inotify.max_user_watches)";
    if (error == ENOENT)
        return "no such folder";
    if (error == ENOTDIR)
        return "not a folder";
    return std::strerror(error);
}

// A file that appears with contents: written unnamed (O_TMPFILE) and linked into the folder
// whole, as Qt's and others' safe saves do; its close may come under no name. A file created
// the usual way is empty when it appears, and counts when it is closed.
bool linkedWhole(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

FolderWatch::FolderWatch(bool recursive)
    : recursive_(recursive), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<std::string> FolderWatch::add(const std::string& folder) {
    if (fd_ < 0)
        return "cannot watch folders: " + std::string(std::strerror(errno));
    const std::size_t before = watched_.size();
    if (const auto why = watchTree(folder, folder, "", nullptr))
        return why;
    if (watched_.size() > before)
        ++rootsLeft_;
    return std::nullopt;
}

std::optional<std::string> FolderWatch::watchTree(const std::string& path, const std::string& root,
                                                  const std::string& subfolder,
                                                  std::vector<Event>* found) {
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF |
                          IN_ONLYDIR | (recursive_ ? IN_MOVED_FROM : 0);
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0)
        return watchError(errno);
    // One folder reached twice (a link back up the tree) is watched once, and walked once.
    if (!watched_.emplace(wd, Watched{withSlash(path), root, subfolder}).second || !recursive_)
        return std::nullopt;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt; // watched; what it holds comes as events
    const std::string base = withSlash(path);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::stat((base + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A sub-folder that cannot be watched is left; the rest of the tree is not.
            (void)watchTree(base + name, root, subfolder + name + '/', found);
        } else if (found && S_ISREG(st.st_mode) && isHeifFamilyName(name)) {
            found->push_back({Event::Kind::file, base + name, root, subfolder});
        }
    }
    ::closedir(dir);
    return std::nullopt;
}

void FolderWatch::forgetTree(const std::string& path) {
    const std::string prefix = withSlash(path);
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (it->second.path.rfind(prefix, 0) == 0 && !it->second.subfolder.empty()) {
            ::inotify_rm_watch(fd_, it->first);
            awaiting_.erase(it->first);
            it = watched_.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatch::closedIn(int wd, const Watched& w, std::vector<Event>& events) {
    const auto a = awaiting_.find(wd);
    if (a == awaiting_.end())
        return;
    for (auto it = a->second.begin(); it != a->second.end();) {
        const std::string path = w.path + *it;
        if (!linkedWhole(path)) {
            it = a->second.erase(it); // gone meanwhile
        } else if (!beingWritten(path)) {
            events.push_back({Event::Kind::file, path, w.root, w.subfolder});
            it = a->second.erase(it);
        } else {
            ++it;
        }
    }
    if (a->second.empty())
        awaiting_.erase(a);
}

std::vector<FolderWatch::Event> FolderWatch::take() {
    std::vector<Event> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                events.push_back({Event::Kind::overflow, {}, {}, {}});
                continue;
            }
            const auto it = watched_.find(e->wd);
            if (it == watched_.end())
                continue; // forgotten, its last events still on the way
            const Watched w = it->second;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // A sub-folder moved away was forgotten by its parent's IN_MOVED_FROM; one deleted
                // or unmounted ends here. A named folder is gone for good.
                if (e->mask & IN_MOVE_SELF && !w.subfolder.empty())
                    continue;
                ::inotify_rm_watch(fd_, e->wd);
                awaiting_.erase(e->wd);
                watched_.erase(it);
                if (w.subfolder.empty()) {
                    --rootsLeft_;
                    events.push_back({Event::Kind::folderGone, w.root, w.root, {}});
                }
                continue;
            }
            if (e->len == 0)
                continue;
            const std::string name = e->name;
            const std::string path = w.path + name;
            if (e->mask & IN_ISDIR) {
                if (!recursive_)
                    continue;
                if (e->mask & IN_MOVED_FROM)
                    forgetTree(path);
                else if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    (void)watchTree(path, w.root, w.subfolder + name + '/', &events);
            } else if (e->mask & IN_CREATE) {
                if (isHeifFamilyName(name) && linkedWhole(path)) {
                    if (beingWritten(path))
                        awaiting_[e->wd].insert(name); // linked in, not yet closed
                    else
                        events.push_back({Event::Kind::file, path, w.root, w.subfolder});
                }
            } else {
                if (isHeifFamilyName(name)) {
                    events.push_back({Event::Kind::file, path, w.root, w.subfolder});
                    if (const auto a = awaiting_.find(e->wd); a != awaiting_.end())
                        a->second.erase(name);
                }
                // A file linked in while open closes under the name it was made with.
                if (e->mask & IN_CLOSE_WRITE)
                    closedIn(e->wd, w, events);
            }
        }
    }
    return events;
}

bool beingWritten(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // the conversion says why it cannot be read
    bool writing = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        writing = errno == EAGAIN;
    ::close(fd);
    return writing;
}

} // namespace heifconvert
