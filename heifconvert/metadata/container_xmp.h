// SPDX-License-Identifier: GPL-3.0-or-later
// The primary image's XMP of a JPEG with a gain map, as the Ultra HDR image format (v1.0) asks
// for it: hdrgm:Version and a Container:Directory that lists the primary and the gain map with
// its length, merged into the source's own packet. A photo's packet may carry a directory and a
// version of its own (Samsung's HEIC lists its items as image/heic, the map's length 0): they
// describe the file the photo came from, not ours, and come out of every output.
//
// Threads: pure functions.
#pragma once

#include <cstddef>
#include <string>

namespace heifconvert {

// `xmp` without its Container:Directory and hdrgm:Version; every other byte as it was.
std::string withoutSourceContainer(const std::string& xmp);

// `xmp` (the source's, already without its own directory; may be empty) with hdrgm:Version="1.0"
// and the directory of the primary and a gain map of `mapLength` bytes, both image/jpeg, in its
// first rdf:Description; a packet of these alone when `xmp` has none.
std::string withGainMapDirectory(const std::string& xmp, std::size_t mapLength);

} // namespace heifconvert
