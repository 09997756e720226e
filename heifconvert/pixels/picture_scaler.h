// SPDX-License-Identifier: GPL-3.0-or-later
// A picture made smaller: its size from the user's choice, and its planes scaled by the
// resampler (resampler.h), whole or band by band as they are decoded. YCbCr planes are scaled
// as they are, each to its own size, before any conversion to RGB; colour with alpha is scaled
// premultiplied, so that transparent pixels lend no colour to their neighbours; deep samples
// keep their depth.
//
// Threads: a PictureScaler belongs to the thread that pushes its bands.
#pragma once

#include "choices.h"
#include "picture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace heifconvert {

struct GainMap;

struct PictureSize {
    int width = 0, height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size a picture of `width` by `height` (as shown: after the file's turns) is written at.
// Never larger than the picture: a choice that would enlarge it leaves it as it is. Sizes are
// rounded to the nearest pixel (halves up), and no side is less than 1:
// - longest side N: the longer side becomes N, the other keeps the ratio;
// - N percent: both sides times N / 100;
// - at most N megapixels: both sides times sqrt(N * 1e6 / (width * height)), then, should the
//   rounding overshoot, one pixel less on the longer side until the area fits.
// A value of 0 or less changes nothing.
PictureSize scaledSize(int width, int height, const SizeChoice& size);

// Scales the planes of a picture whose shape (size, layout, depth, alpha; no planes) is given,
// from the rows pushed, band by band or whole, to pictures of the target size handed out in
// bands of whole rows.
class PictureScaler {
public:
    PictureScaler(const Picture& shape, PictureSize target);
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // The output's shape: the source's with the target size, no planes.
    const Picture& shape() const { return shape_; }
    // Takes the rows of the next band of the source (a Picture of its whole width).
    void push(const Picture& band);
    // Whether every source row was pushed.
    bool sourceDone() const;
    // Luma (or only) rows scaled and not yet taken.
    int rowsReady() const;
    // The next `rows` rows (at most rowsReady(); even for 4:2:0 unless they are the last) as a
    // picture that owns its planes. Throws ConvertError, std::bad_alloc.
    Picture take(int rows);

private:
    struct Group;
    Picture shape_;
    std::vector<std::unique_ptr<Group>> groups_;
    int taken_ = 0; // output rows handed out
};

// `picture` at `target` size (a new picture owning its planes).
Picture scalePicture(const Picture& picture, PictureSize target);

// `picture` replaced by itself at the size `size` chooses, and `gainMap` (when not null) scaled
// in step; nothing changes when the choice leaves the size as it is.
void scaleToChoice(Picture& picture, const SizeChoice& size, GainMap* gainMap);

// The gain map scaled by the same factors as a picture going from `from` to `to` (a map at a
// quarter of the picture's size stays at a quarter of the new one).
void scaleGainMap(GainMap& map, PictureSize from, PictureSize to);

} // namespace heifconvert
