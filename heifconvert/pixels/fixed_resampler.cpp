// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/fixed_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace heifconvert {

namespace {

// Weights are scaled so that 1.0 is 16384. A flat area of 200 comes out of the first pass as 200 *
// 16384 >> 8 = 12800, which is 200 * 64, and out of the second as 12800 * 16384 >> 20 = 200.
constexpr int kWeightBits = 14;
// White is 255 * 64 = 16320 between the passes, so int16_t leaves room for overshoot up to nearly
// twice white, and below zero. More bits here would take that room away.
constexpr int kMidBits = 6; // fraction bits between the passes
constexpr int kDownShift = kWeightBits - kMidBits;
// The second pass multiplies values with 6 fraction bits by weights with 14, so all 20 have to go.
constexpr int kAcrossShift = kWeightBits + kMidBits;

// The weights of output i as doubles over source samples [first, first + w.size()).
void composedWeights(const ResampleAxis& axis, std::size_t i, int& first, std::vector<double>& w) {
    const FilterTaps& l = axis.lanczos;
    const int lf = l.first[i], lc = l.count[i];
    const float* lw = &l.weights[std::size_t(l.offset[i])];
    // Without a stretch the kernel's taps index source samples directly, so its row of the table
    // is the answer as it stands.
    if (axis.step <= 1) {
        first = lf;
        w.assign(lw, lw + lc);
        return;
    }
    const FilterTaps& t = axis.tents;
    // Here the kernel's taps index tents, and each tent has its own run of source samples. The
    // span goes from the start of the first tent to the end of the last, which relies on starts
    // and ends not falling as the tent index rises.
    const std::size_t lastTent = std::size_t(lf + lc - 1);
    first = t.first[std::size_t(lf)];
    const int end = t.first[lastTent] + t.count[lastTent];
    w.assign(std::size_t(end - first), 0.0);
    for (int k = 0; k < lc; ++k) {
        const std::size_t tent = std::size_t(lf + k);
        const float* tw = &t.weights[std::size_t(t.offset[tent])];
        // Neighbouring tents overlap, so their shares add up: kernel weights 0.5 and 0.5 on tents
        // {0.5, 0.5} starting at samples 0 and 1 give 0.25, 0.5, 0.25.
        for (int j = 0; j < t.count[tent]; ++j)
            w[std::size_t(t.first[tent] + j - first)] += double(lw[k]) * tw[j];
    }
}

} // namespace

// Composes each output's weights, rounds them, trims the zeros at both ends and appends the rest,
// padded, to one shared table. `source` does not shape the weights; it serves to measure how far
// padded runs read past the input.
FixedTaps fixedTaps(const ResampleAxis& axis, int source) {
    FixedTaps taps;
    const std::size_t n = axis.lanczos.first.size();
    taps.first.resize(n);
    taps.count.resize(n);
    taps.padded.resize(n);
    taps.offset.resize(n);
    std::vector<double> w;
    std::vector<int> q;
    for (std::size_t i = 0; i < n; ++i) {
        int first = 0;
        composedWeights(axis, i, first, w);
        // Rounded to 14 bits; what the rounding loses or adds goes to the largest weight, so
        // that a flat area stays exactly flat.
        q.resize(w.size());
        int total = 0;
        std::size_t largest = 0;
        for (std::size_t t = 0; t < w.size(); ++t) {
            // Three weights of 1/3 round to 5461 each, 16383 in all; the missing 1 goes to the
            // first of them, since a tie keeps the earlier index, and it becomes 5462.
            q[t] = int(std::lround(w[t] * (1 << kWeightBits)));
            total += q[t];
            if (std::abs(w[t]) > std::abs(w[largest]))
                largest = t;
        }
        q[largest] += (1 << kWeightBits) - total;
        // zero weights at either end cost reads for nothing
        std::size_t lo = 0, hi = q.size();
        // At least one weight stays, so a count is never 0. Moving `lo` also moves the first
        // input, which is why it is added to `first` below.
        while (hi - lo > 1 && q[lo] == 0)
            ++lo;
        while (hi - lo > 1 && q[hi - 1] == 0)
            --hi;
        // A count of 8 stays 8, and a count of 9 becomes 16.
        const int count = int(hi - lo), padded = (count + 7) / 8 * 8;
        taps.first[i] = first + int(lo);
        taps.count[i] = count;
        taps.padded[i] = padded;
        taps.offset[i] = int(taps.weights.size());
        // The cast needs weights below 2.0, that is under 32768 at this scale.
        for (std::size_t t = lo; t < hi; ++t)
            taps.weights.push_back(int16_t(q[t]));
        // The zeros belong to this output alone, so an eight-wide load of weights neither leaves
        // the table nor picks up the next output's weights.
        taps.weights.resize(taps.weights.size() + std::size_t(padded - count), 0);
        taps.widest = std::max(taps.widest, count);
        // With 100 inputs, a run of 8 from input 95 ends at 103 and reaches 3 past the end. The
        // row given to filterAcross must have that many readable pixels more.
        taps.reachPastEnd = std::max(taps.reachPastEnd, taps.first[i] + padded - source);
    }
    return taps;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The macro also guards the call and the constructor's question to the processor. The target
// attribute enables AVX2 for this one function, so the rest of the build keeps its baseline.
#define HEIFCONVERT_AVX2 1
// filterDown on 32 samples at a time, for processors that have AVX2 (not all that run x86-64
// builds do: the caller asks the processor first). Returns how many samples it filtered.
__attribute__((target("avx2"))) std::size_t filterDownAvx2(const uint8_t* const* rows,
                                                           const int16_t* w, int count,
                                                           int16_t* out, std::size_t n) {
    // Half of the divisor, 128, starts each sum so that the shift rounds to nearest instead of
    // down.
    const __m256i half = _mm256_set1_epi32(1 << (kDownShift - 1));
    std::size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i a0 = half, a1 = half, a2 = half, a3 = half;
        for (int t = 0; t < count; t += 2) {
            const bool pair = t + 1 < count;
            // Two weights share one 32-bit lane, w[t] in the low half. The uint16_t cast matters
            // for negative weights: -1 followed by 2 must give 0x0002FFFF, while a sign-extended
            // -1 would fill the upper half too.
            const __m256i c =
                _mm256_set1_epi32(int32_t(uint16_t(w[t])) | (pair ? int32_t(w[t + 1]) << 16 : 0));
            const uint8_t* p = rows[t] + x;
            const __m256i p0 =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            const __m256i p1 =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
            // With an odd count the last row is paired with zeros, so rows[count] is never read.
            __m256i r0 = _mm256_setzero_si256(), r1 = _mm256_setzero_si256();
            if (pair) {
                const uint8_t* r = rows[t + 1] + x;
                r0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
                r1 =
                    _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16)));
            }
            // within each 128-bit lane, as packs_epi32 below puts them back
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(p0, r0), c));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(p0, r0), c));
            a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi16(p1, r1), c));
            a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi16(p1, r1), c));
        }
        // a0 holds pixels 0-3 and 8-11, a1 holds 4-7 and 12-15; packing lane by lane gives 0-15 in
        // order. The pack saturates to int16_t, like the clamp in the scalar loop.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_packs_epi32(_mm256_srai_epi32(a0, kDownShift),
                                               _mm256_srai_epi32(a1, kDownShift)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16),
                            _mm256_packs_epi32(_mm256_srai_epi32(a2, kDownShift),
                                               _mm256_srai_epi32(a3, kDownShift)));
    }
    return x;
}
#endif

// out[x] = sum over t of w[t] * rows[t][x], six fraction bits kept, for x in [0, n).
void filterDown(const uint8_t* const* rows, const int16_t* w, int count, int16_t* out,
                std::size_t n, bool avx2) {
    // Up to three loops share `x`, each going on where the one before stopped: 120 samples are 96
    // by AVX2, 16 by SSE2 and 8 one by one. They round and saturate alike, so the result does not
    // depend on the processor; a change to one must be made to all.
    std::size_t x = 0;
#ifdef HEIFCONVERT_AVX2
    if (avx2)
        x = filterDownAvx2(rows, w, count, out, n);
#else
    (void)avx2;
#endif
    const int32_t round = 1 << (kDownShift - 1);
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(round);
    for (; x + 16 <= n; x += 16) {
        __m128i a0 = half, a1 = half, a2 = half, a3 = half;
        for (int t = 0; t < count; t += 2) {
            // two rows at a time: pairs (row t, row t+1) of each pixel times their weights
            const bool pair = t + 1 < count;
            const __m128i c =
                _mm_set1_epi32(int32_t(uint16_t(w[t])) | (pair ? int32_t(w[t + 1]) << 16 : 0));
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + x));
            const __m128i r =
                pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + x)) : zero;
            const __m128i plo = _mm_unpacklo_epi8(p, zero), phi = _mm_unpackhi_epi8(p, zero);
            const __m128i rlo = _mm_unpacklo_epi8(r, zero), rhi = _mm_unpackhi_epi8(r, zero);
            // madd gives p * w[t] + r * w[t + 1] in one 32-bit sum per pixel, which is why the two
            // rows are interleaved first.
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(plo, rlo), c));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(plo, rlo), c));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(phi, rhi), c));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(phi, rhi), c));
        }
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x),
            _mm_packs_epi32(_mm_srai_epi32(a0, kDownShift), _mm_srai_epi32(a1, kDownShift)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x + 8),
            _mm_packs_epi32(_mm_srai_epi32(a2, kDownShift), _mm_srai_epi32(a3, kDownShift)));
    }
#endif
    for (; x < n; ++x) {
        int32_t s = round;
        for (int t = 0; t < count; ++t)
            s += int32_t(w[t]) * rows[t][x];
        out[x] = int16_t(std::clamp(s >> kDownShift, -32768, 32767));
    }
}

// Rounds to nearest, drops all 20 fraction bits, then clamps, since negative weights can push a
// sum below black or above white: 16400 between the passes is 256.25 and ends as 255.
uint8_t toSample(int32_t s) {
    return uint8_t(std::clamp((s + (1 << (kAcrossShift - 1))) >> kAcrossShift, 0, 255));
}

// One row filtered down, then across: `c` samples per pixel.
void filterAcross(const FixedTaps& taps, const int16_t* in, uint8_t* out, int c) {
    const std::size_t n = taps.first.size();
    std::size_t i = 0;
#ifdef __SSE2__
    if (c == 1) {
        // four outputs at a time, their sums gathered into one register
        const __m128i half = _mm_set1_epi32(1 << (kAcrossShift - 1));
        for (; i + 4 <= n; i += 4) {
            __m128i acc[4];
            // Whole padded runs are read, so `in` must be readable for reachPastEnd pixels after
            // the row. Their values don't matter, as their weights are zero.
            for (std::size_t k = 0; k < 4; ++k) {
                const int16_t* w = &taps.weights[std::size_t(taps.offset[i + k])];
                const int16_t* from = in + taps.first[i + k];
                __m128i a = _mm_setzero_si128();
                for (int t = 0; t < taps.padded[i + k]; t += 8)
                    a = _mm_add_epi32(
                        a,
                        _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + t)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t))));
                acc[k] = a;
            }
            // Each accumulator holds four partial sums of one output. The unpacks transpose them
            // while adding, so `sums` ends with one total per output, in order.
            const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(acc[0], acc[1]),
                                              _mm_unpackhi_epi32(acc[0], acc[1]));
            const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(acc[2], acc[3]),
                                              _mm_unpackhi_epi32(acc[2], acc[3]));
            __m128i sums =
                _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
            // The same rounding as toSample; the two saturating packs that follow do its clamp to
            // 0..255.
            sums = _mm_srai_epi32(_mm_add_epi32(sums, half), kAcrossShift);
            const __m128i words = _mm_packs_epi32(sums, sums);
            const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(out + i, &four, 4);
        }
    }
#endif
    // Takes the last outputs that don't fill a group of four, and the whole row when pixels have
    // several samples.
    for (; i < n; ++i) {
        const int16_t* w = &taps.weights[std::size_t(taps.offset[i])];
        const int16_t* from = in + std::size_t(taps.first[i]) * std::size_t(c);
        if (c == 1) {
#ifdef __SSE2__
            __m128i acc = _mm_setzero_si128();
            for (int t = 0; t < taps.padded[i]; t += 8)
                acc = _mm_add_epi32(
                    acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + t)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t))));
            // Adds the upper half to the lower, then the neighbour, which leaves the full total in
            // the lowest lane.
            acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
            acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
            out[i] = toSample(_mm_cvtsi128_si32(acc));
#else
            int32_t s = 0;
            for (int t = 0; t < taps.count[i]; ++t)
                s += int32_t(w[t]) * from[t];
            out[i] = toSample(s);
#endif
            continue;
        }
        // Room for four samples per pixel, so `c` must not exceed 4.
        int32_t s[4] = {};
        for (int t = 0; t < taps.count[i]; ++t)
            for (int ch = 0; ch < c; ++ch)
                s[ch] += int32_t(w[t]) * from[t * c + ch];
        for (int ch = 0; ch < c; ++ch)
            out[i * std::size_t(c) + std::size_t(ch)] = toSample(s[ch]);
    }
}

} // namespace

// The members are initialised in the order the class declares them: the taps must come before the
// ring, `mid_` and `rows_`, whose sizes are taken from them.
FixedResampler::FixedResampler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                               int channels)
    : sourceHeight_(sourceHeight), channels_(channels),
      across_(fixedTaps(resampleAxis(sourceWidth, targetWidth), sourceWidth)),
      down_(fixedTaps(resampleAxis(sourceHeight, targetHeight), sourceHeight)),
      rowSamples_(std::size_t(sourceWidth) * std::size_t(channels)),
      ringStride_((rowSamples_ + 15) / 16 * 16), ring_(std::size_t(down_.widest) * ringStride_),
      // the padded runs across read up to reachPastEnd pixels past the row: zeros there
      mid_(rowSamples_ +
           std::size_t(std::max(0, across_.reachPastEnd) + 8) * std::size_t(channels)),
      out_(std::size_t(targetWidth) * std::size_t(channels)), rows_(std::size_t(down_.widest)) {
#ifdef HEIFCONVERT_AVX2
    // Asked once here and not for each row; on other targets the flag stays false.
    avx2_ = __builtin_cpu_supports("avx2");
#endif
}

void FixedResampler::push(const uint8_t* row, const RowSink& sink) {
    // Rows beyond the source height are ignored.
    if (taken_ >= sourceHeight_)
        return;
    const int k = taken_++;
    const std::size_t ringRows = std::size_t(down_.widest);
    // Row k overwrites row k - widest. No waiting output needs that one any more, because an
    // output is made as soon as its last row arrives and spans at most `widest` rows.
    std::memcpy(&ring_[std::size_t(k) % ringRows * ringStride_], row, rowSamples_);
    // One source row can complete several outputs when enlarging, and none when shrinking.
    while (emitted_ < int(down_.first.size())) {
        const std::size_t i = std::size_t(emitted_);
        const int first = down_.first[i], count = down_.count[i];
        // An output from row 4 with 6 weights waits for row 9. Later outputs are not tried, which
        // keeps the order top to bottom.
        if (first + count - 1 > k)
            break;
        // The run may wrap round the ring, so the pointers are put in weight order: with 6 slots,
        // rows 4 to 9 lie in slots 4, 5, 0, 1, 2, 3.
        for (int t = 0; t < count; ++t)
            rows_[std::size_t(t)] = &ring_[std::size_t(first + t) % ringRows * ringStride_];
        // Writes exactly rowSamples_ values, so the zeros behind them in `mid_` stay zeros for the
        // padded reads.
        filterDown(rows_.data(), &down_.weights[std::size_t(down_.offset[i])], count, mid_.data(),
                   rowSamples_, avx2_);
        filterAcross(across_, mid_.data(), out_.data(), channels_);
        ++emitted_;
        // `out_` is overwritten by the next output row, so the sink must use or copy the samples
        // before it returns.
        sink(out_.data());
    }
}

} // namespace heifconvert
