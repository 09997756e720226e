// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/picture_scaler.h"

#include "convert_error.h"
#include "metadata/gain_map.h"
#include "pixels/fixed_resampler.h"
#include "pixels/resampler.h"

#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace heifconvert {

namespace {

// Works out the size a picture is written at and resamples its planes to it while rows stream
// through. A PictureScaler splits the picture into groups of samples scaled together: push() feeds
// each group its source rows, finished rows pile up in the group's pending buffers, and take()
// copies them into a new libheif image and drops them. Groups may finish rows at different
// moments, so rowsReady() reports what all of them can supply, and take() gives no more than that.
// The free functions run the same path in one go, and a gain map follows with a resampler of its
// own.
int roundedSide(double side) {
    return std::max(1, int(std::floor(side + 0.5)));
}

} // namespace

// The early returns hand back the input size itself, which scaleToChoice compares with the
// original to skip resampling altogether.
PictureSize scaledSize(int width, int height, const SizeChoice& size) {
    const PictureSize same{width, height};
    if (width <= 0 || height <= 0 || size.value <= 0)
        return same;
    PictureSize scaled = same;
    switch (size.mode) {
    case ResizeMode::none:
        return same;
    case ResizeMode::longestSide:
        if (std::max(width, height) <= size.value)
            return same;
        // The longer side is set exactly and just the other is rounded: 4000 by 3000 with a value
        // of 1000 gives 1000 by 750.
        if (width >= height)
            scaled = {size.value, roundedSide(double(height) * size.value / width)};
        else
            scaled = {roundedSide(double(width) * size.value / height), size.value};
        break;
    case ResizeMode::percent:
        if (size.value >= 100)
            return same;
        // Dividing by 100.0 keeps the fraction for the rounding: 50 percent of 4001 is 2000.5,
        // which becomes 2001.
        scaled = {roundedSide(width * size.value / 100.0),
                  roundedSide(height * size.value / 100.0)};
        break;
    case ResizeMode::megapixels: {
        const double limit = double(size.value) * 1e6, area = double(width) * double(height);
        if (area <= limit)
            return same;
        const double factor = std::sqrt(limit / area);
        scaled = {roundedSide(width * factor), roundedSide(height * factor)};
        // Rounding both sides up can pass the limit: 4000 by 3000 at 1 megapixel gives 1155 by
        // 866, which is 1,000,230 pixels. One step makes it 1154 by 866, or 999,364. The shorter
        // side is derived from the original ratio each time, so errors don't build up.
        while (double(scaled.width) * double(scaled.height) > limit) {
            if (scaled.width >= scaled.height)
                scaled = {scaled.width - 1,
                          roundedSide(double(height) * (scaled.width - 1) / width)};
            else
                scaled = {roundedSide(double(width) * (scaled.height - 1) / height),
                          scaled.height - 1};
        }
        break;
    }
    }
    scaled.width = std::min(scaled.width, width);
    scaled.height = std::min(scaled.height, height);
    return scaled;
}

// Planes scaled together: the three samples of interleaved RGB(A), grey with its alpha plane,
// or one plane of YCbCr.
struct PictureScaler::Group {
    // Both slots are filled just for grey with a separate alpha plane. A second slot of -1 means
    // one plane, and the methods below test for it to choose their path.
    int slots[2] = {0, -1};       // the picture's planes read together
    int slotChannels[2] = {1, 1}; // samples per pixel in each
    int channels = 1;             // all of them
    int alpha = -1;               // the alpha among them, or -1
    bool premultiply = false;     // colour is straight: weighted by alpha while it is scaled
    bool deep = false;            // samples are uint16_t
    float max = 255;              // the largest sample
    int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    // 8-bit samples that need no weighting by alpha go through the fixed-point form, the rest
    // (deep samples, straight alpha) through the float one.
    std::unique_ptr<FixedResampler> fixed;
    // The constructor makes exactly one of the two, and a null `fixed` is what sends rows down the
    // float path.
    std::unique_ptr<Resampler> resampler;
    std::vector<float> row;          // one source row as floats
    std::vector<uint8_t> row8;       // grey and alpha interleaved for the fixed form
    // Indexed like `slots`. Rows lie end to end without padding, the oldest first, so a row's
    // offset is its number times rowBytes(k).
    std::vector<uint8_t> pending[2]; // scaled rows not yet taken, packed
    int pendingRows = 0;
    int taken = 0; // rows handed out

    std::size_t rowBytes(int k) const {
        return std::size_t(width) * std::size_t(slotChannels[k]) * (deep ? 2u : 1u);
    }

    int sourceRowsTaken() const {
        return fixed ? fixed->sourceRowsTaken() : resampler->sourceRowsTaken();
    }

    // Gathers row `r` of the band, counted from the band's own top, into one run of interleaved
    // samples and pushes it. The resampler calls addRow for each scaled row it finishes, so a push
    // can leave pendingRows unchanged.
    void pushRow(const Picture& band, int r) {
        if (fixed) {
            const uint8_t* line =
                band.plane[slots[0]] + std::size_t(r) * std::size_t(band.stride[slots[0]]);
            if (slots[1] >= 0) { // grey and alpha from two planes, interleaved here
                const uint8_t* alphaLine =
                    band.plane[slots[1]] + std::size_t(r) * std::size_t(band.stride[slots[1]]);
                for (int x = 0; x < sourceWidth; ++x) {
                    row8[std::size_t(2 * x)] = line[x];
                    row8[std::size_t(2 * x + 1)] = alphaLine[x];
                }
                line = row8.data();
            }
            fixed->push(line, [this](const uint8_t* out) { addRow(out); });
            return;
        }
        int at = 0;
        for (int k = 0; k < 2 && slots[k] >= 0; ++k) {
            const uint8_t* line =
                band.plane[slots[k]] + std::size_t(r) * std::size_t(band.stride[slots[k]]);
            const int n = sourceWidth * slotChannels[k];
            // A single plane is copied as it lies, while two planes interleave: sample i of plane
            // k goes to i * 2 + k, so grey takes the even places and alpha the odd ones.
            if (slots[1] < 0 || slotChannels[k] != 1) {
                for (int i = 0; i < n; ++i)
                    row[std::size_t(at + i)] =
                        deep ? float(reinterpret_cast<const uint16_t*>(line)[i]) : float(line[i]);
            } else { // grey and alpha from two planes, interleaved here
                for (int i = 0; i < n; ++i)
                    row[std::size_t(i * 2 + k)] =
                        deep ? float(reinterpret_cast<const uint16_t*>(line)[i]) : float(line[i]);
            }
            if (slots[1] < 0 || slotChannels[k] != 1)
                at += n;
        }
        if (premultiply)
            for (int x = 0; x < sourceWidth; ++x) {
                float* px = &row[std::size_t(x * channels)];
                // Alpha as a fraction of full: with 8 bits, a colour of 200 under alpha 51 goes in
                // as 200 * 0.2 = 40. addRow divides it out again after scaling.
                const float a = px[alpha] / max;
                for (int c = 0; c < channels; ++c)
                    if (c != alpha)
                        px[c] *= a;
            }
        resampler->push(row.data(), [this](const float* out) { addRow(out); });
    }

    // Takes rows from the fixed-point resampler, already 8-bit, so they are just stored, or split
    // back into grey and alpha when these came from two planes.
    void addRow(const uint8_t* out) {
        if (slots[1] < 0) {
            pending[0].insert(pending[0].end(), out, out + rowBytes(0));
        } else {
            const std::size_t at[2] = {pending[0].size(), pending[1].size()};
            pending[0].resize(at[0] + rowBytes(0));
            pending[1].resize(at[1] + rowBytes(1));
            for (int x = 0; x < width; ++x) {
                pending[0][at[0] + std::size_t(x)] = out[2 * x];
                pending[1][at[1] + std::size_t(x)] = out[2 * x + 1];
            }
        }
        ++pendingRows;
    }

    void addRow(const float* out) {
        // Straight colour back from premultiplied; a pixel with no alpha has no colour.
        std::size_t at[2] = {pending[0].size(), slots[1] >= 0 ? pending[1].size() : 0};
        pending[0].resize(at[0] + rowBytes(0));
        if (slots[1] >= 0)
            pending[1].resize(at[1] + rowBytes(1));
        if (!premultiply && slots[1] < 0) { // one plane, samples as they lie
            const std::size_t n = std::size_t(width) * std::size_t(channels);
            uint8_t* dst = pending[0].data() + at[0];
            for (std::size_t i = 0; i < n; ++i) {
                // Adding a half before the truncating cast rounds to nearest. The clamp must come
                // before the cast, since converting a float outside the integer's range is
                // undefined.
                const float v = std::clamp(out[i] + 0.5f, 0.0f, max);
                if (deep)
                    reinterpret_cast<uint16_t*>(dst)[i] = uint16_t(v);
                else
                    dst[i] = uint8_t(v);
            }
            ++pendingRows;
            return;
        }
        for (int x = 0; x < width; ++x) {
            const float* in = out + std::size_t(x) * std::size_t(channels);
            float scale = 1.0f;
            if (premultiply) {
                // The scaled alpha, not the source's, undoes the weighting: colour 40 with alpha
                // 51 gives 40 * 255 / 51 = 200. Testing for zero also avoids a division by zero.
                const float a = std::clamp(in[alpha], 0.0f, max);
                scale = a > 0 ? max / a : 0.0f;
            }
            for (int c = 0; c < channels; ++c) {
                const float v = premultiply && c != alpha ? in[c] * scale : in[c];
                const unsigned s = unsigned(std::clamp(std::lrint(v), 0L, long(max)));
                // which plane and place: two single planes (grey, alpha) or one interleaved
                const int k = slots[1] >= 0 && slotChannels[0] == 1 ? c : 0;
                // Interleaved pixels are `channels` samples apart in one buffer; with separate
                // planes each buffer holds one sample per pixel, so the index is x alone.
                const std::size_t index =
                    k == 0 && slotChannels[0] != 1 ? std::size_t(x * channels + c) : std::size_t(x);
                uint8_t* dst = pending[k].data() + at[k];
                if (deep)
                    reinterpret_cast<uint16_t*>(dst)[index] = uint16_t(s);
                else
                    dst[index] = uint8_t(s);
            }
        }
        ++pendingRows;
    }
};

// Sets up one group per set of planes that share a size and a resampler. Just the shape of
// `source` is read here, and its rows come later through push().
PictureScaler::PictureScaler(const Picture& source, PictureSize target) {
    shape_ = shapeOf(source);
    shape_.width = target.width;
    shape_.height = target.height;
    const bool deep = source.bits > 8;
    // The largest value the depth can hold, 1023 for 10 bits, so that clamping and alpha fractions
    // follow the real depth rather than the 16-bit storage.
    const float max = float((1u << source.bits) - 1);
    auto add = [&](int slot0, int channels0, int slot1, int sw, int sh, int w, int h) {
        auto g = std::make_unique<Group>();
        g->slots[0] = slot0;
        g->slotChannels[0] = channels0;
        g->slots[1] = slot1;
        g->channels = channels0 + (slot1 >= 0 ? 1 : 0);
        g->deep = deep;
        g->max = max;
        g->sourceWidth = sw;
        g->sourceHeight = sh;
        g->width = w;
        g->height = h;
        if (source.alpha && source.layout != Picture::Layout::ycbcr) {
            // Alpha is the last sample of a pixel in both layouts: index 3 in RGBA, index 1 in
            // grey with alpha. Colour that is premultiplied already must not be weighted a second
            // time.
            g->alpha = g->channels - 1;
            g->premultiply = !source.premultiplied;
        }
        if (!deep && !g->premultiply) {
            if (slot1 >= 0)
                g->row8.resize(std::size_t(sw) * 2);
            g->fixed = std::make_unique<FixedResampler>(sw, sh, w, h, g->channels);
        } else {
            g->row.resize(std::size_t(sw) * std::size_t(g->channels));
            g->resampler = std::make_unique<Resampler>(sw, sh, w, h, g->channels);
        }
        groups_.push_back(std::move(g));
    };
    const int sw = source.width, sh = source.height, w = target.width, h = target.height;
    switch (source.layout) {
    case Picture::Layout::ycbcr: {
        // Chroma sides are halved rounding up, for source and target alike, so an odd last column
        // or row keeps its chroma: a target of 101 by 75 in 4:2:0 has chroma planes of 51 by 38.
        const bool halfAcross = source.subsampling != 444, halfDown = source.subsampling == 420;
        // Luma has to be group 0, followed by Cb and Cr: rowsReady() and take() rely on this
        // order.
        add(0, 1, -1, sw, sh, w, h);
        for (int c = 1; c < 3; ++c)
            add(c, 1, -1, halfAcross ? (sw + 1) / 2 : sw, halfDown ? (sh + 1) / 2 : sh,
                halfAcross ? (w + 1) / 2 : w, halfDown ? (h + 1) / 2 : h);
        break;
    }
    case Picture::Layout::interleaved:
        add(0, source.alpha ? 4 : 3, -1, sw, sh, w, h);
        break;
    case Picture::Layout::grey:
        add(0, 1, source.alpha ? 3 : -1, sw, sh, w, h);
        break;
    }
}

PictureScaler::~PictureScaler() = default;

void PictureScaler::push(const Picture& band) {
    for (auto& g : groups_) {
        // Each group counts its own rows, because a 4:2:0 band brings half as many chroma rows as
        // luma rows. Rows beyond the source's height are ignored.
        const int rows =
            std::min(band.planeHeight[g->slots[0]], g->sourceHeight - g->sourceRowsTaken());
        for (int r = 0; r < rows; ++r)
            g->pushRow(band, r);
    }
}

bool PictureScaler::sourceDone() const {
    for (const auto& g : groups_)
        if (g->sourceRowsTaken() < g->sourceHeight)
            return false;
    return true;
}

namespace {

// Rows of a chroma plane under luma rows [0, y) of a picture with `halfDown` chroma.
int chromaRowsUnder(int y, bool halfDown) {
    return halfDown ? (y + 1) / 2 : y;
}

} // namespace

int PictureScaler::rowsReady() const {
    const Group& luma = *groups_[0];
    int ready = luma.pendingRows;
    if (shape_.layout == Picture::Layout::ycbcr && shape_.subsampling == 420) {
        // luma rows whose chroma rows are there too
        for (std::size_t c = 1; c < groups_.size(); ++c) {
            const Group& g = *groups_[c];
            const int chromaEnd = g.taken + g.pendingRows;
            // Each chroma row serves two luma rows, except that the last may serve one: with 101
            // luma rows, 51 chroma rows reach 101, not 102. Midway, 64 luma rows taken and chroma
            // complete to row 40 allow 80 - 64 = 16 more.
            const int lumaEnd = chromaEnd == g.height ? shape_.height : 2 * chromaEnd;
            ready = std::min(ready, lumaEnd - taken_);
        }
    } else {
        for (std::size_t c = 1; c < groups_.size(); ++c)
            ready = std::min(ready, groups_[c]->pendingRows);
    }
    return std::max(0, ready);
}

Picture PictureScaler::take(int rows) {
    // Asking for too many rows yields those that are ready, and with none ready the result is a
    // shape of height 0 without planes.
    rows = std::clamp(rows, 0, rowsReady());
    Picture band = shapeOf(shape_);
    band.height = rows;
    if (rows == 0)
        return band;
    const bool deep = shape_.bits > 8;
    heif_image* made = nullptr;
    heif_error err{};
    // Ties a plane of the new image to its source: the picture's slot, the group that scaled it,
    // and `k`, the pending buffer within that group.
    struct PlaneOf {
        int slot;
        heif_channel channel;
        Group* group;
        int k;
        int rows;
    };
    std::vector<PlaneOf> planes;
    switch (shape_.layout) {
    case Picture::Layout::ycbcr: {
        const heif_chroma chroma = shape_.subsampling == 420   ? heif_chroma_420
                                   : shape_.subsampling == 422 ? heif_chroma_422
                                                               : heif_chroma_444;
        err = heif_image_create(band.width, rows, heif_colorspace_YCbCr, chroma, &made);
        const bool halfDown = shape_.subsampling == 420;
        // Taking the difference of two running totals keeps successive bands adding up to the
        // whole plane: with 64 rows taken, the last 37 of 101 need 51 - 32 = 19 chroma rows.
        const int chromaRows =
            chromaRowsUnder(taken_ + rows, halfDown) - chromaRowsUnder(taken_, halfDown);
        planes = {{0, heif_channel_Y, groups_[0].get(), 0, rows},
                  {1, heif_channel_Cb, groups_[1].get(), 0, chromaRows},
                  {2, heif_channel_Cr, groups_[2].get(), 0, chromaRows}};
        break;
    }
    case Picture::Layout::interleaved:
        err = heif_image_create(
            band.width, rows, heif_colorspace_RGB,
            shape_.alpha
                ? (deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA)
                : (deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB),
            &made);
        planes = {{0, heif_channel_interleaved, groups_[0].get(), 0, rows}};
        break;
    case Picture::Layout::grey:
        err = heif_image_create(band.width, rows, heif_colorspace_monochrome,
                                heif_chroma_monochrome, &made);
        planes = {{0, heif_channel_Y, groups_[0].get(), 0, rows}};
        if (shape_.alpha)
            planes.push_back({3, heif_channel_Alpha, groups_[0].get(), 1, rows});
        break;
    }
    // The band owns the image before any check, so the throws below release it. They also come
    // before the groups are changed, which leaves the pending rows in place.
    band.image.reset(made);
    if (err.code != heif_error_Ok || !made)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "not enough memory for the scaled image");
    for (const PlaneOf& p : planes) {
        Group& g = *p.group;
        if (heif_image_add_plane(made, p.channel, g.width, p.rows, shape_.bits).code !=
            heif_error_Ok)
            throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED,
                               "not enough memory for the scaled image");
        int stride = 0;
        uint8_t* to = heif_image_get_plane(made, p.channel, &stride);
        const std::size_t bytes = g.rowBytes(p.k);
        // Copied row by row because libheif chooses its own stride, which may be wider than the
        // packed pending rows.
        for (int r = 0; r < p.rows; ++r)
            std::memcpy(to + std::size_t(r) * std::size_t(stride),
                        g.pending[p.k].data() + std::size_t(r) * bytes, bytes);
        band.plane[p.slot] = to;
        band.stride[p.slot] = stride;
        band.planeWidth[p.slot] = g.width;
        band.planeHeight[p.slot] = p.rows;
    }
    // Rows taken leave the groups (grey and its alpha are one group, YCbCr three).
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        Group* g = groups_[i].get();
        // planes[i] belongs to groups_[i] for each group. Grey's extra alpha entry comes after its
        // only group's, and the loop over k drops the rows of both buffers.
        const int used = planes[i].rows;
        for (int k = 0; k < 2; ++k)
            if (!g->pending[k].empty())
                g->pending[k].erase(g->pending[k].begin(),
                                    g->pending[k].begin() +
                                        std::ptrdiff_t(std::size_t(used) * g->rowBytes(k)));
        g->pendingRows -= used;
        // rowsReady() needs this total to know how far down the output a chroma group reaches.
        g->taken += used;
    }
    taken_ += rows;
    return band;
}

Picture scalePicture(const Picture& picture, PictureSize target) {
    PictureScaler scaler(picture, target);
    scaler.push(picture);
    return scaler.take(scaler.rowsReady());
}

void scaleToChoice(Picture& picture, const SizeChoice& size, GainMap* gainMap) {
    const PictureSize from{picture.width, picture.height};
    const PictureSize to = scaledSize(from.width, from.height, size);
    if (to == from)
        return;
    // The new picture is complete before the old one is replaced, so both are in memory for a
    // while, and a throw leaves `picture` as it was.
    picture = scalePicture(picture, to);
    if (gainMap)
        scaleGainMap(*gainMap, from, to);
}

void scaleGainMap(GainMap& map, PictureSize from, PictureSize to) {
    if (map.width <= 0 || map.height <= 0 || from.width <= 0 || from.height <= 0)
        return;
    // The map's own size is scaled by the picture's ratio: a map 1008 wide, for a picture going
    // from 4032 to 2016, becomes 504. It is never enlarged.
    const int width = std::min(map.width, roundedSide(double(map.width) * to.width / from.width));
    const int height =
        std::min(map.height, roundedSide(double(map.height) * to.height / from.height));
    if (width == map.width && height == map.height)
        return;
    const int c = map.channels;
    FixedResampler resampler(map.width, map.height, width, height, c);
    std::vector<uint8_t> scaled;
    scaled.reserve(std::size_t(width) * std::size_t(height) * std::size_t(c));
    const std::size_t rowBytes = std::size_t(map.width) * std::size_t(c);
    const std::size_t outBytes = std::size_t(width) * std::size_t(c);
    for (int y = 0; y < map.height; ++y)
        resampler.push(map.samples.data() + std::size_t(y) * rowBytes, [&](const uint8_t* out) {
            scaled.insert(scaled.end(), out, out + outBytes);
        });
    // Samples and dimensions change together and only after the last push, as the resampler reads
    // the old samples until then.
    map.samples = std::move(scaled);
    map.width = width;
    map.height = height;
}

} // namespace heifconvert
