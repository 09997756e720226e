// SPDX-License-Identifier: GPL-3.0-or-later
// The one-file form started by a batch for one of its files: it ends when the batch does, even
// when the batch is killed (SIGKILL) and cannot stop it, so that no conversion goes on writing
// after its run is over.
//
// Threads: followBatchParent starts a thread of its own that waits for the end signal.
#pragma once

#include <optional>
#include <string>

namespace heifconvert {

// The environment variable in which a batch gives its children its process id.
inline constexpr const char* kBatchParentVariable = "LUMAPORT_CONVERT_BATCH_PARENT";

// For a conversion to `output` by a batch's child (the variable is set): asks the system for
// SIGTERM when the batch ends, and on SIGTERM removes what this process staged for `output` and
// dies of the signal. Call it on the main thread before any other thread starts (they inherit
// its blocked SIGTERM). Returns false when the batch has ended already; true otherwise (also
// when the program was not started by a batch).
bool followBatchParent(const std::string& output);

// A batch's child that converted under --rename tells its batch which name it took, when that is
// not the one the batch planned (another run took the name meanwhile): the batch reads the
// child's standard error, which on success says nothing else. The path goes raw, as bytes
// between NULs, since a name may hold any byte but NUL. Nothing is written outside a batch.
void tellBatchOutputUsed(const std::string& planned, const std::string& used);
// The name a child said it took, from its standard error; nullopt when it said none.
std::optional<std::string> outputUsedFrom(const std::string& childError);

} // namespace heifconvert
