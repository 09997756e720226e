// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/tone_map.h"

#include <algorithm>
#include <cmath>

namespace heifconvert {

namespace {

constexpr double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 4096 * 128, kC1 = 3424.0 / 4096,
                 kC2 = 2413.0 / 4096 * 32, kC3 = 2392.0 / 4096 * 32;
// The gain map's size, a fraction of the picture's width and height: each sample is a block's
// mean gain, which dims highlights smaller than a block. Measured on the HLG fixture, the PQ
// Chimera and Cosmos pictures (quality 90; light above SDR white rebuilt from the JPEG): at a
// quarter, 0.17/0.08/0.09 stops off, Cosmos' 40.5x peak rebuilt as 16.6x, maps 0.9/15/4.5 KB;
// at a half, 0.09/0.06/0.05 stops, 22.6x, 1.0/55/13 KB (files 6-13% larger); at full size,
// 0.06/0.04/0.02 stops, 40.5x, 1.5/187/35 KB (24-56% larger). A half halves the error for a
// tenth more bytes.
constexpr int kMapScale = 2;
constexpr int kOetfSteps = 16384;

// HLG's inverse OETF: scene light (0..1) of a code value.
double hlgToScene(double v) {
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
}

double srgbOetf(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

} // namespace

double pqToNits(double code) {
    const double p = std::pow(std::clamp(code, 0.0, 1.0), 1 / kM2);
    return 10000 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1 / kM1);
}

double nitsToPq(double nits) {
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

double eetf(double nits, double sourcePeak, double targetPeak) {
    if (sourcePeak <= targetPeak)
        return std::min(nits, targetPeak);
    // In the PQ domain, normalised to the source's range (black at 0).
    const double top = nitsToPq(sourcePeak);
    const double e1 = std::min(nitsToPq(nits) / top, 1.0);
    const double maxLum = nitsToPq(targetPeak) / top;
    const double ks = 1.5 * maxLum - 0.5;
    double e2 = e1;
    if (e1 > ks) {
        const double t = (e1 - ks) / (1 - ks), t2 = t * t, t3 = t2 * t;
        e2 =
            (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1 - ks) + (-2 * t3 + 3 * t2) * maxLum;
    }
    return std::min(pqToNits(e2 * top), targetPeak);
}

SdrPicture toneMapToSdr(const Picture& hdr, const HdrSignal& signal, bool withGainMap) {
    const int w = hdr.width, h = hdr.height, bits = hdr.bits;
    const int codes = 1 << bits;
    const double maxCode = codes - 1;
    // A picture brighter than its metadata says would clip at the stated peak: the curve ends
    // at the brightest light it really holds.
    int brightestCode = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = hdr.plane[0] + std::size_t(y) * std::size_t(hdr.stride[0]);
        const auto* deep = reinterpret_cast<const uint16_t*>(row);
        for (int k = 0; k < 3 * w; ++k)
            brightestCode = std::max<int>(brightestCode, bits > 8 ? deep[k] : row[k]);
    }
    brightestCode = std::min(brightestCode, codes - 1);
    const double coded = signal.hlg ? 1000.0 * std::pow(hlgToScene(brightestCode / maxCode), 1.2)
                                    : pqToNits(brightestCode / maxCode);
    const double peak = std::max({signal.peakNits, coded, kSdrWhiteNits});

    // Display light of each code value; for HLG the scene light, which the OOTF turns into
    // display light with the pixel's own luminance.
    std::vector<float> light(static_cast<std::size_t>(codes));
    for (int c = 0; c < codes; ++c)
        light[std::size_t(c)] = float(signal.hlg ? hlgToScene(c / maxCode) : pqToNits(c / maxCode));
    // PQ: the tone curve's factor for the brightest channel, by its code value.
    std::vector<float> pqFactor, pqGain;
    if (!signal.hlg) {
        pqFactor.resize(std::size_t(codes));
        pqGain.resize(std::size_t(codes));
        for (int c = 0; c < codes; ++c) {
            const double in = light[std::size_t(c)];
            const double f = in > 0 ? eetf(in, peak, kSdrWhiteNits) / in : 1.0;
            pqFactor[std::size_t(c)] = float(f);
            pqGain[std::size_t(c)] = float(-std::log2(f));
        }
    }
    std::vector<uint8_t> oetf(kOetfSteps + 1);
    for (int i = 0; i <= kOetfSteps; ++i)
        oetf[std::size_t(i)] = uint8_t(std::lround(255 * srgbOetf(double(i) / kOetfSteps)));

    SdrPicture out;
    out.rgb.resize(std::size_t(w) * std::size_t(h) * 3);
    const int mapW = (w + kMapScale - 1) / kMapScale, mapH = (h + kMapScale - 1) / kMapScale;
    std::vector<float> gainSum; // log2 of HDR over SDR light, summed per map sample
    if (withGainMap)
        gainSum.assign(std::size_t(mapW) * std::size_t(mapH), 0.0f);
    const double toSdr = 1.0 / kSdrWhiteNits;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = hdr.plane[0] + std::size_t(y) * std::size_t(hdr.stride[0]);
        const auto* deep = reinterpret_cast<const uint16_t*>(row);
        uint8_t* dst = out.rgb.data() + std::size_t(y) * std::size_t(w) * 3;
        float* gainRow =
            withGainMap ? &gainSum[std::size_t(y / kMapScale) * std::size_t(mapW)] : nullptr;
        for (int x = 0; x < w; ++x) {
            int code[3];
            for (int c = 0; c < 3; ++c)
                code[c] = std::min<int>(bits > 8 ? deep[3 * x + c] : row[3 * x + c], codes - 1);
            double rgb[3];
            double factor;
            float gain;
            if (!signal.hlg) {
                const int brightest = std::max({code[0], code[1], code[2]});
                for (int c = 0; c < 3; ++c)
                    rgb[c] = light[std::size_t(code[c])];
                factor = pqFactor[std::size_t(brightest)];
                gain = pqGain[std::size_t(brightest)];
            } else {
                // BT.2100's OOTF for a 1000 cd/m2 display: system gamma 1.2.
                const double r = light[std::size_t(code[0])], g = light[std::size_t(code[1])],
                             b = light[std::size_t(code[2])];
                const double ys = 0.2627 * r + 0.6780 * g + 0.0593 * b;
                const double ootf = ys > 0 ? 1000.0 * std::pow(ys, 0.2) : 0.0;
                rgb[0] = r * ootf, rgb[1] = g * ootf, rgb[2] = b * ootf;
                const double brightest = std::max({rgb[0], rgb[1], rgb[2]});
                factor = brightest > 0 ? eetf(brightest, peak, kSdrWhiteNits) / brightest : 1.0;
                gain = float(-std::log2(factor));
            }
            for (int c = 0; c < 3; ++c) {
                const double sdr = std::clamp(rgb[c] * factor * toSdr, 0.0, 1.0);
                dst[3 * x + c] = oetf[std::size_t(sdr * kOetfSteps + 0.5)];
            }
            if (gainRow)
                gainRow[x / kMapScale] += gain;
        }
    }
    out.picture.layout = Picture::Layout::interleaved;
    out.picture.width = w;
    out.picture.height = h;
    out.picture.bits = 8;
    out.picture.subsampling = hdr.subsampling;
    out.picture.plane[0] = out.rgb.data();
    out.picture.stride[0] = w * 3;
    out.picture.planeWidth[0] = w;
    out.picture.planeHeight[0] = h;
    if (!withGainMap)
        return out;

    // The mean gain of each block, coded over 0 .. the largest.
    float largest = 0;
    for (int my = 0; my < mapH; ++my)
        for (int mx = 0; mx < mapW; ++mx) {
            const int bw = std::min(kMapScale, w - mx * kMapScale);
            const int bh = std::min(kMapScale, h - my * kMapScale);
            float& g = gainSum[std::size_t(my) * std::size_t(mapW) + std::size_t(mx)];
            g /= float(bw * bh);
            largest = std::max(largest, g);
        }
    if (largest < 0.01f) // nothing above SDR white: the SDR picture is the whole picture
        return out;
    GainMap map;
    map.layout = HdrLayout::isoGainMap;
    map.width = mapW;
    map.height = mapH;
    map.samples.resize(gainSum.size());
    for (std::size_t i = 0; i < gainSum.size(); ++i)
        map.samples[i] = uint8_t(std::lround(255 * std::clamp(gainSum[i] / largest, 0.0f, 1.0f)));
    for (int c = 0; c < 3; ++c) {
        map.metadata.gainMapMin[c] = 0;
        map.metadata.gainMapMax[c] = largest;
        map.metadata.gamma[c] = 1;
        map.metadata.offsetSdr[c] = 0;
        map.metadata.offsetHdr[c] = 0;
    }
    map.metadata.baseHeadroom = 0;
    // The display headroom at which the whole map applies is the map's own largest gain, as
    // libultrahdr writes it: a capacity above it (the content's peak, which the block means do
    // not reach) would scale every gain down on displays below that capacity.
    map.metadata.alternateHeadroom = largest;
    out.gainMap = std::move(map);
    return out;
}

} // namespace heifconvert
