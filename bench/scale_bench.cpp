// SPDX-License-Identifier: GPL-3.0-or-later
// The scaler alone, side by side: the float resampler against the fixed-point one on the planes
// of a 12-megapixel 4:2:0 photo (4032x3024) made 2048 pixels wide, and on the luma of a
// 200-megapixel one (16320x12240, tents every two samples). Prints the median of --repeat
// runs (default 5) of each, in milliseconds, and the largest difference between their samples.
//
// Usage: scale_bench [--repeat N]
#include "pixels/fixed_resampler.h"
#include "pixels/resampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace heifconvert;

namespace {

// One plane to scale: w and h are the source size in samples, tw and th the target size.
struct Plane {
    int w, h, tw, th;
};

// Makes a repeatable test plane: broad waves, a checkerboard of 37x53 tiles for hard edges, and a
// fine ripple. At x = 0, y = 0 both sine terms are 0 and the tile is dark, so the sample is 100 -
// 40 = 60.
std::vector<uint8_t> photoLike(int w, int h) {
    std::vector<uint8_t> p(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = 100 + 60 * std::sin(x * 0.013) * std::cos(y * 0.021) +
                             ((x / 37 + y / 53) % 2 ? 40 : -40) + 25 * std::sin(x * 0.9 + y * 0.7);
            // The sum can range from -25 to 225, so it is clamped before the cast; a negative
            // value would otherwise wrap to a bright sample.
            p[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    return p;
}

// steady_clock is not moved by changes to the system time, so an interval cannot come out
// negative.
double millisSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Sorts a copy and takes the middle, the upper one for an even count. v must not be empty, which
// the lower limit on repeat ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    // Text that is not a number reads as 0 and is raised to 1. Any other argument layout leaves
    // the default of 5.
    if (argc == 3 && std::strcmp(argv[1], "--repeat") == 0)
        repeat = std::max(1, std::atoi(argv[2]));
    // In the 4:2:0 case both chroma planes are halved in each direction, at the source (4032 to
    // 2016) and at the target (2048 to 1024).
    const std::vector<std::pair<const char*, std::vector<Plane>>> cases = {
        {"12 MP 4:2:0 to 2048x1536",
         {{4032, 3024, 2048, 1536}, {2016, 1512, 1024, 768}, {2016, 1512, 1024, 768}}},
        {"200 MP luma to 2048x1536", {{16320, 12240, 2048, 1536}}},
    };
    for (const auto& [name, planes] : cases) {
        std::vector<std::vector<uint8_t>> sources;
        // The sources are built once, outside the timed parts, and both scalers read the same
        // samples in every run.
        for (const Plane& p : planes)
            sources.push_back(photoLike(p.w, p.h));
        std::vector<double> floatMs, fixedMs;
        int worst = 0;
        for (int r = 0; r < repeat; ++r) {
            // The outputs start empty in each run, so growing them falls inside the timed part for
            // both scalers alike.
            std::vector<std::vector<uint8_t>> viaFloat(planes.size()), viaFixed(planes.size());
            auto t = std::chrono::steady_clock::now();
            // The float time includes setting up the resampler, widening the bytes to float and
            // rounding the results back, since byte planes need all of that on this route.
            for (std::size_t k = 0; k < planes.size(); ++k) {
                const Plane& p = planes[k];
                Resampler resampler(p.w, p.h, p.tw, p.th, 1);
                std::vector<float> row(std::size_t(p.w));
                for (int y = 0; y < p.h; ++y) {
                    const uint8_t* in = sources[k].data() + std::size_t(y) * std::size_t(p.w);
                    std::copy(in, in + p.w, row.begin());
                    resampler.push(row.data(), [&](const float* out) {
                        // Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes
                        // 128.1 and is stored as 128. The clamp comes before the cast, so 255.3
                        // ends as 255.
                        for (int x = 0; x < p.tw; ++x)
                            viaFloat[k].push_back(uint8_t(std::clamp(out[x] + 0.5f, 0.0f, 255.0f)));
                    });
                }
            }
            floatMs.push_back(millisSince(t));
            t = std::chrono::steady_clock::now();
            for (std::size_t k = 0; k < planes.size(); ++k) {
                const Plane& p = planes[k];
                FixedResampler resampler(p.w, p.h, p.tw, p.th, 1);
                // The fixed-point scaler takes the source bytes in place, with no row copy, and
                // its output rows are already bytes.
                for (int y = 0; y < p.h; ++y)
                    resampler.push(sources[k].data() + std::size_t(y) * std::size_t(p.w),
                                   [&](const uint8_t* out) {
                                       viaFixed[k].insert(viaFixed[k].end(), out, out + p.tw);
                                   });
            }
            fixedMs.push_back(millisSince(t));
            // Compared after both clocks have stopped. The outputs are matched sample by sample,
            // so both scalers must deliver the same number of rows. worst keeps the maximum over
            // all planes and runs of the case.
            for (std::size_t k = 0; k < planes.size(); ++k)
                for (std::size_t i = 0; i < viaFloat[k].size(); ++i)
                    worst = std::max(worst, std::abs(int(viaFloat[k][i]) - int(viaFixed[k][i])));
        }
        // The ratio is float over fixed: medians of 30 ms and 10 ms print 3.00x, and a value above
        // 1 means the fixed-point scaler is faster.
        std::printf("%-28s float %8.1f ms   fixed %8.1f ms   %5.2fx   largest difference %d\n",
                    name, median(floatMs), median(fixedMs), median(floatMs) / median(fixedMs),
                    worst);
    }
    return 0;
}
