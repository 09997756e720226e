// SPDX-License-Identifier: GPL-3.0-or-later
// The bands of a picture, scaled as they come: the source's bands are taken one at a time and
// the scaled rows handed on in bands of their own, so that a grid scales while it streams and
// memory follows the output's size rather than the source's.
//
// Threads: a ScaledBands belongs to the thread that takes its bands.
#pragma once

#include "pixels/picture_scaler.h"
#include "reading/band_source.h"

#include <memory>

namespace heifconvert {

class ScaledBands : public BandSource {
public:
    ScaledBands(std::unique_ptr<BandSource> source, PictureSize target);

    const Picture& shape() const override { return scaler_.shape(); }
    bool next(Picture& band) override;

    // Rows in each band handed out (the last may have fewer): even, for 4:2:0 chroma.
    static constexpr int kBandRows = 64;

private:
    std::unique_ptr<BandSource> source_;
    PictureScaler scaler_;
    int handedOut_ = 0;
};

// `bands` at the size `size` chooses, and `gainMap` (when not null) scaled in step; the bands
// as they are when the choice leaves the size as it is.
std::unique_ptr<BandSource> scaledToChoice(std::unique_ptr<BandSource> bands,
                                           const SizeChoice& size, GainMap* gainMap);

} // namespace heifconvert
