// SPDX-License-Identifier: GPL-3.0-or-later
// The file's own transformations (clean aperture crop, rotation, mirror) applied to a decoded
// image by us: libheif 1.19 crops only 8-bit images and fails deeper ones with "Unsupported
// feature", so those are decoded untransformed and transformed here. PixelPlane and
// transformPlanes, which the program's thumbnails use as well, are in plane_transforms.h.
#pragma once

#include "picture.h"
#include "plane_transforms.h"

#include <cstdint>
#include <vector>

struct heif_context;

namespace heifconvert {

// The three kinds of step, as the file lists them.
void cropPlane(PixelPlane& plane, int left, int top, int right, int bottom);
void rotatePlaneCcw(PixelPlane& plane, int degrees); // 90, 180 or 270
void mirrorPlane(PixelPlane& plane, bool leftRight); // false: top and bottom swap

// Whether the item has transformations at all.
bool hasTransformations(heif_context* ctx, uint32_t itemId);

// Whether the item has transformations that change its picture (a camera may write a rotation
// by 0 degrees).
bool hasEffectiveTransformations(heif_context* ctx, uint32_t itemId);

// Whether the item's transformations turn or mirror its picture (a rotation by more than 0
// degrees, a mirror); a crop does neither.
bool turnsOrMirrors(heif_context* ctx, uint32_t itemId);

// Whether the item's transformations are rotations and mirrors only (no crop).
bool onlyRotationsAndMirrors(heif_context* ctx, uint32_t itemId);

// One rotation or mirror of an item, as the file lists them.
struct TurnStep {
    int ccw = 0;     // 90, 180, 270, or 0 for a mirror
    int mirror = -1; // a heif_transform_mirror_direction, or -1 for a rotation
};

// The item's rotations and mirrors in the file's order (rotations by 0 degrees left out).
// Throws ConvertError when a step is a crop, unknown, or no right angle.
std::vector<TurnStep> rotationAndMirrorSteps(heif_context* ctx, uint32_t itemId);

// A rectangle of a picture, in samples.
struct Region {
    int left = 0, top = 0, width = 0, height = 0;
};

// Where `region` of a picture of `width` by `height` samples lands when `steps` turn it.
Region turnedRegion(const std::vector<TurnStep>& steps, Region region, int width, int height);

// The Y, Cb and Cr planes of `image` (4:2:0 or 4:4:4, any depth) rotated and mirrored by the
// item's steps with libyuv's block transposes: a portrait phone photo is stored turned on its
// side, and libheif turns it back pixel by pixel, a sixth of a whole conversion. Throws
// ConvertError when a step is a crop or unknown.
ImagePtr rotateAndMirrorYcbcr(heif_context* ctx, uint32_t itemId, const heif_image* image);
ImagePtr rotateAndMirrorYcbcr(const std::vector<TurnStep>& steps, const heif_image* image);

// An interleaved RGB(A) `image` rotated and mirrored by `steps`, pixel by pixel.
ImagePtr rotateAndMirrorInterleaved(const std::vector<TurnStep>& steps, const heif_image* image);

// `image` (full-resolution planes only: interleaved, or grey with alpha) with the item's
// transformations applied in the file's order. Throws ConvertError when a plane is subsampled
// or a step is not one of the three.
ImagePtr applyTransformations(heif_context* ctx, uint32_t itemId, const heif_image* image);

} // namespace heifconvert
