// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/sample_rows.h"

#include <algorithm>

namespace heifconvert {

namespace {

// colour c over white with alpha a, all of range max; the result in 8 bits.
inline uint8_t overWhite(uint64_t c, uint64_t a, uint64_t max, bool premultiplied) {
    // Both branches keep the mix in units of max * max, so the only rounding is in the last
    // division. Straight black at alpha 128 of 255 gives 127. The premultiplied branch caps colour
    // that exceeds its alpha. 16-bit samples need the 64-bit arithmetic.
    const uint64_t mixed =
        premultiplied ? std::min(c * max + (max - a) * max, max * max) : c * a + max * (max - a);
    return uint8_t((mixed * 255 + (max * max) / 2) / (max * max));
}

} // namespace

void deepRowTo8(const uint16_t* in, uint8_t* out, int count, int bits) {
    for (int i = 0; i < count; ++i)
        out[i] = to8(in[i], bits);
}

void flattenRgbaRow(const uint8_t* in, uint8_t* out, int width, int bits, bool premultiplied) {
    if (bits <= 8) {
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            const unsigned a = in[3];
            // Opaque pixels need no blending; both formulas below would return the colour
            // unchanged.
            if (a == 255) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            } else {
                // Premultiplied colour only needs the white that alpha lets through. Without the
                // cap, colour 200 at alpha 100 would reach 355 and wrap in 8 bits.
                for (int c = 0; c < 3; ++c)
                    out[c] = premultiplied ? uint8_t(std::min(255u, in[c] + 255u - a))
                                           : uint8_t((in[c] * a + 255u * (255u - a) + 127u) / 255u);
            }
        }
        return;
    }
    // Deep rows arrive as bytes but hold native uint16 samples, so `s` steps by samples, not
    // bytes.
    const uint16_t* s = reinterpret_cast<const uint16_t*>(in);
    const uint64_t max = (1u << bits) - 1;
    for (int x = 0; x < width; ++x, s += 4, out += 3)
        for (int c = 0; c < 3; ++c)
            out[c] = overWhite(s[c], s[3], max, premultiplied);
}

void flattenGreyRow(const uint8_t* grey, const uint8_t* alpha, uint8_t* out, int width, int bits,
                    bool premultiplied) {
    const uint64_t max = (1u << bits) - 1;
    if (bits <= 8) {
        for (int x = 0; x < width; ++x)
            out[x] = overWhite(grey[x], alpha[x], max, premultiplied);
        return;
    }
    const uint16_t* g = reinterpret_cast<const uint16_t*>(grey);
    const uint16_t* a = reinterpret_cast<const uint16_t*>(alpha);
    for (int x = 0; x < width; ++x)
        out[x] = overWhite(g[x], a[x], max, premultiplied);
}

void deepRowToPng16(const uint16_t* in, uint8_t* out, int width, int channels, int bits,
                    bool premultiplied) {
    const uint32_t max = (1u << bits) - 1;
    for (int x = 0; x < width; ++x, in += channels) {
        // Alpha is read before the loop over channels and matters only for premultiplied rows;
        // straight rows are just stretched.
        const uint32_t a = premultiplied ? in[channels - 1] : max;
        for (int c = 0; c < channels; ++c) {
            uint32_t v = in[c];
            // Division comes before the stretch to 16 bits. At 10 bits, colour 256 with alpha 512
            // becomes 512, then 32800, written as bytes 0x80 0x20. Zero alpha gives black instead
            // of a division by zero, and the product still fits 32 bits at 16-bit depth.
            if (premultiplied && c < channels - 1)
                v = a ? std::min(max, (v * max + a / 2) / a) : 0;
            const uint16_t s = to16(v, bits);
            *out++ = uint8_t(s >> 8);
            *out++ = uint8_t(s);
        }
    }
}

void unpremultiplyRow8(uint8_t* row, int width, int channels) {
    for (int x = 0; x < width; ++x, row += channels) {
        const unsigned a = row[channels - 1];
        // Alpha itself stays as it is. Colour 64 at alpha 128 becomes 128; fully transparent
        // pixels become black.
        for (int c = 0; c < channels - 1; ++c)
            row[c] = a ? uint8_t(std::min(255u, (row[c] * 255u + a / 2) / a)) : 0;
    }
}

} // namespace heifconvert
