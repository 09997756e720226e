#include "writing/staged_file.h"

#include "convert_error.h"
#include "writing/output_paths.h"
#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

StagedFile& StagedSet::add(const std::string& finalPath) {
    files_.push_back(std::make_unique<StagedFile>(finalPath));
    return *files_.back();
}

void StagedSet::discard(const StagedFile& file) {
    std::erase_if(files_, [&](const std::unique_ptr<StagedFile>& f) { return f.get() == &file; });
}

void StagedSet::commitAll() {
    // A folder in the way would fail its rename after earlier ones went through.
    for (const auto& f : files_) {
        struct stat st;
        if (::stat(f->finalPath().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            notWritable("A folder has the name of", f->finalPath(), EISDIR);
    }
    for (const auto& f : files_)
        f->commit();
}

} // namespace heifconvert
