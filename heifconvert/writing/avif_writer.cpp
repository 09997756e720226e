// SPDX-License-Identifier: GPL-3.0-or-later
// AVIF through libheif's encoder. YCbCr planes in a matrix the decoder knows go to the encoder as
// they are (chroma averaged down to 4:2:0, depth brought to 8 or 10 bits), signalled with their
// own matrix and range, so that nothing converts to RGB and back; RGB, grey and pictures with
// alpha go as libheif converts them.
#include "writing/avif_writer.h"

#include "chosen_output.h"
#include "convert_error.h"
#include "hdr_layout.h"
#include "pixels/plane_resample.h"
#include "reading/heif_input.h"
#include "writing/hdr_jpeg.h"
#include <heifconvert/heifconvert.h>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace heifconvert {

namespace {

// AV1's largest frame side.
constexpr int kMaxAvifSide = 65536;

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct OptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
using NclxPtr = std::unique_ptr<heif_color_profile_nclx, NclxFree>;

void check(const heif_error& err, const char* what) {
    if (err.code == heif_error_Ok)
        return;
    const int code = err.code == heif_error_Memory_allocation_error ? HEIFCONVERT_LIMITS_EXCEEDED
                                                                    : HEIFCONVERT_INTERNAL_ERROR;
    throw ConvertError(code, std::string(what) + ": " + (err.message ? err.message : ""));
}

// A table from samples of `bits` bits to `outBits` bits (equal, or fewer: rounded).
std::vector<uint16_t> depthTable(int bits, int outBits) {
    std::vector<uint16_t> table(std::size_t(1) << bits);
    const int shift = bits - outBits;
    const unsigned outMax = (1u << outBits) - 1;
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = uint16_t(
            shift <= 0 ? v
                       : std::min<unsigned>((unsigned(v) + (1u << (shift - 1))) >> shift, outMax));
    return table;
}

std::vector<uint8_t> narrowTable(int bits) {
    const std::vector<uint16_t> wide = depthTable(bits, 8);
    return {wide.begin(), wide.end()};
}

// Source plane `src` (`bits` deep, `srcWidth` samples by `srcHeight` rows) into `out`,
// averaged by `sx` x `sy`, at `outBits`.
void copyPlane(const uint8_t* src, int srcStride, int srcWidth, int srcHeight, int bits,
               uint8_t* out, int outStride, int width, int height, int sx, int sy, int outBits) {
    if (outBits > 8)
        resamplePlane<uint16_t, uint16_t>(src, srcStride, srcWidth, srcHeight, sx, sy,
                                          depthTable(bits, outBits), out, outStride, width, height);
    else if (bits > 8)
        resamplePlane<uint16_t, uint8_t>(src, srcStride, srcWidth, srcHeight, sx, sy,
                                         narrowTable(bits), out, outStride, width, height);
    else
        resamplePlane<uint8_t, uint8_t>(src, srcStride, srcWidth, srcHeight, sx, sy, narrowTable(8),
                                        out, outStride, width, height);
}

// Plane `c` of `p` as channel `channel` of `img` (added here, `width` x `height`).
void addPlane(const Picture& p, int c, heif_image* img, heif_channel channel, int width, int height,
              int sx, int sy, int outBits) {
    check(heif_image_add_plane(img, channel, width, height, outBits), "AVIF image");
    int stride = 0;
    uint8_t* out = heif_image_get_plane(img, channel, &stride);
    copyPlane(p.plane[c], p.stride[c], p.planeWidth[c], p.planeHeight[c], p.bits, out, stride,
              width, height, sx, sy, outBits);
}

// The matrix code and range of decoded planes.
void describeMatrix(YuvMatrix m, heif_color_profile_nclx& nclx) {
    switch (m) {
    case YuvMatrix::bt601Limited:
    case YuvMatrix::jfif:
        nclx.matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        break;
    case YuvMatrix::bt709Limited:
    case YuvMatrix::bt709Full:
        nclx.matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_709_5;
        break;
    case YuvMatrix::bt2020Limited:
    case YuvMatrix::bt2020Full:
        nclx.matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance;
        break;
    }
    nclx.full_range_flag =
        m == YuvMatrix::jfif || m == YuvMatrix::bt709Full || m == YuvMatrix::bt2020Full;
}

// The picture as a libheif image to encode, at `outBits` (8 or 10).
ImagePtr imageOf(const Picture& p, int outBits) {
    heif_image* raw = nullptr;
    const int w = p.width, h = p.height;
    if (p.layout == Picture::Layout::ycbcr) {
        check(heif_image_create(w, h, heif_colorspace_YCbCr, heif_chroma_420, &raw), "AVIF image");
        ImagePtr img(raw);
        const int sx = p.subsampling == 444 ? 2 : 1;
        const int sy = p.subsampling == 420 ? 1 : 2;
        addPlane(p, 0, img.get(), heif_channel_Y, w, h, 1, 1, outBits);
        addPlane(p, 1, img.get(), heif_channel_Cb, (w + 1) / 2, (h + 1) / 2, sx, sy, outBits);
        addPlane(p, 2, img.get(), heif_channel_Cr, (w + 1) / 2, (h + 1) / 2, sx, sy, outBits);
        return img;
    }
    if (p.layout == Picture::Layout::grey) {
        check(heif_image_create(w, h, heif_colorspace_monochrome, heif_chroma_monochrome, &raw),
              "AVIF image");
        ImagePtr img(raw);
        addPlane(p, 0, img.get(), heif_channel_Y, w, h, 1, 1, outBits);
        if (p.alpha) {
            addPlane(p, 3, img.get(), heif_channel_Alpha, w, h, 1, 1, outBits);
            heif_image_set_premultiplied_alpha(img.get(), p.premultiplied);
        }
        return img;
    }
    // Interleaved RGB(A): one plane of w * channels samples a row.
    const int channels = p.alpha ? 4 : 3;
    const heif_chroma chroma =
        outBits > 8
            ? (p.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
            : (p.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    check(heif_image_create(w, h, heif_colorspace_RGB, chroma, &raw), "AVIF image");
    ImagePtr img(raw);
    check(heif_image_add_plane(img.get(), heif_channel_interleaved, w, h, outBits), "AVIF image");
    int stride = 0;
    uint8_t* out = heif_image_get_plane(img.get(), heif_channel_interleaved, &stride);
    copyPlane(p.plane[0], p.stride[0], w * channels, h, p.bits, out, stride, w * channels, h, 1, 1,
              outBits);
    heif_image_set_premultiplied_alpha(img.get(), p.alpha && p.premultiplied);
    return img;
}

// The source's own colour description, or sRGB's where it has none (as libheif reads such a
// file); the matrix and range are set for the planes written.
NclxPtr sourceColour(heif_image_handle* h) {
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(h, &nclx).code != heif_error_Ok || !nclx) {
        nclx = heif_nclx_color_profile_alloc();
        if (!nclx)
            throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "not enough memory for this image");
        nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    }
    return NclxPtr(nclx);
}

// The HDR light levels of a PQ or HLG source, read before its pixels are scaled and kept
// beside the pixels written.
struct LightLevels {
    std::optional<heif_content_light_level> clli;
    std::optional<heif_mastering_display_colour_volume> mdcv;
};

LightLevels lightLevelsOf(heif_image_handle* h, const heif_image* decoded) {
    LightLevels levels;
    heif_content_light_level clli{};
    if (heif_image_handle_get_content_light_level(h, &clli))
        levels.clli = clli;
    auto* source = const_cast<heif_image*>(decoded);
    if (source && heif_image_has_mastering_display_colour_volume(source)) {
        heif_mastering_display_colour_volume mdcv{};
        heif_image_get_mastering_display_colour_volume(source, &mdcv);
        levels.mdcv = mdcv;
    }
    return levels;
}

void keepLightLevels(const LightLevels& levels, heif_image* img) {
    if (levels.clli)
        heif_image_set_content_light_level(img, &*levels.clli);
    if (levels.mdcv)
        heif_image_set_mastering_display_colour_volume(img, &*levels.mdcv);
}

std::unique_ptr<heif_encoder, EncoderFree> av1Encoder(heif_context* ctx, int quality, int speed) {
    // aom by choice: at equal size it is faster than SVT-AV1 1.4 (bench/), and it takes any
    // picture size.
    const heif_encoder_descriptor* descriptor = nullptr;
    heif_encoder* encoder = nullptr;
    if (heif_get_encoder_descriptors(heif_compression_AV1, "aom", &descriptor, 1) == 1)
        check(heif_context_get_encoder(ctx, descriptor, &encoder), "AV1 encoder");
    else if (heif_context_get_encoder_for_format(ctx, heif_compression_AV1, &encoder).code !=
             heif_error_Ok)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                           "no AV1 encoder: libheif's aom encoder plugin is not installed");
    std::unique_ptr<heif_encoder, EncoderFree> owned(encoder);
    check(heif_encoder_set_lossy_quality(encoder, std::clamp(quality, 1, 100)), "AV1 encoder");
    // Another encoder's scale may differ: its own default then.
    heif_encoder_set_parameter_integer(encoder, "speed",
                                       speed < 0 ? kDefaultAvifSpeed : std::clamp(speed, 0, 9));
    return owned;
}

struct FileSink {
    FILE* out = nullptr;
    bool failed = false;
    static heif_error write(heif_context*, const void* data, size_t size, void* userdata) {
        auto* sink = static_cast<FileSink*>(userdata);
        if (std::fwrite(data, 1, size, sink->out) != size || std::fflush(sink->out) != 0) {
            sink->failed = true;
            return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
                    "cannot write the AVIF file"};
        }
        return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
    }
};

} // namespace

void writeAvif(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options,
               const ConvertChoices& choices, FILE* out) {
    const PictureSize shown{displayWidth(h), displayHeight(h)};
    const bool toSrgb = choices.colour == ColourChoice::srgb;
    // sRGB is made of RGB samples, and of an SDR picture: a PQ or HLG one is tone-mapped first.
    std::optional<SdrRendition> sdr;
    if (toSrgb)
        sdr = sdrRenditionOf(ctx, h, options, false);
    Picture decoded = sdr      ? Picture{}
                      : toSrgb ? decodeForPng(ctx, h, options)
                               : decodeForJpeg(ctx, h, options);
    Picture& picture = sdr ? sdr->sdr.picture : decoded;
    const bool grey = picture.layout == Picture::Layout::grey;
    Metadata metadata = sdr ? std::move(sdr->metadata) : metadataOf(ctx, h, grey);
    const bool inSrgb = toSrgbAsChosen(picture, metadata.icc, choices);
    const HdrLayout signal = hdrSignalLayout(h);
    const bool hdr = !sdr && (signal == HdrLayout::pq || signal == HdrLayout::hlg);
    const LightLevels levels = hdr ? lightLevelsOf(h, picture.image.get()) : LightLevels{};
    scaleToChoice(picture, choices.size, nullptr);
    metadataAsChosen(metadata, shown, choices, inSrgb);
    if (picture.width > kMaxAvifSide || picture.height > kMaxAvifSide)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED,
                           "the image is " + std::to_string(picture.width) + "x" +
                               std::to_string(picture.height) +
                               " pixels; an AVIF image holds at most " +
                               std::to_string(kMaxAvifSide) + " pixels a side");
    const int outBits = picture.bits > 8 ? 10 : 8;

    ImagePtr image = imageOf(picture, outBits);
    NclxPtr colour = sourceColour(h);
    if (inSrgb || sdr) {
        // Tone-mapped pictures are coded with the sRGB curve; in sRGB, with its primaries too.
        if (inSrgb)
            colour->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
        colour->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    }
    if (picture.layout == Picture::Layout::ycbcr) {
        describeMatrix(picture.matrix, *colour);
    } else {
        // libheif makes the YCbCr planes of RGB: BT.601, full range, as JPEG's.
        colour->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        colour->full_range_flag = 1;
    }
    if (hdr)
        keepLightLevels(levels, image.get());
    picture = Picture{}; // the decoded planes are no longer needed
    check(heif_image_set_nclx_color_profile(image.get(), colour.get()), "AVIF colour");
    // The source's own ICC profile, where it has one (or the sRGB profile it was converted to),
    // beside the description of the planes.
    const bool ownProfile = inSrgb || (!sdr && heif_image_handle_get_raw_color_profile_size(h) > 0);
    if (ownProfile && !metadata.icc.empty())
        check(heif_image_set_raw_color_profile(image.get(), "prof", metadata.icc.data(),
                                               metadata.icc.size()),
              "AVIF colour");

    std::unique_ptr<heif_context, ContextFree> output(heif_context_alloc());
    if (!output)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "not enough memory for this image");
    auto encoder = av1Encoder(output.get(), choices.encode.quality, choices.encode.speed);
    std::unique_ptr<heif_encoding_options, OptionsFree> encoding(heif_encoding_options_alloc());
    encoding->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    encoding->output_nclx_profile = colour.get();
    heif_image_handle* written = nullptr;
    check(heif_context_encode_image(output.get(), image.get(), encoder.get(), encoding.get(),
                                    &written),
          "AV1 encoder");
    HandlePtr handle(written);
    image.reset();
    if (!metadata.exif.empty())
        check(heif_context_add_exif_metadata(output.get(), handle.get(), metadata.exif.data(),
                                             int(metadata.exif.size())),
              "AVIF metadata");
    if (!metadata.xmp.empty())
        check(heif_context_add_XMP_metadata(output.get(), handle.get(), metadata.xmp.data(),
                                            int(metadata.xmp.size())),
              "AVIF metadata");

    FileSink sink{out};
    heif_writer writer{1, &FileSink::write};
    const heif_error err = heif_context_write(output.get(), &writer, &sink);
    if (sink.failed)
        throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE, "cannot write the AVIF file");
    check(err, "AVIF file");
}

} // namespace heifconvert
