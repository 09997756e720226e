// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG with a gain map, as the Ultra HDR image format (v1.1) lays it out: the primary JPEG as
// the plain writer makes it (same pixels, EXIF, XMP, ICC) with two APP2 segments more, then
// the gain map as a second JPEG at the same quality, the two joined by a Multi-Picture Format
// index, with the gain map's `hdrgm` XMP and its ISO 21496-1 record. Viewers without HDR show
// the primary alone.
//
// Threads: as the JPEG writer; each call uses only its own state.
#pragma once

#include "metadata/gain_map.h"
#include "picture.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace heifconvert {

// Writes the primary JPEG with the metadata it is given (the caller's plus the segments that
// join the two images); the whole picture or its bands.
using PrimaryJpegWriter = std::function<void(FILE* out, const Metadata& metadata)>;

// Throws ConvertError as writeJpeg does.
void writeJpegWithGainMap(FILE* out, const PrimaryJpegWriter& primary, int quality,
                          const Metadata& metadata, GainMap& map);

// The identifier that opens an ISO 21496-1 APP2 segment (with its NUL).
extern const char kIsoGainMapNamespace[28];

// The MPF segment's payload ("MPF\0" and its TIFF index) for a primary of `primarySize` bytes
// followed by a second image of `secondSize` bytes; `indexStart` is where the TIFF index begins
// in the primary file (offsets in the index count from there).
std::vector<uint8_t> mpfSegment(uint32_t primarySize, uint32_t secondSize, uint32_t indexStart);

} // namespace heifconvert
