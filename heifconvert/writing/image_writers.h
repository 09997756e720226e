// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG (libjpeg-turbo), PNG (our chunk writer on libdeflate) and WebP (libwebp) encoders for a
// decoded Picture and its Metadata.
//
// Threads: each call uses only its own encoder state; calls on different threads run at once.
#pragma once

#include "picture.h"
#include "reading/band_source.h"

#include <cstdio>

namespace heifconvert {

// quality 1..100; `progressive`: scans from coarse to fine, for pictures whose coefficients the
// writer may hold (else baseline, as larger ones always are). Throws ConvertError: limits exceeded
// (larger than JPEG can hold), output not writable (a write failed), internal error.
void writeJpeg(FILE* out, Picture& picture, int quality, bool progressive,
               const Metadata& metadata);
// The same for a picture that comes in bands; also throws what the band source throws.
void writeJpeg(FILE* out, BandSource& bands, int quality, bool progressive,
               const Metadata& metadata);

// `smaller`: a stronger deflate, slower, for smaller files. Throws ConvertError: output not
// writable, internal error.
void writePng(FILE* out, Picture& picture, bool smaller, const Metadata& metadata);
// The same for a picture that comes in bands (RGB), the same bytes as for the whole picture;
// also throws what the band source throws.
void writePng(FILE* out, BandSource& bands, bool smaller, const Metadata& metadata);

// Lossy at `quality` 1..100, or lossless; the picture's planes are released once libwebp has
// its own. Throws ConvertError: limits exceeded (more than 16383 pixels a side, not enough
// memory), output not writable, internal error.
void writeWebp(FILE* out, Picture& picture, int quality, bool lossless, const Metadata& metadata);

} // namespace heifconvert
