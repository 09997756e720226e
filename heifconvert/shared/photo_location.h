// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a photo's metadata says where it was taken, for the program's properties window: read
// by the same code that "remove location" cuts the location out with (metadata/), so that what
// the window shows and what the conversion removes cannot part ways. Defined with the metadata
// choices (metadata/metadata_filter.cpp).
//
// Threads: a pure function.
#pragma once

#include <cstdint>
#include <vector>

namespace heifconvert {

// True when the EXIF block (TIFF, from its header on) has a GPS IFD with a position, or the XMP
// packet has EXIF GPS properties or the place and location properties (city, state, country,
// the IPTC locations). Damaged blocks are read as far as they can be.
bool saysWhereTaken(const std::vector<uint8_t>& exifTiff, const std::vector<uint8_t>& xmp);

} // namespace heifconvert
