// SPDX-License-Identifier: GPL-3.0-or-later
// A PQ or HLG picture for the formats that write SDR (JPEG, WebP): its SDR rendition by the
// tone curve (tone_map.h), tagged with the source's primaries and the sRGB curve, and, unless
// the caller leaves it out, the gain map back to the HDR picture, so that an HDR display still
// shows the highlights (an Ultra HDR JPEG).
//
// Threads: one call per context and thread, as for the rest of a conversion.
#pragma once

#include "picture.h"
#include "pixels/tone_map.h"

#include <cstdio>
#include <optional>

struct heif_context;
struct heif_image_handle;

namespace heifconvert {

// The signal of an image that an nclx description alone marks as PQ or HLG; nothing for any
// other image (an ICC profile describes the picture itself).
std::optional<HdrSignal> hdrSignalOf(heif_image_handle* h);

// The SDR rendition of a PQ or HLG image, by the tone curve, with the metadata it is written
// with (the source's primaries with the sRGB curve), and the gain map back to the HDR picture
// when asked for; nothing when the image is not PQ or HLG or has an alpha channel. Throws
// ConvertError as the decoders do.
struct SdrRendition {
    SdrPicture sdr;
    Metadata metadata;
};
std::optional<SdrRendition> sdrRenditionOf(heif_context* ctx, heif_image_handle* h,
                                           const DecodeOptions& options, bool withGainMap);

} // namespace heifconvert
