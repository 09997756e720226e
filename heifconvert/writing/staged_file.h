// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Moves the finished file to `path` only when no file (or folder) has that name, in one step
    // that no other process can come between; false when one has. Throws
    // ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE) on any other failure.
    bool commitNew(const std::string& path);
    // Takes a file that commitNew put in place back to its temporary name.
    void uncommit();

private:
    std::string finalPath_;
    std::string tempPath_;
    FILE* stream_ = nullptr;
    bool finished_ = false;
    bool committed_ = false;
};

// How the finished outputs of an input are put in place where files may be there already,
// written by anyone at any time (another conversion into the same folder).
enum class PlaceRule {
    replace,       // whatever is there is replaced
    keepExisting,  // nothing is replaced: a name taken leaves every output unwritten
    renameIfTaken, // nothing is replaced: a name taken moves them all to the next stem_N
};

// The outputs of one input: all are finished (or discarded) before any is renamed into place.
class StagedSet {
public:
    // For an input of `count` images going to `output` (named as outputPaths names them).
    StagedSet(std::string output, int count);

    // The file of image `index` (from 0).
    StagedFile& add(int index);
    // Removes `file` (one of this set's) and its temporary file: it will not be committed.
    void discard(const StagedFile& file);
    // Checks that no final path is a folder, then puts every file in place under `rule` and
    // returns the output path used: the set's own, or for renameIfTaken (when that is taken) the
    // first free of `renameFrom`'s stem_1.ext, stem_2.ext, ... (output_rules.h). keepExisting
    // throws ConvertError(HEIFCONVERT_OUTPUT_EXISTS) when a name is taken.
    std::string commitAll(PlaceRule rule, const std::string& renameFrom);

private:
    struct Entry {
        int index;                        // the image's place in the file
        std::unique_ptr<StagedFile> file; // staged for outputPaths(output_, count_)[index]
    };
    // Every file put in place under `output`'s names (returns ""), or none when one of them is
    // taken (returns that name).
    std::string claimAll(const std::string& output);

    std::string output_;
    int count_;
    std::vector<Entry> files_;
};

} // namespace heifconvert
