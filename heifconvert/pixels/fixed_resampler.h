// SPDX-License-Identifier: GPL-3.0-or-later
// The resampler's filter (resampler.h) on 8-bit samples in fixed point: what almost every
// photo takes (8-bit YCbCr planes), at several times the speed of the float form. Along each
// axis the tents and the stretched Lanczos-3 kernel are composed into one table of 14-bit
// weights per output sample; the rows are filtered down first (a weighted sum of whole source
// rows, which vectorises plainly), then across the fewer rows that leave, so each source row
// is read once and only output rows are filtered across. Between the passes samples keep six
// bits below the integer, so the result is within one level of the float form's.
//
// Threads: a FixedResampler belongs to the thread that pushes its rows.
#pragma once

#include "pixels/resampler.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace heifconvert {

// Output i takes `weights[offset[i] .. offset[i] + count[i])` of the inputs from `first[i]` on;
// the weights of each output sum to exactly 1 << 14. `padded[i]` is count[i] rounded up to a
// multiple of 8, the extra weights zero, so the filter may read eight at a time.
struct FixedTaps {
    std::vector<int> first, count, padded, offset;
    std::vector<int16_t> weights;
    int widest = 0;       // the largest count
    int reachPastEnd = 0; // how far past the last input a padded run may read
};

// The whole of `axis` (tents, then the kernel) as one table.
FixedTaps fixedTaps(const ResampleAxis& axis, int source);

class FixedResampler {
public:
    // Rows of `channels` 8-bit samples per pixel, interleaved.
    FixedResampler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                   int channels);

    using RowSink = std::function<void(const uint8_t* row)>;
    // Takes the next source row (sourceWidth * channels samples) and hands `sink` every output
    // row it completes, top to bottom; the last source row completes the rest.
    void push(const uint8_t* row, const RowSink& sink);

    int sourceRowsTaken() const { return taken_; }

private:
    int sourceHeight_, channels_;
    FixedTaps across_, down_;
    std::size_t rowSamples_;           // sourceWidth * channels
    std::size_t ringStride_;           // bytes per row in the ring, padded for wide loads
    std::vector<uint8_t> ring_;        // the last `down_.widest` source rows
    std::vector<int16_t> mid_;         // one row filtered down, six fraction bits, zero-padded
    std::vector<uint8_t> out_;         // one output row
    std::vector<const uint8_t*> rows_; // the ring rows one output row takes
    int taken_ = 0, emitted_ = 0;
    bool avx2_ = false; // the processor has AVX2
};

} // namespace heifconvert
