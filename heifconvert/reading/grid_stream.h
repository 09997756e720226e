// SPDX-License-Identifier: GPL-3.0-or-later
// A grid picture (the common phone layout) decoded one row of tiles at a time in the order the
// encoder takes its rows: for a picture the file turns by 90 or 270 degrees, one column of
// tiles, turned as it is pasted. Peak memory is then a few bands, not the picture: a
// 200-megapixel photo's planes take 300 MB. With cores to spare, the tiles of the next bands
// are decoded on every core while the encoder takes the current one.
//
// Threads: a GridBands belongs to one thread; it runs threads of its own with cores to spare.
#pragma once

#include "picture.h"
#include "reading/band_source.h"

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace heifconvert {

// The bands of the image `h` as decodeForJpeg would give it, the same samples in the same
// layout, or null when it is not a grid that streams: no grid, tiles with transformations of
// their own, a crop, alpha, planes the JPEG writer would not take as they are, the reference
// path or the whole picture asked for. Throws ConvertError, std::bad_alloc.
std::unique_ptr<BandSource> gridBandsForJpeg(heif_context* ctx, heif_image_handle* h,
                                             const DecodeOptions& options);

// The same as decodeForPng would give it: interleaved RGB, 16 bits for deep sources.
std::unique_ptr<BandSource> gridBandsForPng(heif_context* ctx, heif_image_handle* h,
                                            const DecodeOptions& options);

} // namespace heifconvert
