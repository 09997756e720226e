// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/icc_from_nclx.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace heifconvert {

namespace {

struct Chromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

constexpr double kD65x = 0.3127, kD65y = 0.3290;

// H.273 colour primaries; unknown code points fall back to BT.709.
Chromaticities chromaticities(int code) {
    switch (code) {
    case 4: // BT.470 System M
        return {0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316};
    case 5: // BT.601 625
        return {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, kD65x, kD65y};
    case 6: // BT.601 525
    case 7: // SMPTE 240
        return {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y};
    case 8: // generic film
        return {0.681, 0.319, 0.243, 0.692, 0.145, 0.049, 0.310, 0.316};
    case 9: // BT.2020 / BT.2100
        return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y};
    case 10: // SMPTE ST 428 (XYZ)
        return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 / 3, 1.0 / 3};
    case 11: // DCI-P3
        return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
    case 12: // Display P3
        return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y};
    case 22: // EBU Tech 3213
        return {0.630, 0.340, 0.295, 0.605, 0.155, 0.077, kD65x, kD65y};
    default: // 1: BT.709 / sRGB
        return {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y};
    }
}

bool isBt709Curve(int transfer) {
    return transfer == 1 || transfer == 6 || transfer == 14 || transfer == 15;
}

// Display light (0..1, where 1 is diffuse white) for a coded value of a PQ or HLG signal.
double hdrToDisplay(int transfer, double v) {
    if (transfer == 16) { // SMPTE ST 2084; diffuse white at 203 cd/m2 as BT.2408 advises
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                     c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(v, 1 / m2);
        const double nits = 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
        return std::min(nits / 203.0, 1.0);
    }
    // ARIB STD-B67 (HLG), inverse OETF with the nominal system gamma 1.2
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
    return std::min(std::pow(scene, 1.2) / 0.75, 1.0);
}

using ToneCurve = std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)>;

ToneCurve toneCurve(int transfer) {
    auto wrap = [](cmsToneCurve* c) { return ToneCurve(c, cmsFreeToneCurve); };
    // Type 4: Y = (aX + b)^g for X >= d, Y = cX below.
    if (transfer == 16 || transfer == 18) {
        std::vector<cmsFloat32Number> table(4096);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = cmsFloat32Number(hdrToDisplay(transfer, double(i) / (table.size() - 1)));
        return wrap(
            cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(table.size()), table.data()));
    }
    if (transfer == 4)
        return wrap(cmsBuildGamma(nullptr, 2.2));
    if (transfer == 5)
        return wrap(cmsBuildGamma(nullptr, 2.8));
    if (transfer == 8)
        return wrap(cmsBuildGamma(nullptr, 1.0));
    if (transfer == 7) {
        const cmsFloat64Number p[5] = {1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913};
        return wrap(cmsBuildParametricToneCurve(nullptr, 4, p));
    }
    // sRGB; also for the BT.709 camera curve, which displays show with the sRGB response.
    const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return wrap(cmsBuildParametricToneCurve(nullptr, 4, p));
}

} // namespace

bool looksLikeSrgb(const NclxColour& nclx) {
    const bool primariesOk = nclx.primaries == 1 || nclx.primaries == 2;
    const bool transferOk =
        nclx.transfer == 13 || nclx.transfer == 2 || isBt709Curve(nclx.transfer);
    return primariesOk && transferOk;
}

// The header's creation date (year, month, day, hours, minutes, seconds, each 16 bits
// big-endian): 2026-01-01 00:00:00 in every profile made here.
constexpr std::size_t kIccDateAt = 24;
constexpr uint8_t kIccDate[12] = {0x07, 0xea, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
constexpr std::size_t kIccDateEnd = kIccDateAt + sizeof kIccDate;

std::vector<uint8_t> iccFromNclx(const NclxColour& nclx, bool grey) {
    const Chromaticities c = chromaticities(nclx.primaries);
    ToneCurve curve = toneCurve(nclx.transfer);
    if (!curve)
        return {};
    const cmsCIExyY white = {c.wx, c.wy, 1.0};
    cmsHPROFILE profile = nullptr;
    if (grey) {
        profile = cmsCreateGrayProfile(&white, curve.get());
    } else {
        const cmsCIExyYTRIPLE primaries = {{c.rx, c.ry, 1.0}, {c.gx, c.gy, 1.0}, {c.bx, c.by, 1.0}};
        cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    if (!profile)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "nclx %d/%d/%d", nclx.primaries, nclx.transfer, nclx.matrix);
    if (cmsMLU* desc = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetASCII(desc, "en", "US", text);
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, desc);
        cmsMLUfree(desc);
    }
    std::vector<uint8_t> data;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        data.resize(size);
        if (!cmsSaveProfileToMem(profile, data.data(), &size))
            data.clear();
    }
    cmsCloseProfile(profile);
    if (data.size() >= kIccDateEnd) {
        // lcms stamps the profile with the time it was made: the same picture converted twice
        // would differ in these bytes. The profile follows from the four numbers alone.
        std::copy(std::begin(kIccDate), std::end(kIccDate), data.begin() + kIccDateAt);
    }
    return data;
}

uint32_t iccColourSpace(const std::vector<uint8_t>& icc) {
    if (icc.size() < 20)
        return 0;
    return uint32_t(icc[16]) << 24 | uint32_t(icc[17]) << 16 | uint32_t(icc[18]) << 8 | icc[19];
}

} // namespace heifconvert
