// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/picture_bands.h"

#include <algorithm>

namespace heifconvert {

// Cuts a whole picture into successive bands by pointer arithmetic: next() resets the band to the
// picture's shape, aims its planes at the rows from top_ down and moves top_ on, so a caller loops
// until it returns false.
PictureBands::PictureBands(const Picture& picture) : whole_(picture), shape_(shapeOf(picture)) {}

bool PictureBands::next(Picture& band) {
    if (top_ >= whole_.height)
        return false;
    const int rows = std::min(kRows, whole_.height - top_);
    band = shapeOf(whole_);
    band.height = rows;
    for (int s = 0; s < 4; ++s) {
        if (!whole_.plane[s])
            continue;
        // 4:2:0 chroma: the rows under these luma rows (top_ is even)
        const bool half =
            whole_.layout == Picture::Layout::ycbcr && s > 0 && whole_.subsampling == 420;
        const int first = half ? top_ / 2 : top_;
        // Rounded up for an odd height: of 101 rows, the last band covers luma rows 64 to 100 and
        // chroma rows 32 to 50.
        const int end = std::min(half ? (top_ + rows + 1) / 2 : top_ + rows, whole_.planeHeight[s]);
        band.plane[s] = whole_.plane[s] + std::size_t(first) * std::size_t(whole_.stride[s]);
        band.stride[s] = whole_.stride[s];
        band.planeWidth[s] = whole_.planeWidth[s];
        band.planeHeight[s] = std::max(0, end - first);
    }
    top_ += rows;
    return true;
}

} // namespace heifconvert
