// SPDX-License-Identifier: GPL-3.0-or-later
// What the user's choices of colour and metadata make of a decoded picture and its metadata,
// the same on every path that writes one: a picture, the SDR rendition of an HDR picture, an
// AVIF image. (The size is scaleToChoice's, picture_scaler.h.)
#pragma once

#include "choices.h"
#include "picture.h"
#include "pixels/picture_scaler.h"

#include <cstdint>
#include <vector>

namespace heifconvert {

// Converts `picture` (RGB samples) to sRGB when `choices` ask for sRGB. `icc` is its profile:
// the photo's own or the one made of its colour description, empty when its colours are sRGB
// already. True when its pixels are sRGB now (converted, or so already), so that the output
// carries the sRGB profile; false when sRGB was not asked, the picture is grey, or lcms2 cannot
// read the profile (the photo then keeps it).
bool toSrgbAsChosen(Picture& picture, const std::vector<uint8_t>& icc,
                    const ConvertChoices& choices);

// `metadata`, of a picture shown at `shown`, as the user chose to share it: the EXIF's pixel
// size that of the picture as written, scaled or not; the location or all of the EXIF and XMP
// removed; with `srgb`, lcms2's sRGB profile in place of the photo's.
void metadataAsChosen(Metadata& metadata, PictureSize shown, const ConvertChoices& choices,
                      bool srgb);

} // namespace heifconvert
