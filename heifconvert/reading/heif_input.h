// SPDX-License-Identifier: GPL-3.0-or-later
// A HEIF/HEIC/AVIF file opened with libheif (its security limits on) and its top-level
// images decoded for the JPEG or PNG writer.
//
// Threads: one HeifInput per call and thread; each owns its libheif context.
#pragma once

#include "picture.h"
#include "reading/input_file.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace heifconvert {

class HeifInput {
public:
    // Opens the file and reads its structure. Throws ConvertError: input unreadable (missing, not
    // HEIF), no image, decode failed (damaged structure), limits exceeded.
    explicit HeifInput(const std::string& path, const DecodeOptions& options = {});
    ~HeifInput();
    HeifInput(const HeifInput&) = delete;
    HeifInput& operator=(const HeifInput&) = delete;

    int imageCount() const { return int(ids_.size()); }
    const DecodeOptions& options() const { return options_; }
    const struct timespec& modificationTime() const { return file_.modificationTime(); }
    // Throws when a read failed or the file changed since it was opened
    // (InputFile::checkIntact).
    void checkIntact() const { file_.checkIntact(); }

    // The index-th top-level image in the file's order.
    HandlePtr handle(int index) const;
    heif_context* context() const { return ctx_.get(); }

private:
    DecodeOptions options_;
    InputFile file_;
    FileCursor cursor_; // the context's: declared before it, so that it outlives it
    // Owned, so that a constructor that throws after the allocation still frees it.
    struct ContextFree {
        void operator()(heif_context* c) const;
    };
    std::unique_ptr<heif_context, ContextFree> ctx_;
    std::vector<uint32_t> ids_;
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

// The matrix and range of decoded YCbCr planes (unspecified taken as BT.601, as libheif does).
// False for matrices that libyuv does not handle.
bool yuvMatrixOf(heif_image* img, YuvMatrix& matrix);
bool yuvMatrixOf(const heif_color_profile_nclx* nclx, YuvMatrix& matrix); // null: none given

// Whether libyuv converts YCbCr planes of `bits` bits in `chroma` to RGB.
bool libyuvConverts(int bits, heif_chroma chroma);

// EXIF, XMP and the colour profile of an image (`ctx`: the handle's context); `grey` says which
// kind of profile to build from an nclx description.
Metadata metadataOf(heif_context* ctx, heif_image_handle* h, bool grey);

} // namespace heifconvert
