// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/yuv_rows.h"

#include <libyuv/convert_argb.h>

namespace heifconvert {

namespace {

// Points at constants that libyuv keeps for the life of the program, so callers free nothing. A
// matrix without a case of its own gets kYuvJPEGConstants, the full-range BT.601 set.
const libyuv::YuvConstants* yuvConstants(YuvMatrix m) {
    switch (m) {
    case YuvMatrix::bt601Limited:
        return &libyuv::kYuvI601Constants;
    case YuvMatrix::bt709Limited:
        return &libyuv::kYuvH709Constants;
    case YuvMatrix::bt709Full:
        return &libyuv::kYuvF709Constants;
    case YuvMatrix::bt2020Limited:
        return &libyuv::kYuv2020Constants;
    case YuvMatrix::bt2020Full:
        return &libyuv::kYuvV2020Constants;
    default:
        return &libyuv::kYuvJPEGConstants;
    }
}

} // namespace

// Above 8 bits the planes hold 16-bit samples, so the strides, given in bytes, are halved for
// libyuv: 8192 bytes a row is 4096 samples. Up to 8 bits they go through unchanged.
void yuvRowsToBgrx(const Picture& p, const uint8_t* const src[3], const int strides[3], int n,
                   uint8_t* out) {
    const libyuv::YuvConstants* k = yuvConstants(p.matrix);
    const int stride = p.width * 4;
    if (p.bits <= 8) {
        auto f = p.subsampling == 420   ? libyuv::I420ToARGBMatrix
                 : p.subsampling == 422 ? libyuv::I422ToARGBMatrix
                                        : libyuv::I444ToARGBMatrix;
        f(src[0], strides[0], src[1], strides[1], src[2], strides[2], out, stride, k, p.width, n);
        return;
    }
    const auto* y16 = reinterpret_cast<const uint16_t*>(src[0]);
    const auto* u16 = reinterpret_cast<const uint16_t*>(src[1]);
    const auto* v16 = reinterpret_cast<const uint16_t*>(src[2]);
    // Depth 12 is tested before the subsampling, and I012 reads 4:2:0, so 12-bit planes have to be
    // 4:2:0 here. Other depths above 8 take the 10-bit converters.
    auto f = p.bits == 12           ? libyuv::I012ToARGBMatrix
             : p.subsampling == 420 ? libyuv::I010ToARGBMatrix
             : p.subsampling == 422 ? libyuv::I210ToARGBMatrix
                                    : libyuv::I410ToARGBMatrix;
    // libyuv takes 16-bit strides in samples
    f(y16, strides[0] / 2, u16, strides[1] / 2, v16, strides[2] / 2, out, stride, k, p.width, n);
}

} // namespace heifconvert
