// Output files written beside their final place and renamed into it only when complete.
//
// Threads: a StagedFile and a StagedSet belong to one call on one thread; different threads
// may stage files in the same folder at once (the temporary names never collide).
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace heifconvert {

// One temporary file in the folder of `finalPath`, open for writing. Until commit() it is
// removed when the object goes away, so a failure leaves nothing behind.
class StagedFile {
public:
    // Throws ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE) when the folder takes no new file.
    explicit StagedFile(std::string finalPath);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    FILE* stream() const { return stream_; }
    // Empties the file for writing it again from the start. Throws
    // ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE).
    void restart();
    const std::string& finalPath() const { return finalPath_; }

    // Flushes and closes the stream, giving the file the modification time `mtime` (when set).
    // Throws ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE) on a write error (disk full...).
    void finish(const struct timespec* mtime);
    // Renames the finished file to its final path, replacing a file there.
    void commit();

private:
    std::string finalPath_;
    std::string tempPath_;
    FILE* stream_ = nullptr;
    bool finished_ = false;
    bool committed_ = false;
};

// The outputs of one input: all are finished (or discarded) before any is renamed into place.
class StagedSet {
public:
    StagedFile& add(const std::string& finalPath);
    // Removes `file` (one of this set's) and its temporary file: it will not be committed.
    void discard(const StagedFile& file);
    // Checks that no final path is a folder, then renames every file in order.
    void commitAll();

private:
    std::vector<std::unique_ptr<StagedFile>> files_;
};

} // namespace heifconvert
