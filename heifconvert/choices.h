// SPDX-License-Identifier: GPL-3.0-or-later
// The choices of one conversion as the stages read them, made once from the caller's
// heifconvert_options at the library's boundary.
//
// Threads: plain values.
#pragma once

#include "picture.h"

#include <heifconvert/heifconvert.h>

namespace heifconvert {

enum class ResizeMode { none, longestSide, percent, megapixels };
enum class MetadataChoice { keep, noLocation, none };
enum class ColourChoice { keep, srgb };

struct SizeChoice {
    ResizeMode mode = ResizeMode::none;
    int value = 0; // pixels, percent or megapixels, by mode
};

// What the writers read.
struct EncodeChoices {
    int quality = 90; // 1..100
    bool progressive = false;
    bool lossless = false;
    int speed = -1; // the encoder's own default
    bool smallerPng = false;
};

struct ConvertChoices {
    EncodeChoices encode;
    SizeChoice size;
    MetadataChoice metadata = MetadataChoice::keep;
    ColourChoice colour = ColourChoice::keep;
    DecodeOptions decode;
};

// The caller's options as choices. Throws ConvertError (internal error) naming a version or a
// choice out of range.
ConvertChoices choicesOf(const heifconvert_options& options);

} // namespace heifconvert
