// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/scaled_bands.h"

#include <algorithm>

namespace heifconvert {

// Pulls source bands into a scaler only until the next output band is ready, then hands that band
// out. scaledToChoice wraps a source this way only when its size changes, scaling the gain map at
// once. The source is stored before the scaler, which reads its shape.
ScaledBands::ScaledBands(std::unique_ptr<BandSource> source, PictureSize target)
    : source_(std::move(source)), scaler_(source_->shape(), target) {}

bool ScaledBands::next(Picture& band) {
    const int remaining = scaler_.shape().height - handedOut_;
    if (remaining <= 0)
        return false;
    const int wanted = std::min(kBandRows, remaining);
    while (scaler_.rowsReady() < wanted && !scaler_.sourceDone()) {
        Picture from;
        if (!source_->next(from))
            break;
        scaler_.push(from);
    }
    int rows = std::min(wanted, scaler_.rowsReady());
    // Only the band that finishes the picture may have an odd height; an odd one earlier would
    // split a 4:2:0 chroma row between two bands.
    if (rows < remaining)
        rows &= ~1;
    if (rows <= 0)
        return false; // the source ended early; the writer reports the missing rows
    band = scaler_.take(rows);
    handedOut_ += rows;
    return true;
}

std::unique_ptr<BandSource> scaledToChoice(std::unique_ptr<BandSource> bands,
                                           const SizeChoice& size, GainMap* gainMap) {
    const PictureSize from{bands->shape().width, bands->shape().height};
    const PictureSize to = scaledSize(from.width, from.height, size);
    if (to == from)
        return bands;
    if (gainMap)
        scaleGainMap(*gainMap, from, to);
    return std::make_unique<ScaledBands>(std::move(bands), to);
}

} // namespace heifconvert
