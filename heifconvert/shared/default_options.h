// SPDX-License-Identifier: GPL-3.0-or-later
// The defaults of heifconvert_options, for the library's heifconvert_options_init and for our
// programs, which fill options before (or without) loading the library.
//
// Threads: constant data.
#pragma once

#include <heifconvert/heifconvert.h>

namespace heifconvert {

// The choices of convertimage with quality 90 and no flags: the bytes it always wrote.
inline heifconvert_options defaultOptions() {
    heifconvert_options options{};
    options.version = HEIFCONVERT_OPTIONS_VERSION;
    options.quality = 90;
    options.flags = 0;
    options.resize = HEIFCONVERT_RESIZE_NONE;
    options.resize_value = 0;
    options.metadata = HEIFCONVERT_METADATA_KEEP;
    options.colour = HEIFCONVERT_COLOUR_KEEP;
    options.jpeg_progressive = 0;
    options.webp_lossless = 0;
    options.avif_speed = -1;
    options.png_compression = HEIFCONVERT_PNG_FAST;
    return options;
}

} // namespace heifconvert
