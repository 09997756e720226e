// SPDX-License-Identifier: GPL-3.0-or-later
// The batch form of lumaport-convert: walks the inputs, plans the outputs, and converts
// `jobs` files at once, each by the program itself in its one-file form in a process of its own,
// so that a file that crashes the decoder costs that file only.
#pragma once

#include "cli_options.h"

namespace heifconvert {

// Exit codes of a batch.
inline constexpr int kExitAllDone = 0;
inline constexpr int kExitSomeFailed = 1;

// `self`: the path of this program, started once per file. Returns the exit code; on SIGINT or
// SIGTERM it stops the children, removes what they left half-written and dies of that signal.
int runBatch(const CommandLine& cmd, const std::string& self);

} // namespace heifconvert
