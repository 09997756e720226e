// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/image_transforms.h"

#include "convert_error.h"
#include <heifconvert/heifconvert.h>

#include <libheif/heif.h>
#include <libheif/heif_properties.h>

#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#include <algorithm>
#include <cstring>

namespace heifconvert {

namespace {

// The pixel at (x, y) of `from` copied to (outX, outY) of `to`, for every pixel of `to`.
template <class Source> void remap(const PixelPlane& from, PixelPlane& to, Source sourceOf) {
    // Works backwards, from each output pixel to its source, so no output pixel is left unset or
    // written twice. The caller sets the size of `to` beforehand, and `from` and `to` must be
    // different planes.
    const std::size_t bpp = std::size_t(from.bytesPerPixel);
    to.bytesPerPixel = from.bytesPerPixel;
    to.data.resize(std::size_t(to.width) * std::size_t(to.height) * bpp);
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            // The source position is not checked here: sourceOf has to stay inside `from` for all
            // x and y of `to`.
            const auto [sx, sy] = sourceOf(x, y);
            std::memcpy(to.data.data() + (std::size_t(y) * std::size_t(to.width) + x) * bpp,
                        from.data.data() + (std::size_t(sy) * std::size_t(from.width) + sx) * bpp,
                        bpp);
        }
}

// Picks the channels that can be moved as whole planes of one size: the interleaved one alone, or
// Y with or without Alpha. The order matters to applyTransformations, which pairs channels and
// planes by index.
std::vector<heif_channel> channelsOf(const heif_image* image) {
    if (heif_image_has_channel(image, heif_channel_interleaved))
        return {heif_channel_interleaved};
    std::vector<heif_channel> channels;
    for (heif_channel c : {heif_channel_Y, heif_channel_Alpha})
        if (heif_image_has_channel(image, c))
            channels.push_back(c);
    // An image with Cb is refused even at 4:4:4; rotateAndMirrorYcbcr is the way for those. The
    // check also means the list returned is never empty.
    if (channels.empty() || heif_image_has_channel(image, heif_channel_Cb))
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                           "only full-resolution planes can be transformed");
    return channels;
}

// A plane's samples: `bytes` per sample (1, or 2 for more than 8 bits).
struct PlaneView {
    // The view doesn't own the samples; whatever it points into must outlive it.
    const uint8_t* data;
    // In bytes, also for 16-bit samples, and it may be larger than width * bytes.
    std::ptrdiff_t stride;
    int width, height, bytes;
};

// One rotation (counter-clockwise degrees) or mirror of `from` into `to`, whose stride is
// `toStride`.
void rotateOrMirror(const PlaneView& from, uint8_t* to, std::ptrdiff_t toStride, int ccw,
                    int mirror) {
    // The bytes of a row that hold samples; the padding up to the stride is neither read nor
    // written.
    const std::size_t row = std::size_t(from.width) * std::size_t(from.bytes);
    // A mirror direction is looked at before the angle, so `ccw` counts only when `mirror` names
    // neither direction.
    if (mirror == heif_transform_mirror_direction_vertical) { // top and bottom swap
        for (int y = 0; y < from.height; ++y)
            std::memcpy(to + toStride * y, from.data + from.stride * (from.height - 1 - y), row);
        return;
    }
    if (mirror == heif_transform_mirror_direction_horizontal) { // left and right swap
        for (int y = 0; y < from.height; ++y) {
            const uint8_t* in = from.data + from.stride * y;
            uint8_t* out = to + toStride * y;
            // The reversal goes by sample, not by byte: reversing a 16-bit row bytewise would also
            // swap the two halves of each value.
            if (from.bytes == 1) {
                std::reverse_copy(in, in + from.width, out);
            } else {
                const auto* in16 = reinterpret_cast<const uint16_t*>(in);
                std::reverse_copy(in16, in16 + from.width, reinterpret_cast<uint16_t*>(out));
            }
        }
        return;
    }
    // libyuv turns clockwise.
    const libyuv::RotationMode mode = ccw == 90    ? libyuv::kRotate270
                                      : ccw == 270 ? libyuv::kRotate90
                                                   : libyuv::kRotate180;
    // The 16-bit function counts strides in samples, so a stride of 400 bytes is passed as 200. An
    // angle other than 90 or 270 has become 180 by now, so a rotation by 0 must not get this far;
    // rotationAndMirrorSteps leaves those out.
    const int failed =
        from.bytes == 1
            ? libyuv::RotatePlane(from.data, int(from.stride), to, int(toStride), from.width,
                                  from.height, mode)
            : libyuv::RotatePlane_16(reinterpret_cast<const uint16_t*>(from.data),
                                     int(from.stride / 2), reinterpret_cast<uint16_t*>(to),
                                     int(toStride / 2), from.width, from.height, mode);
    if (failed)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "libyuv could not rotate a plane");
}

// The decoded image's colour description, which a made image must keep.
void copyColourDescription(const heif_image* from, heif_image* to) {
    // An image without such a description is no error: nothing is set on the new one. When there
    // is one, the call hands over a copy that has to be freed here.
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(from, &nclx).code == heif_error_Ok && nclx) {
        heif_image_set_nclx_color_profile(to, nclx);
        heif_nclx_color_profile_free(nclx);
    }
}

} // namespace

// Reads the item's rotations and mirrors in the order in which they are to be applied. It throws
// on a crop or anything else, so ask onlyRotationsAndMirrors first.
std::vector<TurnStep> rotationAndMirrorSteps(heif_context* ctx, uint32_t itemId) {
    heif_property_id ids[8];
    const int count = heif_item_get_transformation_properties(ctx, itemId, ids, 8);
    std::vector<TurnStep> steps;
    for (int i = 0; i < count; ++i) {
        const heif_item_property_type type = heif_item_get_property_type(ctx, itemId, ids[i]);
        TurnStep step;
        if (type == heif_item_property_type_transform_rotation) {
            step.ccw = heif_item_get_property_transform_rotation_ccw(ctx, itemId, ids[i]);
            // A rotation by 0 makes no step, so an empty list means that the picture is copied as
            // it is. The functions that carry out the steps rely on never seeing a 0.
            if (step.ccw == 0)
                continue;
            if (step.ccw != 90 && step.ccw != 180 && step.ccw != 270)
                throw ConvertError(HEIFCONVERT_DECODE_FAILED,
                                   "a rotation that is not a right angle");
        } else if (type == heif_item_property_type_transform_mirror) {
            step.mirror = heif_item_get_property_transform_mirror(ctx, itemId, ids[i]);
            if (step.mirror == heif_transform_mirror_direction_invalid)
                throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a mirror with no direction");
        } else {
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "a step that is not a rotation");
        }
        steps.push_back(step);
    }
    return steps;
}

// The borders are in the plane's own pixels. Of 100 columns, 10 off the left and 20 off the right
// leave 70, and output columns 0 to 69 read source columns 10 to 79.
void cropPlane(PixelPlane& plane, int left, int top, int right, int bottom) {
    PixelPlane out;
    out.width = plane.width - left - right;
    out.height = plane.height - top - bottom;
    // Checked before a pixel moves: a negative border would make remap read outside the plane, and
    // an empty result is not a picture.
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || out.width <= 0 || out.height <= 0)
        throw ConvertError(HEIFCONVERT_DECODE_FAILED, "the crop leaves no picture");
    remap(plane, out, [&](int x, int y) { return std::pair{x + left, y + top}; });
    // The result replaces the source only now, as remap was still reading from it.
    plane = std::move(out);
}

// Turns one plane by mapping each output pixel back to its source. For 90 degrees a 4 x 3 plane
// becomes 3 x 4: output (0, 0) reads source (3, 0), and output (2, 3) reads (0, 2).
void rotatePlaneCcw(PixelPlane& plane, int degrees) {
    const int w = plane.width, h = plane.height;
    PixelPlane out;
    out.width = degrees == 180 ? w : h;
    out.height = degrees == 180 ? h : w;
    if (degrees == 90) // the top-right corner comes to the top left
        remap(plane, out, [&](int x, int y) { return std::pair{w - 1 - y, x}; });
    else if (degrees == 180)
        remap(plane, out, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; });
    else if (degrees == 270) // the bottom-left corner comes to the top left
        remap(plane, out, [&](int x, int y) { return std::pair{y, h - 1 - x}; });
    else if (degrees != 0)
        throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a rotation that is not a right angle");
    // For 0 degrees nothing was mapped and `out` has no data, so moving it over the plane would
    // lose the picture.
    if (degrees != 0)
        plane = std::move(out);
}

void mirrorPlane(PixelPlane& plane, bool leftRight) {
    PixelPlane out;
    out.width = plane.width;
    out.height = plane.height;
    remap(plane, out, [&](int x, int y) {
        // The size is unchanged. The lambda reads plane.width and plane.height by reference, which
        // holds because the plane is replaced only after remap has finished.
        return leftRight ? std::pair{plane.width - 1 - x, y} : std::pair{x, plane.height - 1 - y};
    });
    plane = std::move(out);
}

bool hasTransformations(heif_context* ctx, uint32_t itemId) {
    heif_property_id ids[8];
    // Counts whatever is listed, a rotation by 0 degrees included; hasEffectiveTransformations is
    // the one that looks closer.
    return heif_item_get_transformation_properties(ctx, itemId, ids, 8) > 0;
}

bool hasEffectiveTransformations(heif_context* ctx, uint32_t itemId) {
    // A crop or other step counts without a look at its values, while rotations and mirrors count
    // if at least one of them moves pixels. An item whose single step is a rotation by 0 gives
    // false here but true in hasTransformations.
    return !onlyRotationsAndMirrors(ctx, itemId) || turnsOrMirrors(ctx, itemId);
}

// Steps are judged one at a time, so two mirrors that cancel each other still give true.
bool turnsOrMirrors(heif_context* ctx, uint32_t itemId) {
    heif_property_id ids[8];
    const int count = heif_item_get_transformation_properties(ctx, itemId, ids, 8);
    for (int i = 0; i < count; ++i) {
        const heif_item_property_type type = heif_item_get_property_type(ctx, itemId, ids[i]);
        if (type == heif_item_property_type_transform_mirror ||
            (type == heif_item_property_type_transform_rotation &&
             heif_item_get_property_transform_rotation_ccw(ctx, itemId, ids[i]) != 0))
            return true;
    }
    return false;
}

// Also true for an item with no transformations, and for one with just a rotation by 0.
bool onlyRotationsAndMirrors(heif_context* ctx, uint32_t itemId) {
    heif_property_id ids[8];
    const int count = heif_item_get_transformation_properties(ctx, itemId, ids, 8);
    for (int i = 0; i < count; ++i) {
        const heif_item_property_type type = heif_item_get_property_type(ctx, itemId, ids[i]);
        if (type != heif_item_property_type_transform_rotation &&
            type != heif_item_property_type_transform_mirror)
            return false;
    }
    return true;
}

ImagePtr rotateAndMirrorYcbcr(heif_context* ctx, uint32_t itemId, const heif_image* image) {
    return rotateAndMirrorYcbcr(rotationAndMirrorSteps(ctx, itemId), image);
}

// Follows a rectangle of the untransformed picture through the steps; `width` and `height` are
// that picture's size. In a 100 x 60 picture, the region at left 10, top 5, 20 wide and 30 high
// comes to left 5, top 100 - 10 - 20 = 70, 30 wide and 20 high after 90 degrees.
Region turnedRegion(const std::vector<TurnStep>& steps, Region r, int width, int height) {
    for (const TurnStep& step : steps) {
        const Region in = r;
        if (step.ccw == 90) { // the top-right corner comes to the top left
            r = {in.top, width - in.left - in.width, in.height, in.width};
            // The next step measures from the edges of the turned picture, so the sides swap along
            // with the region.
            std::swap(width, height);
        } else if (step.ccw == 270) { // the bottom-left corner comes to the top left
            // The same region after 270 degrees lies at left 60 - 5 - 30 = 25, top 10.
            r = {height - in.top - in.height, in.left, in.height, in.width};
            std::swap(width, height);
        } else if (step.ccw == 180) {
            r = {width - in.left - in.width, height - in.top - in.height, in.width, in.height};
        } else if (step.mirror == heif_transform_mirror_direction_horizontal) {
            r.left = width - in.left - in.width;
        } else if (step.mirror == heif_transform_mirror_direction_vertical) {
            r.top = height - in.top - in.height;
        }
    }
    return r;
}

ImagePtr rotateAndMirrorYcbcr(const std::vector<TurnStep>& steps, const heif_image* image) {
    const heif_chroma chroma = heif_image_get_chroma_format(image);
    // These two formats reduce chroma equally in both directions, or not at all, so a quarter turn
    // keeps the format. 4:2:2 halves it across only and would come out halved the other way.
    if (chroma != heif_chroma_420 && chroma != heif_chroma_444)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "only 4:2:0 and 4:4:4 turn plane by plane");
    // An odd number of quarter turns swaps the sides: 90 then 270 counts two, and the size stays.
    // Mirrors and half turns don't change it.
    const bool turns =
        std::count_if(steps.begin(), steps.end(),
                      [](const TurnStep& s) { return s.ccw == 90 || s.ccw == 270; }) %
        2;
    const int width = heif_image_get_primary_width(image);
    const int height = heif_image_get_primary_height(image);
    heif_image* made = nullptr;
    heif_error err = heif_image_create(turns ? height : width, turns ? width : height,
                                       heif_colorspace_YCbCr, chroma, &made);
    // Takes ownership before the error is looked at, so no path that throws leaks the image.
    ImagePtr out(made);
    if (err.code != heif_error_Ok)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the turned image");
    // Steps alternate between the two, so a step never writes to the buffer it reads. They also
    // keep their memory from plane to plane.
    std::vector<uint8_t> between[2];
    for (heif_channel c : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
        int stride = 0;
        PlaneView from{heif_image_get_plane_readonly(image, c, &stride), 0,
                       heif_image_get_width(image, c), heif_image_get_height(image, c),
                       (heif_image_get_bits_per_pixel(image, c) + 7) / 8};
        // Known only once the plane has been fetched, so it is filled in after the view is built.
        from.stride = stride;
        // Only the picture's samples: a chroma plane can hold a column or row of padding more,
        // which a turn would move to the top or the left.
        const int shift = c != heif_channel_Y && chroma == heif_chroma_420 ? 1 : 0;
        // A 4:2:0 picture 101 wide has (101 + 1) >> 1 = 51 chroma columns; if the plane holds 52,
        // the last is left out. The minimum also keeps a smaller plane from being read past its
        // end.
        from.width = std::min(from.width, (width + shift) >> shift);
        from.height = std::min(from.height, (height + shift) >> shift);
        if (!from.data || from.width <= 0 || from.height <= 0 || from.bytes > 2)
            throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a decoded image lacks a plane");
        // The depth of the values, not of their storage: 10-bit samples kept in 16 bits must make
        // a plane that is again 10-bit.
        const int bits = heif_image_get_bits_per_pixel_range(image, c);
        err = heif_image_add_plane(out.get(), c, turns ? from.height : from.width,
                                   turns ? from.width : from.height, bits);
        int outStride = 0;
        // A null pointer stands for both failures, of adding the plane and of fetching it, so one
        // test below covers them.
        uint8_t* dst =
            err.code == heif_error_Ok ? heif_image_get_plane(out.get(), c, &outStride) : nullptr;
        if (!dst)
            throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the turned image");
        if (steps.empty()) // a rotation by 0 degrees
            for (int y = 0; y < from.height; ++y)
                std::memcpy(dst + std::ptrdiff_t(outStride) * y, from.data + from.stride * y,
                            std::size_t(from.width) * std::size_t(from.bytes));
        // With three steps the samples go from the image to buffer 0, to buffer 1, and to the new
        // plane. Writing the last step straight to the plane saves a copy.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const bool turn = steps[i].ccw == 90 || steps[i].ccw == 270;
            const int w = turn ? from.height : from.width, h = turn ? from.width : from.height;
            const bool last = i + 1 == steps.size();
            std::vector<uint8_t>& buffer = between[i % 2];
            // Rows in a buffer are packed without padding, while the last step has to keep to the
            // stride of the new image.
            const std::ptrdiff_t toStride = last ? outStride : std::ptrdiff_t(w) * from.bytes;
            if (!last)
                buffer.resize(std::size_t(toStride) * std::size_t(h));
            uint8_t* to = last ? dst : buffer.data();
            rotateOrMirror(from, to, toStride, steps[i].ccw, steps[i].mirror);
            // This step's output is the next one's input, with the size it has after the turn.
            // After the last step it equals the size of the plane made above, as both follow from
            // the count of quarter turns.
            from = PlaneView{to, toStride, w, h, from.bytes};
        }
    }
    copyColourDescription(image, out.get());
    return out;
}

// Moves whole pixels of `bpp` bytes with its own loop, so it works for any interleaved layout with
// whole bytes per pixel, where rotateOrMirror handles single samples of one or two bytes.
ImagePtr rotateAndMirrorInterleaved(const std::vector<TurnStep>& steps, const heif_image* image) {
    int stride = 0;
    const uint8_t* src = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    int width = heif_image_get_width(image, heif_channel_interleaved);
    int height = heif_image_get_height(image, heif_channel_interleaved);
    // For the interleaved channel the bits are those of a whole pixel, so 24 bits give 3 bytes.
    const int bpp = (heif_image_get_bits_per_pixel(image, heif_channel_interleaved) + 7) / 8;
    if (!src || width <= 0 || height <= 0)
        throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a decoded image lacks a plane");
    // As in rotateAndMirrorYcbcr, the sides swap when the number of quarter turns is odd.
    const bool sideways =
        std::count_if(steps.begin(), steps.end(),
                      [](const TurnStep& s) { return s.ccw == 90 || s.ccw == 270; }) %
        2;
    heif_image* made = nullptr;
    ImagePtr out;
    if (heif_image_create(sideways ? height : width, sideways ? width : height, heif_colorspace_RGB,
                          heif_image_get_chroma_format(image), &made)
            .code == heif_error_Ok)
        out.reset(made);
    int outStride = 0;
    // The plane is added only if the image was made, and fetched only if adding it returned code
    // 0. A failure at any point leaves `dst` null.
    uint8_t* dst = out && !heif_image_add_plane(
                               out.get(), heif_channel_interleaved, sideways ? height : width,
                               sideways ? width : height,
                               heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved))
                               .code
                       ? heif_image_get_plane(out.get(), heif_channel_interleaved, &outStride)
                       : nullptr;
    if (!dst)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the turned image");
    // Each step moves the pixels once; between steps they wait in a buffer.
    std::vector<uint8_t> between[2];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TurnStep& step = steps[i];
        const bool turn = step.ccw == 90 || step.ccw == 270;
        const int w = turn ? height : width, h = turn ? width : height;
        const bool last = i + 1 == steps.size();
        // Packed rows between steps, the new image's own stride for the last one.
        const std::ptrdiff_t toStride = last ? outStride : std::ptrdiff_t(w) * bpp;
        // The source of step i is the other buffer, or the image itself for step 0, so resizing
        // this one cannot invalidate `src`.
        if (!last)
            between[i % 2].resize(std::size_t(toStride) * std::size_t(h));
        uint8_t* to = last ? dst : between[i % 2].data();
        for (int y = 0; y < h; ++y) {
            uint8_t* row = to + toStride * y;
            for (int x = 0; x < w; ++x) {
                // Finds the source of each output pixel from the size before the step. With a 4 x
                // 3 picture and 270 degrees, output (0, 0) reads (0, 2) and output (2, 3) reads
                // (3, 0). The final branch takes whatever is left as a top-to-bottom mirror, which
                // is another reason why no step may be a rotation by 0.
                int sx = x, sy = y;
                if (step.ccw == 90) // the top-right corner comes to the top left
                    sx = width - 1 - y, sy = x;
                else if (step.ccw == 270) // the bottom-left corner comes to the top left
                    sx = y, sy = height - 1 - x;
                else if (step.ccw == 180)
                    sx = width - 1 - x, sy = height - 1 - y;
                else if (step.mirror == heif_transform_mirror_direction_horizontal)
                    sx = width - 1 - x;
                else
                    sy = height - 1 - y;
                std::memcpy(row + std::ptrdiff_t(x) * bpp,
                            src + std::ptrdiff_t(stride) * sy + std::ptrdiff_t(sx) * bpp,
                            std::size_t(bpp));
            }
        }
        // The next step reads what this one wrote, so pointer, stride and size must change
        // together.
        src = to;
        stride = int(toStride);
        width = w;
        height = h;
    }
    // No step ran, so `src`, `stride` and the size still describe the decoded image. Rows are
    // copied one by one because the two strides may differ.
    if (steps.empty())
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + std::ptrdiff_t(outStride) * y, src + std::ptrdiff_t(stride) * y,
                        std::size_t(width) * std::size_t(bpp));
    return out;
}

// Applies the steps to all planes in the item's order, keeping fullWidth and fullHeight at the
// size the picture has at that point. Planes are replaced one after another, so if this throws,
// some may already be transformed and the set should be dropped.
void transformPlanes(heif_context* ctx, uint32_t itemId, std::vector<PixelPlane>& planes,
                     int fullWidth, int fullHeight) {
    heif_property_id steps[8];
    const int count = heif_item_get_transformation_properties(ctx, itemId, steps, 8);
    for (int i = 0; i < count; ++i) {
        const heif_item_property_type type = heif_item_get_property_type(ctx, itemId, steps[i]);
        if (type == heif_item_property_type_transform_crop) {
            // The borders are of the picture at full size; a smaller plane loses as large a share.
            int left = 0, top = 0, right = 0, bottom = 0;
            // Asked for with the current size, not the original one: a crop after a quarter turn
            // is measured on the turned picture.
            heif_item_get_property_transform_crop_borders(ctx, itemId, steps[i], fullWidth,
                                                          fullHeight, &left, &top, &right, &bottom);
            for (PixelPlane& p : planes) {
                // Full-size planes take the borders as they are and don't go through the rounding
                // below.
                if (p.width == fullWidth && p.height == fullHeight) {
                    cropPlane(p, left, top, right, bottom);
                    continue;
                }
                // Guards the divisions that follow.
                if (fullWidth <= 0 || fullHeight <= 0)
                    throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a crop of a picture of no size");
                // A 1000-wide plane of a 4000-wide picture has a scale of 0.25, so borders of 400
                // on either side become 100 and leave 800 columns. Fractions are cut off, so a
                // border never takes more than its share.
                const double sx = double(p.width) / fullWidth, sy = double(p.height) / fullHeight;
                const auto scaled = [](int border, double s) { return int(border * s); };
                const int l = scaled(left, sx), t = scaled(top, sy);
                // Scaled borders of a small plane still leave it a sample each way.
                const int r = std::min(p.width - l - 1, scaled(right, sx));
                const int b = std::min(p.height - t - 1, scaled(bottom, sy));
                // If the left border alone takes all 10 columns of a plane, the limit for the
                // right one is 10 - 10 - 1 = -1; it is raised to 0, and cropPlane then refuses the
                // width of 0.
                cropPlane(p, l, t, std::max(r, 0), std::max(b, 0));
            }
            // Later steps, and the full-size test for later crops, need the size that is left.
            fullWidth -= left + right;
            fullHeight -= top + bottom;
        } else if (type == heif_item_property_type_transform_rotation) {
            const int ccw = heif_item_get_property_transform_rotation_ccw(ctx, itemId, steps[i]);
            // rotatePlaneCcw does the checking: it refuses angles that are not right ones and
            // leaves the plane alone for 0.
            for (PixelPlane& p : planes)
                rotatePlaneCcw(p, ccw);
            // Must match what rotatePlaneCcw did to the planes, or full-size planes would no
            // longer be recognised at the next crop.
            if (ccw == 90 || ccw == 270)
                std::swap(fullWidth, fullHeight);
        } else if (type == heif_item_property_type_transform_mirror) {
            const heif_transform_mirror_direction d =
                heif_item_get_property_transform_mirror(ctx, itemId, steps[i]);
            // Without this check an invalid direction would be taken for a top-to-bottom mirror
            // below.
            if (d == heif_transform_mirror_direction_invalid)
                throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a mirror with no direction");
            for (PixelPlane& p : planes)
                mirrorPlane(p, d == heif_transform_mirror_direction_horizontal);
        } else {
            throw ConvertError(HEIFCONVERT_DECODE_FAILED, "an unknown transformation");
        }
    }
}

// Copies the planes out of the decoded image, runs all the item's steps on them, crops included,
// and builds a new image of the resulting size. The input image is left as it was.
ImagePtr applyTransformations(heif_context* ctx, uint32_t itemId, const heif_image* image) {
    const std::vector<heif_channel> channels = channelsOf(image);
    std::vector<PixelPlane> planes;
    for (heif_channel c : channels) {
        PixelPlane p;
        p.width = heif_image_get_width(image, c);
        p.height = heif_image_get_height(image, c);
        p.bytesPerPixel = (heif_image_get_bits_per_pixel(image, c) + 7) / 8;
        int stride = 0;
        const uint8_t* src = heif_image_get_plane_readonly(image, c, &stride);
        if (!src || p.width <= 0 || p.height <= 0 || p.bytesPerPixel <= 0)
            throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a decoded image lacks a plane");
        // The copy is packed, as remap takes a row to be exactly width * bytesPerPixel long.
        const std::size_t row = std::size_t(p.width) * std::size_t(p.bytesPerPixel);
        p.data.resize(row * std::size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            std::memcpy(p.data.data() + row * std::size_t(y), src + std::size_t(stride) * y, row);
        // Y and Alpha must agree in size, because the new image gets one size, taken from the
        // first plane.
        if (!planes.empty() && (p.width != planes[0].width || p.height != planes[0].height))
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                               "only full-resolution planes can be transformed");
        planes.push_back(std::move(p));
    }

    // The first plane sets the full size and, as the others equal it, crops are exact here and
    // never scaled.
    transformPlanes(ctx, itemId, planes, planes[0].width, planes[0].height);

    heif_image* made = nullptr;
    // Made only now, because the size after crops and turns is not known earlier.
    heif_error err =
        heif_image_create(planes[0].width, planes[0].height, heif_image_get_colorspace(image),
                          heif_image_get_chroma_format(image), &made);
    ImagePtr out(made);
    if (err.code != heif_error_Ok)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the transformed image");
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const PixelPlane& p = planes[k];
        err = heif_image_add_plane(out.get(), channels[k], p.width, p.height,
                                   heif_image_get_bits_per_pixel_range(image, channels[k]));
        int stride = 0;
        uint8_t* dst = err.code == heif_error_Ok
                           ? heif_image_get_plane(out.get(), channels[k], &stride)
                           : nullptr;
        // The rows are copied as bytes, so the new plane must store a pixel in as many bytes as
        // the old one; otherwise the pixels would not line up.
        if (!dst ||
            (heif_image_get_bits_per_pixel(out.get(), channels[k]) + 7) / 8 != p.bytesPerPixel)
            throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the transformed image");
        const std::size_t row = std::size_t(p.width) * std::size_t(p.bytesPerPixel);
        for (int y = 0; y < p.height; ++y)
            std::memcpy(dst + std::size_t(stride) * y, p.data.data() + row * std::size_t(y), row);
    }
    // The pixels were copied as they are, so if colour was already multiplied by alpha, the new
    // image has to say so too. The cast is there because the query takes a non-const pointer.
    heif_image_set_premultiplied_alpha(
        out.get(), heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)));
    copyColourDescription(image, out.get());
    return out;
}

} // namespace heifconvert
