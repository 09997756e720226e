// SPDX-License-Identifier: GPL-3.0-or-later
// The file being converted, read by libheif where and when it needs it.
//
// libheif reads a file's structure when a context opens it and each coded picture only when it
// is decoded. So the file is never whole in memory: a conversion holds the pictures it is
// decoding, not the rest (the other tiles, a motion photo's video, depth maps, thumbnails).
// Each context reads through a cursor of its own; the file is shared, read with pread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace heifconvert {

class InputFile {
public:
    // Opens a regular, non-empty file. Throws ConvertError (input unreadable).
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t size() const { return size_; }
    const struct timespec& modificationTime() const { return mtime_; }
    const std::string& path() const { return path_; }

    // Exactly `count` bytes at `offset`; false past the end known at opening. A read that fails
    // inside it (a read error, the file cut short meanwhile) gives zeros and true: libheif
    // aborts the process on a failed read where it was told there are bytes. checkIntact then
    // says why the conversion cannot stand. Any thread.
    bool readAt(uint64_t offset, void* to, std::size_t count) const;

    // Throws ConvertError (input unreadable) when a read of the file failed (a disk that went
    // away), or its size or modification time is no longer what it was when opened: it was
    // written to while read, so what was read of it may not belong together.
    void checkIntact() const;

private:
    std::string path_;
    int fd_ = -1;
    mutable std::atomic<int> readError_{0};     // the errno of the first read that failed
    mutable std::atomic<bool> cutShort_{false}; // a read found the file shorter than it was
    uint64_t size_ = 0;
    struct timespec mtime_ {};
};

// One context's way into an InputFile: its position, and a window of the file that serves the
// many small reads of the structure with few system calls. Outlives the context it reads for.
class FileCursor {
public:
    explicit FileCursor(const InputFile& file);
    FileCursor(const FileCursor&) = delete;
    FileCursor& operator=(const FileCursor&) = delete;

    // The file into `ctx`, with libheif's own error when it cannot.
    heif_error readInto(heif_context* ctx);

private:
    static const heif_reader kReader;
    bool read(void* to, std::size_t count);

    const InputFile& file_;
    uint64_t position_ = 0;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    std::size_t windowBytes_ = 0;
};

} // namespace heifconvert
