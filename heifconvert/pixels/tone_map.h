// SPDX-License-Identifier: GPL-3.0-or-later
// PQ and HLG pictures brought into SDR by a tone curve with a roll-off (the BT.2390 EETF on the
// brightest channel of each pixel, so hues stay), not by clipping at SDR white; and the gain map
// that takes the SDR picture back to the HDR one, for a JPEG that stays HDR.
//
// Threads: pure functions over the caller's buffers.
#pragma once

#include "metadata/gain_map.h"
#include "picture.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace heifconvert {

// Diffuse white of an HDR picture (BT.2408): what SDR white stands for.
constexpr double kSdrWhiteNits = 203.0;

struct HdrSignal {
    bool hlg = false;         // else PQ
    double peakNits = 1000.0; // the brightest light in the picture (content light level, the
                              // mastering display's peak, or 1000)
};

// Display light in cd/m2 of a PQ code value (0..1).
double pqToNits(double code);
// The PQ code value (0..1) of a display light in cd/m2.
double nitsToPq(double nits);
// BT.2390's EETF: display light of a source that peaks at `sourcePeak` onto a display that
// peaks at `targetPeak`; the identity below the knee, a smooth roll-off above it, so that
// `sourcePeak` lands on `targetPeak` and nothing clips.
double eetf(double nits, double sourcePeak, double targetPeak);

// An 8-bit SDR picture made from an HDR one, and its gain map when asked for and the picture
// has light above SDR white.
struct SdrPicture {
    std::vector<uint8_t> rgb; // interleaved, rows packed; `picture` points into it
    Picture picture;
    std::optional<GainMap> gainMap;
};

// `hdr`: interleaved RGB without alpha, 8 to 16 bits, coded with PQ or HLG in its own
// primaries. The result is coded with the sRGB curve in the same primaries, SDR white at
// kSdrWhiteNits.
SdrPicture toneMapToSdr(const Picture& hdr, const HdrSignal& signal, bool withGainMap);

} // namespace heifconvert
