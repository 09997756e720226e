// SPDX-License-Identifier: GPL-3.0-or-later
// WebP output (libwebp), lossy or lossless, with EXIF, XMP and the ICC profile in their chunks
// (libwebpmux). Lossy WebP is BT.601 limited-range YCbCr 4:2:0: where the decoded picture
// already is BT.601 YCbCr (full or limited range, any depth and subsampling), its planes are
// brought to that by a table per sample and a chroma average, with no conversion to RGB and
// back; any other picture goes to libwebp as ARGB.
#include "convert_error.h"
#include "pixels/plane_resample.h"
#include "pixels/sample_rows.h"
#include "pixels/yuv_rows.h"
#include "writing/image_writers.h"
#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

namespace heifconvert {

namespace {

// What a lossless output costs in time: libwebp's level 6 of 9, cwebp's own default.
constexpr int kLosslessLevel = 6;

// libwebp's planes, freed with the picture whatever happens.
struct WebpPicture {
    WebPPicture pic;
    WebpPicture() {
        if (!WebPPictureInit(&pic))
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "WebP encoder: version mismatch");
    }
    ~WebpPicture() { WebPPictureFree(&pic); }
    WebpPicture(const WebpPicture&) = delete;
    WebpPicture& operator=(const WebpPicture&) = delete;
};

struct MemoryWriter {
    WebPMemoryWriter writer;
    MemoryWriter() { WebPMemoryWriterInit(&writer); }
    ~MemoryWriter() { WebPMemoryWriterClear(&writer); }
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;
};

struct MuxFree {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Whether the picture's planes become WebP's own YCbCr by tables alone.
bool takesPlanes(const Picture& p) {
    return p.layout == Picture::Layout::ycbcr &&
           (p.matrix == YuvMatrix::jfif || p.matrix == YuvMatrix::bt601Limited);
}

// Sample `v` of a BT.601 plane (`bits` deep, full or limited range) as an 8-bit limited-range
// sample: luma 16..235, chroma 16..240 around 128.
std::vector<uint8_t> limitedRangeTable(int bits, bool full, bool chroma) {
    const int max = (1 << bits) - 1;
    std::vector<uint8_t> table(std::size_t(max) + 1);
    for (int v = 0; v <= max; ++v) {
        double out;
        if (!full)
            out = v / double(1 << (bits - 8));
        else if (chroma)
            out = 128.0 + 224.0 * (v - (1 << (bits - 1))) / max;
        else
            out = 16.0 + 219.0 * v / max;
        table[std::size_t(v)] = uint8_t(std::clamp(out + 0.5, 0.0, 255.0));
    }
    return table;
}

// YCbCr planes of `p` as WebP's 4:2:0 limited range, into planes owned by `pic`.
void takeYcbcr(const Picture& p, WebPPicture& pic) {
    pic.use_argb = 0;
    pic.colorspace = WEBP_YUV420;
    if (!WebPPictureAlloc(&pic))
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "not enough memory for this image");
    const bool full = p.matrix == YuvMatrix::jfif;
    const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    const int sx = p.subsampling == 444 ? 2 : 1;
    const int sy = p.subsampling == 420 ? 1 : 2;
    const std::vector<uint8_t> luma = limitedRangeTable(p.bits, full, false);
    const std::vector<uint8_t> chroma = limitedRangeTable(p.bits, full, true);
    auto map = [&](auto sample) {
        using Sample = decltype(sample);
        auto plane = [&](int c, int fx, int fy, const std::vector<uint8_t>& table, uint8_t* out,
                         int outStride, int width, int height) {
            resamplePlane<Sample, uint8_t>(p.plane[c], p.stride[c], p.planeWidth[c],
                                           p.planeHeight[c], fx, fy, table, out, outStride, width,
                                           height);
        };
        plane(0, 1, 1, luma, pic.y, pic.y_stride, p.width, p.height);
        plane(1, sx, sy, chroma, pic.u, pic.uv_stride, cw, ch);
        plane(2, sx, sy, chroma, pic.v, pic.uv_stride, cw, ch);
    };
    if (p.bits > 8)
        map(uint16_t{});
    else
        map(uint8_t{});
}

// Straight 8-bit RGBA of row y of an interleaved or grey picture, in `rgba`.
void rgbaRow(const Picture& p, int y, std::vector<uint8_t>& scratch, uint8_t* rgba) {
    const int w = p.width;
    if (p.layout == Picture::Layout::grey) {
        scratch.resize(std::size_t(w) * 2);
        uint8_t* grey = scratch.data();
        uint8_t* alpha = grey + w;
        const uint8_t* g = p.plane[0] + std::size_t(y) * std::size_t(p.stride[0]);
        const uint8_t* a =
            p.alpha ? p.plane[3] + std::size_t(y) * std::size_t(p.stride[3]) : nullptr;
        if (p.bits > 8) {
            deepRowTo8(reinterpret_cast<const uint16_t*>(g), grey, w, p.bits);
            if (a)
                deepRowTo8(reinterpret_cast<const uint16_t*>(a), alpha, w, p.bits);
        } else {
            std::memcpy(grey, g, std::size_t(w));
            if (a)
                std::memcpy(alpha, a, std::size_t(w));
        }
        for (int x = 0; x < w; ++x) {
            const uint8_t av = a ? alpha[x] : 255;
            uint8_t gv = grey[x];
            if (a && p.premultiplied)
                gv = av ? uint8_t(std::min(255, (gv * 255 + av / 2) / av)) : 0;
            rgba[4 * x] = rgba[4 * x + 1] = rgba[4 * x + 2] = gv;
            rgba[4 * x + 3] = av;
        }
        return;
    }
    const int channels = p.alpha ? 4 : 3;
    const uint8_t* row = p.plane[0] + std::size_t(y) * std::size_t(p.stride[0]);
    const uint8_t* samples = row;
    if (p.bits > 8) {
        scratch.resize(std::size_t(w) * std::size_t(channels));
        deepRowTo8(reinterpret_cast<const uint16_t*>(row), scratch.data(), w * channels, p.bits);
        samples = scratch.data();
    }
    for (int x = 0; x < w; ++x) {
        rgba[4 * x] = samples[channels * x];
        rgba[4 * x + 1] = samples[channels * x + 1];
        rgba[4 * x + 2] = samples[channels * x + 2];
        rgba[4 * x + 3] = channels == 4 ? samples[channels * x + 3] : 255;
    }
    if (p.alpha && p.premultiplied)
        unpremultiplyRow8(rgba, w, 4);
}

// Any picture as ARGB in `pic` (libwebp's 32-bit A,R,G,B words, which are B,G,R,A bytes on
// little-endian machines, as libyuv's ARGB is).
void takeArgb(const Picture& p, WebPPicture& pic) {
    pic.use_argb = 1;
    if (!WebPPictureAlloc(&pic))
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "not enough memory for this image");
    std::vector<uint8_t> scratch, rgba(std::size_t(p.width) * 4);
    // Depths libyuv has no conversion for go to it as 8-bit rows.
    const bool narrow = p.layout == Picture::Layout::ycbcr && p.bits > 8 &&
                        !(p.bits == 10 || (p.bits == 12 && p.subsampling == 420));
    Picture shape8;
    shape8.layout = Picture::Layout::ycbcr;
    shape8.width = p.width;
    shape8.subsampling = p.subsampling;
    shape8.matrix = p.matrix;
    std::vector<uint8_t> rows8;
    if (narrow)
        rows8.resize(std::size_t(p.planeWidth[0]) + 2 * std::size_t(p.planeWidth[1]));
    for (int y = 0; y < p.height; ++y) {
        uint32_t* out = pic.argb + std::size_t(y) * std::size_t(pic.argb_stride);
        if (p.layout == Picture::Layout::ycbcr) {
            // One row at a time: 4:2:0 chroma row y/2 serves rows y and y+1.
            const int cy = p.subsampling == 420 ? y / 2 : y;
            const uint8_t* src[3] = {p.plane[0] + std::size_t(y) * std::size_t(p.stride[0]),
                                     p.plane[1] + std::size_t(cy) * std::size_t(p.stride[1]),
                                     p.plane[2] + std::size_t(cy) * std::size_t(p.stride[2])};
            auto* bgrx = reinterpret_cast<uint8_t*>(out);
            if (narrow) {
                uint8_t* dst[3] = {rows8.data(), rows8.data() + p.planeWidth[0],
                                   rows8.data() + p.planeWidth[0] + p.planeWidth[1]};
                for (int c = 0; c < 3; ++c)
                    deepRowTo8(reinterpret_cast<const uint16_t*>(src[c]), dst[c], p.planeWidth[c],
                               p.bits);
                const uint8_t* src8[3] = {dst[0], dst[1], dst[2]};
                const int strides8[3] = {p.planeWidth[0], p.planeWidth[1], p.planeWidth[1]};
                yuvRowsToBgrx(shape8, src8, strides8, 1, bgrx);
            } else {
                yuvRowsToBgrx(p, src, p.stride, 1, bgrx);
            }
            // BGRX: the fourth byte is opaque already (libyuv writes 255).
            continue;
        }
        rgbaRow(p, y, scratch, rgba.data());
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = rgba.data() + 4 * x;
            out[x] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        }
    }
}

std::string encoderError(WebPEncodingError code) {
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "not enough memory for this image";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the image needs more data than a lossy WebP file can hold at this quality";
    default:
        return "WebP encoder failed (libwebp error " + std::to_string(int(code)) + ")";
    }
}

int encoderErrorCode(WebPEncodingError code) {
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return HEIFCONVERT_LIMITS_EXCEEDED;
    default:
        return HEIFCONVERT_INTERNAL_ERROR;
    }
}

void writeAll(FILE* out, const uint8_t* data, std::size_t size) {
    if (std::fwrite(data, 1, size, out) != size || std::fflush(out) != 0)
        throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE, "cannot write the WebP file");
}

// The encoded image with the metadata chunks beside it (the extended layout only when there is
// metadata to carry).
void writeWithMetadata(FILE* out, const WebPMemoryWriter& image, const Metadata& metadata) {
    if (metadata.exif.empty() && metadata.xmp.empty() && metadata.icc.empty()) {
        writeAll(out, image.mem, image.size);
        return;
    }
    const WebPData bitstream{image.mem, image.size};
    std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxCreate(&bitstream, 0));
    if (!mux)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "WebP muxer: cannot read the image");
    auto chunk = [&](const char* fourcc, const std::vector<uint8_t>& body) {
        if (body.empty())
            return;
        const WebPData data{body.data(), body.size()};
        if (WebPMuxSetChunk(mux.get(), fourcc, &data, 0) != WEBP_MUX_OK)
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                               std::string("WebP muxer: cannot add the ") + fourcc + " chunk");
    };
    chunk("ICCP", metadata.icc);
    chunk("EXIF", metadata.exif);
    chunk("XMP ", metadata.xmp);
    WebPData assembled{};
    const WebPMuxError assembledOk = WebPMuxAssemble(mux.get(), &assembled);
    struct Clear {
        WebPData* data;
        ~Clear() { WebPDataClear(data); }
    } clear{&assembled};
    if (assembledOk != WEBP_MUX_OK)
        throw ConvertError(assembledOk == WEBP_MUX_MEMORY_ERROR ? HEIFCONVERT_LIMITS_EXCEEDED
                                                                : HEIFCONVERT_INTERNAL_ERROR,
                           "WebP muxer: cannot assemble the file");
    writeAll(out, assembled.bytes, assembled.size);
}

} // namespace

void writeWebp(FILE* out, Picture& picture, int quality, bool lossless, const Metadata& metadata) {
    if (picture.width > WEBP_MAX_DIMENSION || picture.height > WEBP_MAX_DIMENSION)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED,
                           "the image is " + std::to_string(picture.width) + "x" +
                               std::to_string(picture.height) +
                               " pixels; a WebP file holds at most " +
                               std::to_string(WEBP_MAX_DIMENSION) + " pixels a side");
    WebPConfig config;
    const float factor = float(std::clamp(quality, 1, 100));
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, factor) ||
        (lossless && !WebPConfigLosslessPreset(&config, kLosslessLevel)))
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "WebP encoder: version mismatch");
    // The encoder's second thread overlaps its analysis with the coding.
    config.thread_level = 1;

    WebpPicture pic;
    pic.pic.width = picture.width;
    pic.pic.height = picture.height;
    if (!lossless && takesPlanes(picture))
        takeYcbcr(picture, pic.pic);
    else
        takeArgb(picture, pic.pic);
    picture = Picture{}; // the source planes are no longer needed

    MemoryWriter encoded;
    pic.pic.writer = WebPMemoryWrite;
    pic.pic.custom_ptr = &encoded.writer;
    if (!WebPEncode(&config, &pic.pic))
        throw ConvertError(encoderErrorCode(pic.pic.error_code), encoderError(pic.pic.error_code));
    WebPPictureFree(&pic.pic);
    writeWithMetadata(out, encoded.writer, metadata);
}

} // namespace heifconvert
