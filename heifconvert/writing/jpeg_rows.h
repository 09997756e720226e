// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a YCbCr picture as the JPEG encoder takes them: from the whole decoded picture,
// or from the bands a BandSource hands out, of which at most two are held at a time.
//
// Threads: belongs to the encoding thread.
#pragma once

#include "picture.h"
#include "reading/band_source.h"

#include <cstdint>
#include <vector>

namespace heifconvert {

class JpegRows {
public:
    // `raw`: the rows go to libjpeg as raw data, 8 bits, padded to whole blocks.
    JpegRows(Picture& whole, bool raw);
    JpegRows(BandSource& bands, bool raw);
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Makes the luma rows [y0, y1) readable, and the chroma rows under them; rows before y0 may
    // be let go. Throws what the band source throws.
    void cover(int y0, int y1);

    // Raw: row r of component c, padded to whole blocks by repeating its last sample; a row past
    // the last repeats the last.
    const uint8_t* rawRow(int c, int r) const;

    // The rows of plane c from row r on that lie in one band, as decoded.
    struct Run {
        const uint8_t* data = nullptr;
        int stride = 0;
        int rows = 0;
    };
    Run run(int c, int r) const;

private:
    struct Band {
        Picture owned;            // a band's planes
        Picture* whole = nullptr; // or the whole picture's
        const Picture& picture() const { return whole ? *whole : owned; }
        int top[3] = {}; // its first row in each plane
        std::vector<uint8_t> storage[3];
        const uint8_t* raw[3] = {};
        int rawStride[3] = {};
    };
    void add(Band band);
    const Band& holding(int c, int r) const;

    BandSource* source_ = nullptr;
    bool raw_ = false;
    int height_[3] = {}; // of each plane of the picture
    int shiftY_ = 0;
    int bottom_ = 0; // luma rows taken from the source so far
    std::vector<Band> bands_;
};

} // namespace heifconvert
