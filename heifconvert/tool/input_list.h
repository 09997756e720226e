// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs a batch takes from elsewhere than its command line: a list of names (--files-from), and
// its share of them when several machines or jobs split one run (--shard K/N).
#pragma once

#include "input_walk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace heifconvert {

// Appends the names listed in `path` ("-": standard input) to `names`: one a line, or with
// `nulSeparated` each ended by a NUL byte (find -print0), so that any name, even one holding a
// new line, comes through. Empty names are passed over; a name is taken byte for byte (no
// trimming: a space or a carriage return may be part of it). Returns the system's reason when the
// list cannot be read.
std::optional<std::string> readNameList(const std::string& path, bool nulSeparated,
                                        std::vector<std::string>& names);

// 64-bit FNV-1a of the bytes: a fixed function, the same on every machine and in every version,
// so a partition made today is made alike tomorrow.
std::uint64_t stableHash(std::string_view bytes);

// Whether `input` falls in part `index` (1..count) of `count`: stableHash(stableName) % count ==
// index - 1. Every input falls in exactly one part.
bool inShard(const InputFile& input, int index, int count);

} // namespace heifconvert
