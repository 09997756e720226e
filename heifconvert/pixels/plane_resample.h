// SPDX-License-Identifier: GPL-3.0-or-later
// A plane's samples through a table into another plane, its chroma averaged down to 4:2:0 on
// the way: how the WebP and AVIF writers take YCbCr planes with no conversion to RGB and back.
//
// Threads: pure functions over the caller's buffers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace heifconvert {

// Plane `src` (`In` samples, `srcWidth` x `srcHeight`, `srcStride` bytes) through `table` (one
// entry for every value of the source's depth) into `out` (`Out` samples, `width` x `height`,
// `outStride` bytes), each output sample the average of `sx` x `sy` (1 or 2) source samples;
// at an odd last row or column the edge sample stands for its missing neighbour.
template <typename In, typename Out>
void resamplePlane(const uint8_t* src, int srcStride, int srcWidth, int srcHeight, int sx, int sy,
                   const std::vector<Out>& table, uint8_t* out, int outStride, int width,
                   int height) {
    const unsigned max = unsigned(table.size()) - 1;
    auto rowOf = [&](int y) {
        return reinterpret_cast<const In*>(src + std::size_t(y) * std::size_t(srcStride));
    };
    for (int y = 0; y < height; ++y, out += outStride) {
        Out* o = reinterpret_cast<Out*>(out);
        const In* r0 = rowOf(std::min(y * sy, srcHeight - 1));
        const In* r1 = rowOf(std::min(y * sy + sy - 1, srcHeight - 1));
        if (sx == 1 && sy == 1) {
            for (int x = 0; x < width; ++x)
                o[x] = table[std::min<unsigned>(r0[x], max)];
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int x0 = std::min(x * sx, srcWidth - 1);
            const int x1 = std::min(x * sx + sx - 1, srcWidth - 1);
            const unsigned sum = unsigned(r0[x0]) + r0[x1] + r1[x0] + r1[x1];
            o[x] = table[std::min<unsigned>((sum + 2) / 4, max)];
        }
    }
}

} // namespace heifconvert
