// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for an output that is there already, one set for the program's output planning and
// lumaport-convert's batch: when an output counts as existing, the stem_N new name, and what the
// choice of the settings or of the command line makes of an output that is taken.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include "existing_output.h"

#include <functional>
#include <optional>
#include <string>

namespace heifconvert {

// An output counts as existing when the file is there or, for an input of several images, its
// first output (stem-1.ext, as outputPaths names it) is. A folder of that name is no output.
// Paths are the file system's bytes (UTF-8 on Windows).
bool outputExists(const std::string& path);

// The first of stem_1.ext, stem_2.ext, ... that `taken` refuses.
std::string renamedOutput(const std::string& path,
                          const std::function<bool(const std::string&)>& taken);

// The path the rename rule numbers from for `output`, a name it gave for `input`: the input's
// name with the output's extension, in the output's folder. `output` is that path itself, or its
// stem_N renamed form; a name of any other stem is its own start.
std::string renameStart(const std::string& output, const std::string& input);

// Makes an output folder and every missing folder above it (mkdir -p), for the program's run,
// its /AUTOMATE run and lumaport-convert alike. Returns the system's reason when the folder
// cannot be made or something else than a folder is there; nothing when it is there now.
std::optional<std::string> makeOutputFolder(const std::string& path);

// What becomes of an output that is taken (on disk, or written by the run) under a choice.
enum class TakenOutput {
    write,  // replace it
    skip,   // leave it, the input is skipped
    rename, // write the first free renamedOutput instead
    ask,    // the user decides
};

// A stored value outside the choices writes the output, as overwrite does.
TakenOutput actionForTaken(ExistingOutput choice);

// The conversion library's flags that make the choice decide again when a finished output is
// put in place, where another run may have taken its name meanwhile: skip never replaces a file
// (HEIFCONVERT_KEEP_EXISTING), rename takes the next free name (HEIFCONVERT_RENAME_IF_TAKEN);
// overwrite and ask (whose answer was given at planning) replace.
int placeFlags(ExistingOutput choice);

} // namespace heifconvert
