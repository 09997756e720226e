// SPDX-License-Identifier: GPL-3.0-or-later
// ICC profiles built from an nclx colour description, for viewers that manage colour.
#pragma once

#include <cstdint>
#include <vector>

namespace heifconvert {

// The colour description of an nclx box (ITU-T H.273 code points).
struct NclxColour {
    int primaries = 2; // 2: unspecified
    int transfer = 2;
    int matrix = 2;
    bool fullRange = true;
};

// True when viewers that assume sRGB already show such pixels right: BT.709/sRGB primaries
// (or none stated) and the sRGB curve or the BT.709 camera curve that displays treat as sRGB.
bool looksLikeSrgb(const NclxColour& nclx);

// An RGB (or, for `grey`, a grey) display profile with the description's primaries, white
// point and transfer curve; empty when lcms2 cannot build one.
std::vector<uint8_t> iccFromNclx(const NclxColour& nclx, bool grey);

// The colour space signature of an ICC profile's header ('RGB ', 'GRAY', ...), 0 when too short.
uint32_t iccColourSpace(const std::vector<uint8_t>& icc);

} // namespace heifconvert
