// SPDX-License-Identifier: GPL-3.0-or-later
// The gain map of a file's primary image, in the three layouts phones write: Apple's auxiliary
// image (headroom in the maker note or the map's XMP), an ISO 21496-1 'tmap' item in an 'altr'
// group with the primary, and Samsung's auxiliary image (hdrgm XMP). The map comes out turned,
// mirrored and cropped as the picture is, with metadata in the ISO model.
//
// Threads: one call per context and thread, as for the rest of a conversion.
#pragma once

#include "hdr_layout.h"
#include "metadata/gain_map_metadata.h"
#include "picture.h"

#include <cstdint>
#include <optional>
#include <vector>

struct heif_context;
struct heif_image_handle;

namespace heifconvert {

// A decoded gain map: 8-bit samples, one (grey) or three (RGB) per pixel, rows packed.
struct GainMap {
    HdrLayout layout = HdrLayout::none; // where it came from
    int width = 0, height = 0;
    int channels = 1;
    std::vector<uint8_t> samples;
    GainMapMetadata metadata;

    // The samples as a picture for the JPEG writer (pointing into `samples`).
    Picture picture();
};

// The image's gain map, decoded and transformed as the picture. Nothing when it has none or
// when the map cannot be read (a damaged map costs the HDR rendition, never the picture).
std::optional<GainMap> readGainMap(heif_context* ctx, heif_image_handle* h,
                                   const DecodeOptions& options);

} // namespace heifconvert
