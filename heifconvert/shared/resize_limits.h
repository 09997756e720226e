// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers a size choice may take, for each heifconvert_resize: what lumaport-convert's
// --resize accepts and what the program's settings keep, so that a size the one takes the
// other takes too.
//
// Threads: constant data.
#pragma once

#include <heifconvert/heifconvert.h>

namespace heifconvert {

struct ResizeLimits {
    int min;
    int max;
};

// Pixels of the longest side, percent of each side, or megapixels. The library itself takes any
// positive number and never enlarges, so the upper ends only keep typing mistakes out.
inline constexpr ResizeLimits kLongestSideLimits{1, 1000000};
inline constexpr ResizeLimits kPercentLimits{1, 100};
inline constexpr ResizeLimits kMegapixelLimits{1, 10000};

} // namespace heifconvert
