// SPDX-License-Identifier: GPL-3.0-or-later
// Row conversions shared by the writers: deep samples rounded to 8 bits or stretched to 16,
// alpha flattened onto white. Plain loops over raw rows; nothing here throws.
#pragma once

#include <cstdint>

namespace heifconvert {

// v of `bits` bits to 8 bits, rounded to nearest.
inline uint8_t to8(unsigned v, int bits) {
    const unsigned max = (1u << bits) - 1;
    return uint8_t((v * 255u + max / 2) / max);
}

// v of `bits` bits to the full 16-bit range, rounded to nearest.
inline uint16_t to16(unsigned v, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return uint16_t((uint64_t(v) * 65535u + max / 2) / max);
}

// `count` samples of a deep plane row to 8 bits.
void deepRowTo8(const uint16_t* in, uint8_t* out, int count, int bits);

// Interleaved RGBA (8-bit, or deep uint16 when bits > 8) to 8-bit RGB on white.
void flattenRgbaRow(const uint8_t* in, uint8_t* out, int width, int bits, bool premultiplied);

// Grey plus alpha rows (same depth) to 8-bit grey on white.
void flattenGreyRow(const uint8_t* grey, const uint8_t* alpha, uint8_t* out, int width, int bits,
                    bool premultiplied);

// Interleaved or planar samples of `bits` bits to big-endian 16-bit PNG samples; with
// `channels` per pixel. Premultiplied colour is divided back by alpha (the last channel).
void deepRowToPng16(const uint16_t* in, uint8_t* out, int width, int channels, int bits,
                    bool premultiplied);

// 8-bit premultiplied RGBA/GA row to straight alpha, in place.
void unpremultiplyRow8(uint8_t* row, int width, int channels);

} // namespace heifconvert
