// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace heifconvert {

namespace {

// Scales float rows along both axes with weights worked out once per axis. resampleAxis turns a
// source and a target length into Lanczos taps, preceded by tent taps when the factor is large. A
// row pushed into Resampler passes the vertical tents if there are any, then both horizontal
// stages, then the vertical Lanczos taps, whose finished rows go to the caller's sink. Rows must
// come from top to bottom, because RowTaps knows a row only by counting the pushes.
constexpr int kLobes = 3;

double lanczos(double x) {
    x = std::abs(x);
    // The formula below would divide zero by zero here; its limit at the centre is 1.
    if (x < 1e-9)
        return 1.0;
    if (x >= kLobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// Taps of `outputs` samples over `inputs`, output i centred at `centre(i)` (in inputs), each
// input weighed by `weight(distance)` within `reach`.
template <class Centre, class Weight>
FilterTaps tapsOf(int inputs, int outputs, double reach, Centre centre, Weight weight) {
    FilterTaps taps;
    taps.first.resize(std::size_t(outputs));
    taps.count.resize(std::size_t(outputs));
    taps.offset.resize(std::size_t(outputs));
    std::vector<double> w;
    for (int i = 0; i < outputs; ++i) {
        const double c = centre(i);
        // These bounds may lie outside the input. With factor 2 and no tents, output 0 is centred
        // at 0.5 and spans -5 to 6.
        const int lo = int(std::ceil(c - reach)), hi = int(std::floor(c + reach));
        const int first = std::clamp(lo, 0, inputs - 1), last = std::clamp(hi, 0, inputs - 1);
        w.assign(std::size_t(last - first + 1), 0.0);
        double total = 0;
        for (int j = lo; j <= hi; ++j) {
            const double v = weight(j - c);
            // Weights that fall outside the input are added to the edge sample's tap, which
            // repeats the edge without reading beyond it. In the example above, inputs -5 to 0
            // share tap 0, leaving 7 taps.
            w[std::size_t(std::clamp(j, first, last) - first)] += v;
            total += v;
        }
        taps.first[std::size_t(i)] = first;
        taps.count[std::size_t(i)] = int(w.size());
        taps.offset[std::size_t(i)] = int(taps.weights.size());
        // Dividing by the sum keeps flat areas at their value, wherever the centre falls between
        // inputs.
        for (double v : w)
            taps.weights.push_back(float(v / total));
        taps.widest = std::max(taps.widest, int(w.size()));
    }
    return taps;
}

} // namespace

ResampleAxis resampleAxis(int source, int target) {
    ResampleAxis axis;
    const double factor = double(source) / double(target);
    // Tents down to three to six times the target: what they fold back then lies where their
    // response is a thirty-sixth or less.
    axis.step = std::max(1, int(std::floor(factor / 3.0)));
    const int b = axis.step;
    int tents = source;
    if (b > 1) {
        // Rounded up so that a last partial step still has its tent. With b = 3, tent k is centred
        // on input 3k + 1 and weighs five inputs 1, 2, 3, 2, 1; the reach just short of b drops
        // inputs whose weight would be zero.
        tents = (source + b - 1) / b;
        // tent k centred where a box of b from kb would be, reaching b samples each way
        axis.tents = tapsOf(
            source, tents, b - 1e-6, [b](int k) { return k * b + (b - 1) / 2.0; },
            [b](double d) { return b - std::abs(d); });
    }
    // The stretch never goes below 1, as a kernel narrower than its input spacing could miss
    // samples.
    const double stretch = std::max(1.0, factor / b);
    // The centre is found in source samples, then turned into a tent index by undoing the tents'
    // own spacing and offset. With factor 10 and b = 3, output 0 lies at source 4.5, which is tent
    // 1.17, between the tents centred on 4 and 7.
    axis.lanczos = tapsOf(
        tents, target, kLobes * stretch - 1e-9,
        [factor, b](int i) { return ((i + 0.5) * factor - 0.5 - (b - 1) / 2.0) / b; },
        [stretch](double d) { return lanczos(d / stretch); });
    return axis;
}

// Keeps a reference to the taps, so they must outlive this object; Resampler declares its axes
// before its RowTaps for that reason. Empty taps give a ring of no rows, and push must then not be
// called.
RowTaps::RowTaps(const FilterTaps& taps, std::size_t rowFloats)
    : taps_(taps), width_(rowFloats), ring_(std::size_t(taps.widest) * rowFloats), out_(rowFloats) {
}

void RowTaps::push(const float* row, const RowSink& sink) {
    const int k = taken_++;
    const std::size_t ringRows = std::size_t(taps_.widest);
    std::copy(row, row + width_, &ring_[std::size_t(k) % ringRows * width_]);
    // One input row can complete several outputs, notably the last row, where the clamped edge
    // makes many outputs end on the same input.
    while (emitted_ < int(taps_.first.size())) {
        const std::size_t i = std::size_t(emitted_);
        const int first = taps_.first[i], count = taps_.count[i];
        // Last inputs never decrease, so no later output can be ready either. It also means an
        // output leaves as soon as its last row arrives, while the ring of `widest` rows still
        // holds its first.
        if (first + count - 1 > k)
            break;
        const float* w = &taps_.weights[std::size_t(taps_.offset[i])];
        std::fill(out_.begin(), out_.end(), 0.0f);
        for (int t = 0; t < count; ++t) {
            const float* in = &ring_[std::size_t(first + t) % ringRows * width_];
            const float wt = w[t];
            for (std::size_t x = 0; x < width_; ++x)
                out_[x] += wt * in[x];
        }
        ++emitted_;
        // The sink sees a buffer that the next output overwrites, so it must use or copy the row
        // before returning.
        sink(out_.data());
    }
}

Resampler::Resampler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                     int channels)
    : sourceHeight_(sourceHeight), targetWidth_(targetWidth), channels_(channels),
      across_(resampleAxis(sourceWidth, targetWidth)),
      down_(resampleAxis(sourceHeight, targetHeight)),
      tented_(across_.step > 1 ? across_.tents.first.size() * std::size_t(channels) : 0),
      scaled_(std::size_t(targetWidth) * std::size_t(channels)),
      downTents_(down_.tents, std::size_t(sourceWidth) * std::size_t(channels)),
      downLanczos_(down_.lanczos, std::size_t(targetWidth) * std::size_t(channels)) {}

namespace {

// One row through taps across, `c` floats per pixel.
void applyAcross(const FilterTaps& taps, const float* in, float* out, int c) {
    const int n = int(taps.first.size());
    for (int i = 0; i < n; ++i) {
        const float* w = &taps.weights[std::size_t(taps.offset[std::size_t(i)])];
        const float* from = in + std::size_t(taps.first[std::size_t(i)]) * std::size_t(c);
        const int count = taps.count[std::size_t(i)];
        if (c == 1) {
            float s = 0;
            for (int t = 0; t < count; ++t)
                s += w[t] * from[t];
            out[i] = s;
            continue;
        }
        // Room for four channels; `c` must not exceed that.
        float s[4] = {};
        for (int t = 0; t < count; ++t)
            for (int ch = 0; ch < c; ++ch)
                s[ch] += w[t] * from[t * c + ch];
        for (int ch = 0; ch < c; ++ch)
            out[i * c + ch] = s[ch];
    }
}

} // namespace

void Resampler::across(const float* row, float* out) {
    if (across_.step > 1) {
        applyAcross(across_.tents, row, tented_.data(), channels_);
        row = tented_.data();
    }
    applyAcross(across_.lanczos, row, out, channels_);
}

void Resampler::push(const float* row, const RowSink& sink) {
    if (taken_ >= sourceHeight_)
        return;
    ++taken_;
    // Runs once per tent row rather than per source row, so with a vertical step of 3 only about a
    // third of the rows are scaled across.
    auto scaledDown = [&](const float* tentRow) {
        across(tentRow, scaled_.data());
        downLanczos_.push(scaled_.data(), sink);
    };
    if (down_.step > 1)
        downTents_.push(row, scaledDown);
    else
        scaledDown(row);
}

} // namespace heifconvert
