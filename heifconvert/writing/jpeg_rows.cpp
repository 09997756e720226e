// SPDX-License-Identifier: GPL-3.0-or-later
#include "writing/jpeg_rows.h"

#include "convert_error.h"
#include "pixels/sample_rows.h"
#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <cstring>

#include <jpeglib.h>

namespace heifconvert {

namespace {

int planeHeight(const Picture& p, int c) {
    // Only 4:2:0 halves the chroma rows, rounding up so that an odd last row keeps its chroma: 5
    // rows give 3.
    return c == 0 || p.subsampling != 420 ? p.height : (p.height + 1) / 2;
}

} // namespace

JpegRows::JpegRows(Picture& whole, bool raw) : raw_(raw) {
    shiftY_ = whole.subsampling == 420 ? 1 : 0;
    for (int c = 0; c < 3; ++c)
        height_[c] = whole.planeHeight[c];
    Band band;
    band.whole = &whole;
    // add() takes bottom_ as the band's first row, so bottom_ moves to the picture's height only
    // afterwards.
    add(std::move(band));
    bottom_ = whole.height;
}

// Nothing is decoded here: the heights come from the source's shape, and cover() pulls the bands
// as rows are needed.
JpegRows::JpegRows(BandSource& bands, bool raw) : source_(&bands), raw_(raw) {
    const Picture& shape = bands.shape();
    shiftY_ = shape.subsampling == 420 ? 1 : 0;
    for (int c = 0; c < 3; ++c)
        height_[c] = planeHeight(shape, c);
}

void JpegRows::add(Band band) {
    const Picture& p = band.picture();
    for (int c = 0; c < 3; ++c) {
        band.top[c] = c == 0 ? bottom_ : bottom_ >> shiftY_;
        if (!raw_)
            continue;
        // Rows readable to a whole number of blocks, the padding repeating the edge sample.
        const int w = p.planeWidth[c], h = p.planeHeight[c];
        // The width rounds up to whole DCT blocks of 8 samples: 100 becomes 104.
        const int padded = (w + DCTSIZE - 1) / DCTSIZE * DCTSIZE;
        // An 8-bit plane whose stride has room for the padding is used in place; any other is
        // copied, deep samples being brought to 8 bits on the way.
        if (p.bits <= 8 && p.stride[c] >= padded) {
            band.raw[c] = p.plane[c];
            band.rawStride[c] = p.stride[c];
        } else {
            band.storage[c].resize(std::size_t(padded) * std::size_t(h));
            band.raw[c] = band.storage[c].data();
            band.rawStride[c] = padded;
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = p.plane[c] + std::size_t(y) * std::size_t(p.stride[c]);
                uint8_t* dst = band.storage[c].data() + std::size_t(y) * std::size_t(padded);
                if (p.bits > 8)
                    deepRowTo8(reinterpret_cast<const uint16_t*>(src), dst, w, p.bits);
                else
                    std::memcpy(dst, src, std::size_t(w));
            }
        }
        // For a plane used in place this writes into the picture's own buffer, past the samples of
        // each row but within its stride.
        for (int y = 0; y < h && padded > w; ++y) {
            uint8_t* row =
                const_cast<uint8_t*>(band.raw[c]) + std::size_t(y) * std::size_t(band.rawStride[c]);
            std::memset(row + w, row[w - 1], std::size_t(padded - w));
        }
    }
    // Deep samples rounded to 8 bits in storage of the band's own: the decoded planes are done
    // with.
    if (raw_ && !band.whole && !band.storage[0].empty() && !band.storage[1].empty() &&
        !band.storage[2].empty()) {
        // This needs all three planes copied, as a plane used in place still points into the
        // image. The sizes in band.owned stay, because cover() and holding() go on reading them.
        band.owned.image.reset();
        for (uint8_t*& plane : band.owned.plane)
            plane = nullptr;
    }
    bands_.push_back(std::move(band));
}

// Makes luma rows y0 up to, not including, y1 available, and drops bands that end at or above y0.
// Calls must therefore move down the picture: a dropped band cannot be had again.
void JpegRows::cover(int y0, int y1) {
    if (!source_)
        return;
    // The bands wholly above y0 are done with, and so are their chroma rows: bands start on
    // even rows. They go before the next band is asked for, so that it is not decoded beside
    // them.
    const auto done = [&](const Band& b) { return b.top[0] + b.picture().height <= y0; };
    bands_.erase(std::remove_if(bands_.begin(), bands_.end(), done), bands_.end());
    // The request may run past the picture's end, as a last block row does; only rows that exist
    // are waited for.
    const int need = std::min(y1, height_[0]);
    while (bottom_ < need) {
        Band band;
        if (!source_->next(band.owned))
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "the picture ended before its last row");
        // The height is read before the band is moved away, and bottom_ advances only after add()
        // has used it as the band's top.
        const int rows = band.owned.height;
        add(std::move(band));
        bottom_ += rows;
    }
}

const JpegRows::Band& JpegRows::holding(int c, int r) const {
    for (const Band& b : bands_)
        if (r >= b.top[c] && r < b.top[c] + b.picture().planeHeight[c])
            return b;
    throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "a row the encoder needs is not at hand");
}

const uint8_t* JpegRows::rawRow(int c, int r) const {
    // Rows below the plane repeat its last one, filling up the final blocks: in a plane of 1080
    // rows, row 1085 gives row 1079.
    r = std::min(r, height_[c] - 1);
    const Band& b = holding(c, r);
    return b.raw[c] + std::size_t(r - b.top[c]) * std::size_t(b.rawStride[c]);
}

JpegRows::Run JpegRows::run(int c, int r) const {
    const Band& b = holding(c, r);
    const Picture& p = b.picture();
    // The last value is how many rows can be read on from r within this band: with top 64 and 32
    // rows, r = 70 leaves 26. Unlike rawRow(), a row past the plane's end is not clamped, and
    // holding() throws.
    return {p.plane[c] + std::size_t(r - b.top[c]) * std::size_t(p.stride[c]), p.stride[c],
            b.top[c] + p.planeHeight[c] - r};
}

} // namespace heifconvert
