// SPDX-License-Identifier: GPL-3.0-or-later
// A picture handed to an encoder in bands of rows, top to bottom, so that the whole picture
// never needs to be in memory at once.
//
// Threads: a BandSource belongs to the thread that takes its bands.
#pragma once

#include "picture.h"

namespace heifconvert {

class BandSource {
public:
    virtual ~BandSource() = default;
    // The whole picture's size, depth and layout, with no planes.
    virtual const Picture& shape() const = 0;
    // The next rows of the picture below those handed out before, as a Picture of the whole
    // width whose height is the band's; false after the last band. Throws ConvertError,
    // BandsBroken, std::bad_alloc.
    virtual bool next(Picture& band) = 0;
};

// A band could not be made (a tile failed to decode): the picture is to be decoded whole,
// which says why.
struct BandsBroken {};

} // namespace heifconvert
