// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-convert's command line: the one-file form INPUT OUTPUT that scripts have used from
// the start, and the batch form (files and folders, an output folder, several at once).
#pragma once

#include "output_plan.h"

#include <string>
#include <vector>

namespace heifconvert {

inline constexpr int kExitUsage = 64;

struct CommandLine {
    enum class Action { convertOne, convertMany, help, version, usageError };
    Action action = Action::usageError;
    std::string error;               // usageError: what is wrong
    std::vector<std::string> inputs; // convertOne: exactly one
    std::string output;              // convertOne: the output file; convertMany: -o (may be empty)
    std::string format = "jpg";      // convertMany: "jpg", "png", "webp" or "avif"
    int quality = 90;
    bool lossless = false; // WebP without loss
    int speed = -1;        // the AVIF encoder's speed 0..9; -1: the library's own
    bool oneCore = false;
    bool noGainMap = false; // JPEG without the HDR gain map a photo carries
    // --resize: a heifconvert_resize and its value (pixels, percent or megapixels), and the
    // text given, which a batch passes on to its children as it came
    int resize = 0;
    int resizeValue = 0;
    std::string resizeText;
    int metadata = 0; // --strip: a heifconvert_metadata
    bool srgb = false;
    bool progressive = false; // JPEG scans from coarse to fine
    bool smallerPng = false;  // --png-compression smaller
    bool recursive = false;
    bool keepStructure = false;
    ExistingOutput existing = ExistingOutput::skip;
    int jobs = 0; // 0: one per processor

    // Inputs from a list, a share of them, a record of each, folders watched (batch only).
    std::string filesFrom;     // --files-from: a file listing inputs ("-": standard input)
    bool nulSeparated = false; // -0: the list's names end with NUL rather than a new line
    int shardIndex = 0;        // --shard K/N: K (1..N); 0 takes every input
    int shardCount = 0;        //   and N
    std::string reportPath;    // --report: one JSON line per input, appended
    bool watch = false;        // --watch: the names are folders to watch for new files
    bool newOnly = false;      // --new-only: with --watch, leave what is there at the start
};

// Two names with no batch option, the second not a HEIF, HEIC or AVIF name (or an AVIF name of
// no file that is there), is the one-file form; anything else is a batch.
CommandLine parseCommandLine(int argc, const char* const* argv);

// --help's text: every option and the exit codes.
const char* helpText();
// The two forms, shown after a usage error.
const char* usageSynopsis();

} // namespace heifconvert
