// SPDX-License-Identifier: GPL-3.0-or-later
#include "writing/staged_file.h"

#include "convert_error.h"
#include "output_rules.h"
#include "writing/output_paths.h"
#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace heifconvert {

namespace {

// A name nobody else picks: random bits plus a process-wide counter (threads of one process
// share the random source's seed time, the counter keeps them apart).
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08llx%04x",
                  static_cast<unsigned long long>(rng() & 0xffffffffull),
                  counter.fetch_add(1) & 0xffffu);
    return buf;
}

[[noreturn]] void notWritable(const std::string& what, const std::string& path, int err) {
    throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE,
                       what + " " + path + ": " + std::strerror(err));
}

// Moves `from` to `to` when no file has the name `to`, as one step: 0, or the errno (EEXIST:
// the name is taken).
int moveIfFree(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without it (some network and FUSE ones): a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor hard links (FAT): the name is taken by an empty file of our own, then replaced.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

} // namespace

StagedFile::StagedFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
    const std::string folder = folderOf(finalPath_);
    const std::string name = nameOf(finalPath_);
    const auto pid = static_cast<unsigned long>(::getpid());
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath_ = folder + stagedName(name, pid, uniqueSuffix());
        // 0666 so the umask decides, as for any file the user makes.
        const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            const int err = errno;
            tempPath_.clear();
            notWritable("Cannot create a file in the folder of", finalPath_, err);
        }
        stream_ = ::fdopen(fd, "wb");
        if (!stream_) {
            const int err = errno;
            ::close(fd);
            ::unlink(tempPath_.c_str());
            tempPath_.clear();
            notWritable("Cannot write", finalPath_, err);
        }
        // Encoders write in small pieces; a large buffer keeps the system calls few.
        std::setvbuf(stream_, nullptr, _IOFBF, 1 << 18);
        return;
    }
    tempPath_.clear();
    notWritable("Cannot create a temporary file for", finalPath_, EEXIST);
}

StagedFile::~StagedFile() {
    if (stream_)
        std::fclose(stream_);
    if (!committed_ && !tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

void StagedFile::restart() {
    if (std::fflush(stream_) != 0 || ::ftruncate(::fileno(stream_), 0) != 0 ||
        std::fseek(stream_, 0, SEEK_SET) != 0)
        notWritable("Cannot write", finalPath_, errno ? errno : EIO);
    std::clearerr(stream_);
}

void StagedFile::finish(const struct timespec* mtime) {
    if (finished_)
        return;
    FILE* s = stream_;
    stream_ = nullptr;
    bool ok = std::fflush(s) == 0 && !std::ferror(s);
    int err = errno;
    if (ok && mtime) {
        // Set after the last write: any later write would move the time again.
        const struct timespec times[2] = {{0, UTIME_NOW}, *mtime};
        ::futimens(::fileno(s), times); // a file system without times is no reason to fail
    }
    if (std::fclose(s) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        notWritable("Cannot write", finalPath_, err ? err : EIO);
    finished_ = true;
}

void StagedFile::commit() {
    if (!finished_)
        finish(nullptr);
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
        notWritable("Cannot replace", finalPath_, errno);
    committed_ = true;
}

bool StagedFile::commitNew(const std::string& path) {
    if (!finished_)
        finish(nullptr);
    const int err = moveIfFree(tempPath_, path);
    if (err == EEXIST)
        return false;
    if (err != 0)
        notWritable("Cannot write", path, err);
    finalPath_ = path;
    committed_ = true;
    return true;
}

void StagedFile::uncommit() {
    // Its own name again: nobody else makes a file of this process's staged names.
    if (::rename(finalPath_.c_str(), tempPath_.c_str()) != 0)
        notWritable("Cannot write", finalPath_, errno);
    committed_ = false;
}

StagedSet::StagedSet(std::string output, int count) : output_(std::move(output)), count_(count) {}

StagedFile& StagedSet::add(int index) {
    const std::string path = outputPaths(output_, count_)[std::size_t(index)];
    files_.push_back({index, std::make_unique<StagedFile>(path)});
    return *files_.back().file;
}

void StagedSet::discard(const StagedFile& file) {
    std::erase_if(files_, [&](const Entry& e) { return e.file.get() == &file; });
}

std::string StagedSet::claimAll(const std::string& output) {
    const std::vector<std::string> paths = outputPaths(output, count_);
    for (std::size_t k = 0; k < files_.size(); ++k) {
        const std::string& path = paths[std::size_t(files_[k].index)];
        if (files_[k].file->commitNew(path))
            continue;
        // Taken: the ones already placed go back, so the set moves on whole.
        while (k-- > 0)
            files_[k].file->uncommit();
        return path;
    }
    return {};
}

std::string StagedSet::commitAll(PlaceRule rule, const std::string& renameFrom) {
    // A folder in the way would fail its rename after earlier ones went through.
    for (const Entry& e : files_) {
        struct stat st;
        if (::stat(e.file->finalPath().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            notWritable("A folder has the name of", e.file->finalPath(), EISDIR);
    }
    switch (rule) {
    case PlaceRule::replace:
        for (const Entry& e : files_)
            e.file->commit();
        return output_;
    case PlaceRule::keepExisting:
        if (const std::string taken = claimAll(output_); !taken.empty())
            throw ConvertError(HEIFCONVERT_OUTPUT_EXISTS, taken + " is there already");
        return output_;
    case PlaceRule::renameIfTaken:
        break;
    }
    if (claimAll(output_).empty())
        return output_;
    // Taken meanwhile: the first free name of the rule, each one claimed, not just looked at.
    return renamedOutput(renameFrom, [&](const std::string& candidate) {
        return candidate == output_ || outputExists(candidate) || !claimAll(candidate).empty();
    });
}

} // namespace heifconvert
