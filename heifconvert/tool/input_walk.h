// SPDX-License-Identifier: GPL-3.0-or-later
// The files a batch of lumaport-convert converts: files named on the command line as they are,
// folders walked for HEIF, HEIC and AVIF files by the extension rules of the program's folder
// scan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace heifconvert {

// .heic, .heif, .hif (cameras write HEIF so) and .avif, in any letter case.
bool isHeifFamilyName(std::string_view name);

struct InputFile {
    std::string path; // as named or as found under a named folder
    // The folders between the named folder and the file, each with a '/' after it ("" for a
    // file named itself or at the top of a named folder): where --keep-structure puts it.
    std::string subfolder;
    // The path as named, or for a file found under a named folder the path below that folder
    // (subfolder + name): alike on every machine that names its inputs alike, so --shard
    // partitions by it.
    std::string stableName;
};

struct InputProblem {
    std::string path;
    std::string reason;
};

struct CollectedInputs {
    std::vector<InputFile> files; // each file once, in the order named, folders sorted by name
    std::vector<InputProblem> problems;
};

// Named files are taken whatever their extension (libheif knows a file by its contents); a
// named folder gives its files of the HEIF family, and with `recursive` those of every
// sub-folder. Hidden files count, links are followed, a link back into a folder being walked
// is not.
CollectedInputs collectInputs(const std::vector<std::string>& args, bool recursive);

} // namespace heifconvert
