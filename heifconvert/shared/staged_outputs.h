// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing up after a conversion that died: what the program and lumaport-convert do when a
// helper process or a batch's child that was writing outputs ends without finishing them.
// Defined with the output names (writing/output_paths.cpp).
#pragma once

#include <string>

namespace heifconvert {

// Removes the files that a conversion to `outputPath` in process `pid` staged and left (the
// process died); returns how many, or -1 when the output's folder cannot be read.
int removeStagedOutputs(const std::string& outputPath, unsigned long pid);

} // namespace heifconvert
