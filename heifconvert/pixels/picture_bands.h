// SPDX-License-Identifier: GPL-3.0-or-later
// A picture decoded whole, handed out in bands of rows that look into it (no copy), so that the
// scaler (scaled_bands.h) can make its smaller picture band by band as the writer takes it,
// rather than whole beside the source.
//
// Threads: a PictureBands belongs to the thread that takes its bands.
#pragma once

#include "reading/band_source.h"

namespace heifconvert {

class PictureBands : public BandSource {
public:
    // `picture` must outlive this, unchanged.
    explicit PictureBands(const Picture& picture);

    const Picture& shape() const override { return shape_; }
    // Bands of kRows rows (the last may have fewer) whose planes point into the picture's.
    bool next(Picture& band) override;

    static constexpr int kRows = 64; // even, for 4:2:0 chroma

private:
    const Picture& whole_;
    Picture shape_;
    int top_ = 0;
};

} // namespace heifconvert
