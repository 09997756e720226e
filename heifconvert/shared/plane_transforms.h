// SPDX-License-Identifier: GPL-3.0-or-later
// The file's own transformations (clean aperture crop, rotation, mirror) applied to planes of
// samples: the library's conversions and the program's thumbnails, which are made small before
// they are turned, take them from one place (pixels/image_transforms.cpp).
#pragma once

#include <cstdint>
#include <vector>

struct heif_context;

namespace heifconvert {

// One sample plane at full resolution: `bytesPerPixel` bytes for each pixel, rows packed.
struct PixelPlane {
    int width = 0, height = 0;
    int bytesPerPixel = 1;
    std::vector<uint8_t> data;
};

// The item's transformations applied in the file's order to `planes`, which show the item's
// untransformed picture of `fullWidth` by `fullHeight` samples, at that size or smaller (a
// thumbnail made before it is turned): a crop takes the same share of a smaller plane. Throws
// ConvertError (a std::runtime_error) when a step is not one of the three or a crop leaves
// nothing.
void transformPlanes(heif_context* ctx, uint32_t itemId, std::vector<PixelPlane>& planes,
                     int fullWidth, int fullHeight);

} // namespace heifconvert
