// SPDX-License-Identifier: GPL-3.0-or-later
// Downscaling of one plane of samples, row by row as the rows come: a triangle (tent) filter
// over 2b source samples taken every b samples, down to three to six times the target, then a
// Lanczos-3 kernel stretched over the rest of the factor, along each axis. The tent keeps the
// cost of a large factor low; unlike a plain box, whose side lobes let fine detail fold back
// into broad false rings, it passes so little of what it folds that the stretched kernel then
// leaves no aliasing. Samples are floats here; the callers convert, premultiply and round
// (picture_scaler.h).
//
// Threads: a Resampler belongs to the thread that pushes its rows.
#pragma once

#include <functional>
#include <vector>

namespace heifconvert {

// Weighted sums of input samples: output i takes `weights[offset[i] .. offset[i] + count[i])`
// of the inputs from `first[i]` on; edges repeat the outermost input, and each output's weights
// sum to 1. `first` and the last input taken never decrease from one output to the next.
struct FilterTaps {
    std::vector<int> first, count, offset;
    std::vector<float> weights;
    int widest = 0; // the largest count
};

// How one axis of `source` samples becomes `target` samples (target <= source).
struct ResampleAxis {
    int step = 1;       // source samples per tent (1: no tents)
    FilterTaps tents;   // source -> tents (empty when step is 1)
    FilterTaps lanczos; // tents (or source) -> target
};

ResampleAxis resampleAxis(int source, int target);

// Rows in, the taps' weighted sums of them out, keeping only the rows they still need.
class RowTaps {
public:
    RowTaps(const FilterTaps& taps, std::size_t rowFloats);
    using RowSink = std::function<void(const float* row)>;
    // Takes the next input row and hands `sink` every output row it completes.
    void push(const float* row, const RowSink& sink);

private:
    const FilterTaps& taps_;
    std::size_t width_;
    std::vector<float> ring_; // the last `widest` input rows
    std::vector<float> out_;
    int taken_ = 0, emitted_ = 0;
};

class Resampler {
public:
    // Rows of `channels` floats per pixel; every alpha-weighted channel premultiplied already.
    Resampler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, int channels);

    using RowSink = RowTaps::RowSink;
    // Takes the next source row (sourceWidth * channels floats) and hands `sink` every output
    // row it completes, top to bottom; the last source row completes the rest.
    void push(const float* row, const RowSink& sink);

    int sourceRowsTaken() const { return taken_; }

private:
    void across(const float* row, float* out);

    int sourceHeight_, targetWidth_, channels_;
    ResampleAxis across_, down_;
    std::vector<float> tented_; // one row after the tents across
    std::vector<float> scaled_; // one row scaled across
    RowTaps downTents_, downLanczos_;
    int taken_ = 0; // source rows pushed
};

} // namespace heifconvert
