// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures turned into sRGB, for viewers and sites that drop or ignore colour profiles: lcms2
// maps the source's profile to sRGB, perceptually where the profile carries a table for it,
// else relative colorimetric with black-point compensation; the output then carries a compact
// sRGB profile of lcms2's own making.
//
// Threads: each call uses only its own transform.
#pragma once

#include "picture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace heifconvert {

// A transform from one RGB profile to sRGB for interleaved samples of one layout.
class SrgbConversion {
public:
    // Null when there is nothing to convert: no profile, a profile that is not RGB or cannot be
    // read, or one that lcms2 cannot map.
    static std::unique_ptr<SrgbConversion> from(const std::vector<uint8_t>& icc, int bits,
                                                bool alpha);
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    // The rows of an interleaved picture or band, in place.
    void apply(Picture& picture) const;
    // Whether the source's profile chose the perceptual mapping.
    bool perceptual() const { return perceptual_; }

private:
    SrgbConversion() = default;
    void* transform_ = nullptr; // cmsHTRANSFORM
    int bits_ = 8;
    bool alpha_ = false;
    bool perceptual_ = false;
};

// lcms2's sRGB profile, as an output carries it.
std::vector<uint8_t> srgbProfile();

} // namespace heifconvert
