// SPDX-License-Identifier: GPL-3.0-or-later
// A decoded picture as the encoders take it, what travels with it into the output file, and
// how a conversion decodes: the values that the reader, the decoders, the transforms and the
// writers pass between them.
//
// Threads: plain values; a Picture belongs to the thread that decoded it.
#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace heifconvert {

class InputFile;

struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

enum class YuvMatrix { jfif, bt601Limited, bt709Limited, bt709Full, bt2020Limited, bt2020Full };

// How a conversion decodes. The fast path (the default) decodes HEVC with the library's decoder
// on libavcodec (hevc_decoder.h) and converts colour with libyuv; the reference path leaves both to
// libheif's defaults, for comparing the two.
struct DecodeOptions {
    bool reference = false;
    bool spareCores = false;   // HEIFCONVERT_SPARE_CORES
    bool wholePicture = false; // HEIFCONVERT_WHOLE_PICTURE
    bool keepGainMap = true;   // not HEIFCONVERT_NO_GAIN_MAP
    // The picture is written at about half its size or less: HEVC decodes without its in-loop
    // filters (hevc_decoder.h).
    bool reduced = false;
    // The file HeifInput opened (for contexts of other threads over it).
    const InputFile* file = nullptr;
};

// Sample planes ready for an encoder. Samples of more than 8 bits are uint16_t in host order
// with `bits` significant bits.
struct Picture {
    enum class Layout {
        ycbcr,       // three planes Y, Cb, Cr in `subsampling`; BT.601 full range
        interleaved, // one plane RGB or RGBA
        grey         // plane 0 grey, plane 3 alpha when `alpha`
    };
    Layout layout = Layout::interleaved;
    int width = 0, height = 0;
    int bits = 8;
    bool alpha = false;
    bool premultiplied = false;
    // 420, 422 or 444: of the planes (ycbcr) or of the source (for the JPEG sampling factors).
    int subsampling = 420;
    // ycbcr only: the planes' own matrix and range when they are not JPEG's (BT.601 full
    // range); the JPEG writer then converts them with libyuv, a strip of rows at a time.
    YuvMatrix matrix = YuvMatrix::jfif;
    uint8_t* plane[4] = {};
    int stride[4] = {};
    int planeWidth[4] = {};
    int planeHeight[4] = {};
    ImagePtr image; // owns the planes
};

// The description of `p` (layout, size, depth, alpha, sampling, matrix) without its planes.
inline Picture shapeOf(const Picture& p) {
    Picture shape;
    shape.layout = p.layout;
    shape.width = p.width;
    shape.height = p.height;
    shape.bits = p.bits;
    shape.alpha = p.alpha;
    shape.premultiplied = p.premultiplied;
    shape.subsampling = p.subsampling;
    shape.matrix = p.matrix;
    return shape;
}

// What travels with the pixels into the output file.
struct Metadata {
    std::vector<uint8_t> exif; // TIFF block; Orientation 1 where the file turned the pixels
    std::vector<uint8_t> xmp;
    std::vector<uint8_t> icc; // the source's, or one built from its nclx description
    // PNG only: the cICP chunk's body (primaries, transfer, matrix, range) of a PQ or HLG
    // picture, which viewers that read it show as HDR; the profile stays for the others.
    std::vector<uint8_t> cicp;
    // PNG only, beside cicp: the mDCV and cLLI chunks' bodies, from the source's mastering
    // display and content light level boxes (empty when it has none).
    std::vector<uint8_t> mdcv;
    std::vector<uint8_t> clli;
    // JPEG only: APP2 segments (each with its identifier) written after the profile.
    std::vector<std::vector<uint8_t>> app2;
};

} // namespace heifconvert
