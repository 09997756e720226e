// SPDX-License-Identifier: GPL-3.0-or-later
// AVIF output through libheif's AV1 encoder (the aom plugin): 8-bit 4:2:0, or 10-bit where the
// source has more than 8 bits; alpha; EXIF and XMP; the source's ICC profile or its nclx
// description. PQ and HLG pictures stay HDR (their nclx, content light level and mastering
// display kept). A gain map is not written: libheif 1.19 writes no entity group, which the
// ISO 21496-1 layout needs, so a gain-map source gives its SDR picture.
//
// Threads: each call uses only its own libheif context and encoder.
#pragma once

#include "choices.h"
#include "picture.h"

#include <cstdio>

struct heif_context;
struct heif_image_handle;

namespace heifconvert {

// The encoder speed taken when the caller leaves it to the library (aom's 0..9, slowest to
// fastest).
constexpr int kDefaultAvifSpeed = 8;

// Writes image `h` (of `ctx`) as AVIF at the choices' quality 1..100 and speed 0..9 (-1: the
// default), at the chosen size, with the chosen metadata, in sRGB when asked (a PQ or HLG
// picture then tone-mapped first). Throws ConvertError: decode failed, limits exceeded, output
// not writable, internal error (no AV1 encoder, an encoder failure).
void writeAvif(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options,
               const ConvertChoices& choices, FILE* out);

} // namespace heifconvert
