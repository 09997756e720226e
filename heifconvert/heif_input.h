// A HEIF/HEIC/AVIF file opened with libheif (its security limits on) and its top-level
// images decoded for the JPEG or PNG writer.
//
// Threads: one HeifInput per call and thread; each owns its libheif context.
#pragma once

#include "icc_from_nclx.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct heif_context;
struct heif_image_handle;
struct heif_image;

namespace heifconvert {

struct HandleDeleter {
    void operator()(heif_image_handle* h) const;
};
struct ImageDeleter {
    void operator()(heif_image* i) const;
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

enum class YuvMatrix { jfif, bt601Limited, bt709Limited, bt709Full, bt2020Limited, bt2020Full };

// How a conversion decodes. The fast path (the default) decodes HEVC with the library's decoder
// on libavcodec (hevc_decoder.h) and converts colour with libyuv; the reference path leaves both to
// libheif's defaults, for comparing the two.
struct DecodeOptions {
    bool reference = false;
    bool spareCores = false; // HEIFCONVERT_SPARE_CORES
    // The file's bytes, which HeifInput keeps (for contexts of other threads over them).
    const std::vector<uint8_t>* fileBytes = nullptr;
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

// What travels with the pixels into the output file.
struct Metadata {
    std::vector<uint8_t> exif; // TIFF block; Orientation 1 where the file turned the pixels
    std::vector<uint8_t> xmp;
    std::vector<uint8_t> icc; // the source's, or one built from its nclx description
};

class HeifInput {
public:
    // Reads and parses the file. Throws ConvertError: input unreadable (missing, not HEIF),
    // no image, decode failed (damaged structure), limits exceeded.
    explicit HeifInput(const std::string& path, const DecodeOptions& options = {});
    ~HeifInput();
    HeifInput(const HeifInput&) = delete;
    HeifInput& operator=(const HeifInput&) = delete;

    int imageCount() const { return int(ids_.size()); }
    const DecodeOptions& options() const { return options_; }
    const struct timespec& modificationTime() const { return mtime_; }

    // The index-th top-level image in the file's order.
    HandlePtr handle(int index) const;
    heif_context* context() const { return ctx_.get(); }

private:
    DecodeOptions options_;
    std::vector<uint8_t> bytes_;
    // Owned, so that a constructor that throws after the allocation still frees it.
    struct ContextFree {
        void operator()(heif_context* c) const;
    };
    std::unique_ptr<heif_context, ContextFree> ctx_;
    std::vector<uint32_t> ids_;
    struct timespec mtime_ {};
};

// Size after the file's transformations (rotation, mirror, crop).
int displayWidth(heif_image_handle* h);
int displayHeight(heif_image_handle* h);

// Decodes with the transformations applied (by libheif, or by us where libheif cannot: `ctx` is
// the handle's context). For JPEG the result is YCbCr planes in the source's own subsampling
// when that needs no colour conversion (BT.601 full range, no alpha), grey for monochrome,
// interleaved RGB(A) otherwise. For PNG: grey for monochrome, interleaved RGB(A) otherwise.
// Throws ConvertError (decode failed, limits exceeded).
Picture decodeForJpeg(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options);
Picture decodeForPng(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options);

// EXIF, XMP and the colour profile of an image (`ctx`: the handle's context); `grey` says which
// kind of profile to build from an nclx description.
Metadata metadataOf(heif_context* ctx, heif_image_handle* h, bool grey);

} // namespace heifconvert
