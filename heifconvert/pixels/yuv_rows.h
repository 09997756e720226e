// SPDX-License-Identifier: GPL-3.0-or-later
// YCbCr planes of a matrix and range other than the writer's own, turned into 8-bit BGRX rows
// (libyuv's ARGB) by libyuv; shared by the writers that take RGB.
//
// Threads: pure functions over the caller's buffers.
#pragma once

#include "picture.h"

#include <cstdint>

namespace heifconvert {

// n rows of the YCbCr planes of `p` (its matrix, depth and subsampling), from `src` with
// `strides` (bytes), to 8-bit BGRX in `out`, rows of `p.width * 4` bytes packed. The pictures
// that come here are those libyuvConverts() allows (heif_input.h).
void yuvRowsToBgrx(const Picture& p, const uint8_t* const src[3], const int strides[3], int n,
                   uint8_t* out);

} // namespace heifconvert
