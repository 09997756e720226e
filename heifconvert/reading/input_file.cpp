// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/input_file.h"

#include "convert_error.h"
#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heifconvert {

namespace {

// Enough for the structure of a phone photo in one read; reads this long or longer go
// straight to the caller's buffer.
constexpr std::size_t kWindow = 64 * 1024;

} // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK a FIFO's open waits for a writer that may never come, and a device's
    // may wait for its medium; what is not a regular file is refused only after the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0)
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE,
                           "cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE, path + ": not a regular file");
    }
    // Reads of a regular file never block anyway; cleared so that none could return EAGAIN.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (st.st_size == 0) {
        ::close(fd_);
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE, path + " is empty");
    }
    size_ = uint64_t(st.st_size);
    mtime_ = st.st_mtim;
}

InputFile::~InputFile() {
    ::close(fd_);
}

bool InputFile::readAt(uint64_t offset, void* to, std::size_t count) const {
    if (offset > size_ || count > size_ - offset)
        return false;
    auto* at = static_cast<uint8_t*>(to);
    while (count > 0) {
        const ssize_t n = ::pread(fd_, at, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0) {
                int none = 0;
                readError_.compare_exchange_strong(none, errno);
            } else {
                cutShort_ = true; // the file became shorter since it was opened
            }
            std::memset(at, 0, count);
            return true;
        }
        at += n, offset += uint64_t(n), count -= std::size_t(n);
    }
    return true;
}

void InputFile::checkIntact() const {
    if (const int error = readError_.load())
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE,
                           "cannot read " + path_ + ": " + std::strerror(error));
    struct stat st;
    if (cutShort_ || ::fstat(fd_, &st) != 0 || uint64_t(st.st_size) != size_ ||
        st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec)
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE,
                           path_ + " changed while it was being converted");
}

FileCursor::FileCursor(const InputFile& file) : file_(file) {}

bool FileCursor::read(void* to, std::size_t count) {
    if (count == 0)
        return true; // libheif asks for nothing with a null buffer
    auto* at = static_cast<uint8_t*>(to);
    const bool inWindow = position_ >= windowStart_ && position_ - windowStart_ <= windowBytes_ &&
                          count <= windowBytes_ - (position_ - windowStart_);
    if (!inWindow) {
        if (count >= kWindow) {
            if (!file_.readAt(position_, at, count))
                return false;
            position_ += count;
            return true;
        }
        if (position_ >= file_.size())
            return false;
        window_.resize(kWindow);
        const std::size_t n = std::size_t(std::min<uint64_t>(kWindow, file_.size() - position_));
        windowBytes_ = 0;
        if (!file_.readAt(position_, window_.data(), n))
            return false;
        windowStart_ = position_, windowBytes_ = n;
        if (count > n)
            return false; // past the end
    }
    std::memcpy(at, window_.data() + (position_ - windowStart_), count);
    position_ += count;
    return true;
}

const heif_reader FileCursor::kReader = [] {
    heif_reader r{};
    r.reader_api_version = 1;
    r.get_position = [](void* c) { return int64_t(static_cast<FileCursor*>(c)->position_); };
    r.read = [](void* data, size_t size, void* c) {
        return static_cast<FileCursor*>(c)->read(data, size) ? 0 : 1;
    };
    r.seek = [](int64_t position, void* c) {
        auto* cursor = static_cast<FileCursor*>(c);
        if (position < 0 || uint64_t(position) > cursor->file_.size())
            return 1;
        cursor->position_ = uint64_t(position);
        return 0;
    };
    r.wait_for_file_size = [](int64_t target, void* c) {
        return target >= 0 && uint64_t(target) <= static_cast<FileCursor*>(c)->file_.size()
                   ? heif_reader_grow_status_size_reached
                   : heif_reader_grow_status_size_beyond_eof;
    };
    return r;
}();

heif_error FileCursor::readInto(heif_context* ctx) {
    position_ = 0;
    return heif_context_read_from_reader(ctx, &kReader, this, nullptr);
}

} // namespace heifconvert
