// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/heif_input.h"

#include "hdr_layout.h"
#include "heif_box_check.h"
#include "metadata/container_xmp.h"
#include "metadata/icc_from_nclx.h"
#include "pixels/image_transforms.h"
#include "reading/grid_decode.h"
#include "reading/hevc_decoder.h"
#include "reading/input_file.h"

#include "convert_error.h"
#include "metadata/exif_block.h"
#include <heifconvert/heifconvert.h>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace heifconvert {

namespace {

// libheif's plugins are loaded once for the process and stay: loading them per call would
// cost more than many a small conversion.
void initLibheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

std::string messageOf(const heif_error& err) {
    std::string text = err.message && *err.message ? err.message : "unknown libheif error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool limitExceeded(const heif_error& err) {
    return err.subcode == heif_suberror_Security_limit_exceeded ||
           err.code == heif_error_Memory_allocation_error;
}

uint32_t fourcc(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// libheif refuses any single allocation above 512 MiB by default: less than the RGB planes of a
// 200-megapixel phone photo (600 MB; 1.6 GB with alpha at 16 bits). The limit is raised to an
// eighth of the machine's memory, so that two workers, each holding a few full-size copies,
// still fit; never lowered.
void fitMemoryLimitToMachine(heif_context* ctx) {
    heif_security_limits* limits = heif_context_get_security_limits(ctx);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (!limits || pages <= 0 || pageSize <= 0)
        return;
    const uint64_t share = uint64_t(pages) * uint64_t(pageSize) / 8;
    limits->max_memory_block_size = std::max<uint64_t>(limits->max_memory_block_size, share);
}

// A file of the HEIF family that holds an image sequence (a 'moov' box, a sequence brand) and
// no still image libheif can read: a "no image" case rather than a damaged file.
bool sequenceOnly(const InputFile& file) {
    bool sequenceBrand = false, movie = false;
    uint64_t o = 0;
    for (int boxes = 0; boxes < 100000 && o + 8 <= file.size(); ++boxes) {
        uint8_t head[16];
        if (!file.readAt(o, head, 8))
            break;
        uint64_t size = fourcc(head);
        const uint32_t type = fourcc(head + 4);
        if (size == 1 && o + 16 <= file.size() && file.readAt(o + 8, head + 8, 8))
            size = uint64_t(fourcc(head + 8)) << 32 | fourcc(head + 12);
        if (type == 0x66747970 /* ftyp */) {
            std::vector<uint8_t> box(
                std::size_t(std::min<uint64_t>({size, file.size() - o, 4096})));
            if (box.size() >= 8 && file.readAt(o, box.data(), box.size()))
                for (std::size_t b = 8; b + 4 <= box.size(); b += 4) {
                    const uint32_t brand = fourcc(&box[b]);
                    sequenceBrand |= brand == 0x6d736631 /* msf1 */ ||
                                     brand == 0x61766973 /* avis */ ||
                                     brand == 0x68657673 /* hevs */;
                }
        }
        movie |= type == 0x6d6f6f76; // moov
        if (size < 8)
            break;
        o += std::min<uint64_t>(size, file.size() - o);
    }
    return sequenceBrand && movie;
}

// A failure while reading the file's structure.
[[noreturn]] void throwReadError(const heif_error& err) {
    if (limitExceeded(err))
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, messageOf(err));
    if (err.code == heif_error_Unsupported_filetype ||
        err.code == heif_error_Input_does_not_exist || err.subcode == heif_suberror_No_ftyp_box)
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE,
                           "not a HEIF, HEIC or AVIF file (" + messageOf(err) + ")");
    if (err.subcode == heif_suberror_No_meta_box)
        throw ConvertError(HEIFCONVERT_NO_IMAGE, "no still image (" + messageOf(err) + ")");
    throw ConvertError(HEIFCONVERT_DECODE_FAILED, messageOf(err));
}

// libheif refused a feature it lacks (for one, cropping a picture of more than 8 bits).
class UnsupportedFeature : public ConvertError {
public:
    using ConvertError::ConvertError;
};

[[noreturn]] void throwDecodeError(const heif_error& err) {
    if (limitExceeded(err))
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, messageOf(err));
    if (err.code == heif_error_Unsupported_feature)
        throw UnsupportedFeature(HEIFCONVERT_DECODE_FAILED, messageOf(err));
    throw ConvertError(HEIFCONVERT_DECODE_FAILED, messageOf(err));
}

// A picture coded as one stream, not a grid of tiles. The tiles of a grid are small streams
// that would each start their own threads; and libheif 1.19 assembles some grids wrongly when it
// decodes their tiles on several threads, so a grid stays on the calling thread.
bool oneCodedPicture(heif_image_handle* h) {
    heif_image_tiling tiling{};
    return heif_image_handle_get_image_tiling(h, 0, &tiling).code == heif_error_Ok &&
           tiling.num_columns == 1 && tiling.num_rows == 1;
}

// `untransformed`: without the file's crop, rotation and mirror.
ImagePtr decode(heif_image_handle* h, heif_colorspace cs, heif_chroma chroma,
                const DecodeOptions& options, bool untransformed = false) {
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> opts(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    opts->ignore_transformations = untransformed ? 1 : 0;
    // Our decoder on libavcodec decodes HEVC about twice as fast as libheif's default. The id
    // names a decoder for HEVC only; libheif keeps its own choice (dav1d first) for AV1.
    if (!options.reference)
        opts->decoder_id = hevcDecoderId(options.reduced);
    std::optional<HevcDecoderOnAllCores> allCores;
    if (options.spareCores && oneCodedPicture(h))
        allCores.emplace();
    heif_image* img = nullptr;
    heif_error err = heif_decode_image(h, &img, cs, chroma, opts.get());
    if (err.code != heif_error_Ok && opts->decoder_id && !limitExceeded(err)) {
        heif_image_release(img);
        img = nullptr;
        opts->decoder_id = nullptr;
        err = heif_decode_image(h, &img, cs, chroma, opts.get());
    }
    ImagePtr owned(img);
    if (err.code != heif_error_Ok)
        throwDecodeError(err);
    if (!img)
        throw ConvertError(HEIFCONVERT_DECODE_FAILED, "the decoder returned no image");
    return owned;
}

void takePlane(Picture& p, int slot, heif_channel channel) {
    int stride = 0;
    p.plane[slot] = heif_image_get_plane(p.image.get(), channel, &stride);
    if (!p.plane[slot])
        throw ConvertError(HEIFCONVERT_DECODE_FAILED, "a decoded image lacks a plane");
    p.stride[slot] = stride;
    p.planeWidth[slot] = heif_image_get_width(p.image.get(), channel);
    p.planeHeight[slot] = heif_image_get_height(p.image.get(), channel);
}

void takeSize(Picture& p, heif_channel channel) {
    p.width = heif_image_get_primary_width(p.image.get());
    p.height = heif_image_get_primary_height(p.image.get());
    p.bits = heif_image_get_bits_per_pixel_range(p.image.get(), channel);
    if (p.width <= 0 || p.height <= 0 || p.bits < 1 || p.bits > 16)
        throw ConvertError(HEIFCONVERT_DECODE_FAILED, "the decoded image has no valid size");
}

int subsamplingOf(heif_chroma chroma) {
    switch (chroma) {
    case heif_chroma_420:
        return 420;
    case heif_chroma_422:
        return 422;
    default:
        return 444;
    }
}

Picture greyPicture(ImagePtr image, bool alpha) {
    Picture p;
    p.layout = Picture::Layout::grey;
    p.image = std::move(image);
    takeSize(p, heif_channel_Y);
    takePlane(p, 0, heif_channel_Y);
    p.alpha = alpha && heif_image_has_channel(p.image.get(), heif_channel_Alpha);
    if (p.alpha) {
        takePlane(p, 3, heif_channel_Alpha);
        p.premultiplied = heif_image_is_premultiplied_alpha(p.image.get()) != 0;
    }
    p.subsampling = 444;
    return p;
}

heif_chroma interleavedChroma(bool alpha, bool deep) {
    return alpha ? (deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA)
                 : (deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB);
}

Picture interleavedPicture(ImagePtr image, bool alpha, bool deep, int subsampling) {
    Picture p;
    p.layout = Picture::Layout::interleaved;
    p.image = std::move(image);
    takeSize(p, heif_channel_interleaved);
    takePlane(p, 0, heif_channel_interleaved);
    p.alpha = alpha;
    p.premultiplied = alpha && heif_image_is_premultiplied_alpha(p.image.get()) != 0;
    p.subsampling = subsampling;
    if (deep != (p.bits > 8)) // the layout the writer reads must be the one we asked for
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "unexpected sample depth from libheif");
    return p;
}

Picture decodeGrey(heif_image_handle* h, bool alpha, const DecodeOptions& options) {
    return greyPicture(decode(h, heif_colorspace_monochrome, heif_chroma_monochrome, options),
                       alpha);
}

Picture decodeInterleaved(heif_image_handle* h, bool alpha, bool deep, int subsampling,
                          const DecodeOptions& options) {
    return interleavedPicture(
        decode(h, heif_colorspace_RGB, interleavedChroma(alpha, deep), options), alpha, deep,
        subsampling);
}

// Decodes with `decodeAsIs`; where libheif cannot apply the file's transformations itself (a
// crop of more than 8 bits), decodes without them at full resolution and applies them here.
template <class DecodeAsIs>
Picture withTransformations(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options,
                            DecodeAsIs decodeAsIs) {
    try {
        return decodeAsIs();
    } catch (const UnsupportedFeature&) {
        const heif_item_id id = heif_image_handle_get_item_id(h);
        if (!ctx || !hasTransformations(ctx, id))
            throw;
        heif_colorspace cs = heif_colorspace_undefined;
        heif_chroma chroma = heif_chroma_undefined;
        heif_image_handle_get_preferred_decoding_colorspace(h, &cs, &chroma);
        const bool alpha = heif_image_handle_has_alpha_channel(h) != 0;
        const bool deep = heif_image_handle_get_luma_bits_per_pixel(h) > 8;
        if (cs == heif_colorspace_monochrome) {
            const ImagePtr raw =
                decode(h, heif_colorspace_monochrome, heif_chroma_monochrome, options, true);
            return greyPicture(applyTransformations(ctx, id, raw.get()), alpha);
        }
        const ImagePtr raw =
            decode(h, heif_colorspace_RGB, interleavedChroma(alpha, deep), options, true);
        return interleavedPicture(applyTransformations(ctx, id, raw.get()), alpha, deep,
                                  cs == heif_colorspace_YCbCr ? subsamplingOf(chroma) : 444);
    }
}

} // namespace

// The matrix and range of decoded YCbCr planes. JPEG's own colour space is BT.601, full
// range; libheif converts with BT.601 when a stream states no matrix, so "unspecified" is
// taken as BT.601 as well. False for matrices that libyuv does not handle.
bool yuvMatrixOf(heif_image* img, YuvMatrix& matrix) {
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(img, &nclx).code != heif_error_Ok)
        nclx = nullptr;
    const bool known = yuvMatrixOf(nclx, matrix);
    heif_nclx_color_profile_free(nclx);
    return known;
}

bool yuvMatrixOf(const heif_color_profile_nclx* nclx, YuvMatrix& matrix) {
    if (!nclx) {
        matrix = YuvMatrix::jfif;
        return true;
    }
    const int m = nclx->matrix_coefficients;
    const bool full = nclx->full_range_flag != 0;
    if (m == 2 || m == 5 || m == 6)
        matrix = full ? YuvMatrix::jfif : YuvMatrix::bt601Limited;
    else if (m == 1)
        matrix = full ? YuvMatrix::bt709Full : YuvMatrix::bt709Limited;
    else if (m == 9 || m == 10)
        matrix = full ? YuvMatrix::bt2020Full : YuvMatrix::bt2020Limited;
    else
        return false;
    return true;
}

// libyuv converts 8-bit 4:2:0, 4:2:2 and 4:4:4, 10-bit of the same, and 12-bit 4:2:0.
bool libyuvConverts(int bits, heif_chroma chroma) {
    return bits == 8 || bits == 10 || (bits == 12 && chroma == heif_chroma_420);
}

HeifInput::HeifInput(const std::string& path, const DecodeOptions& options)
    : options_(options), file_(path), cursor_(file_) {
    options_.file = &file_;
    initLibheif();

    // libheif 1.19 aborts the process on some boxes whose size does not fit the file.
    const HeifBoxFault fault =
        heifBoxFaultAt([this](uint64_t offset, unsigned char* to,
                              std::size_t count) { return file_.readAt(offset, to, count); },
                       file_.size());
    if (fault)
        throw ConvertError(HEIFCONVERT_DECODE_FAILED,
                           "the file is damaged: its '" + fault.printableType() +
                               (fault.kind == HeifBoxFault::PastEnd
                                    ? "' box runs past the end"
                                    : "' box is shorter than its own header"));
    ctx_.reset(heif_context_alloc());
    if (!ctx_)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "libheif could not make a context");
    // No tile threads: libheif 1.19 assembles some grids wrongly, and differently from run to
    // run, when it decodes their tiles on several threads (the chroma of a tile comes out
    // wrong). The workers keep the cores busy with one file each instead.
    heif_context_set_max_decoding_threads(ctx_.get(), 0);
    fitMemoryLimitToMachine(ctx_.get());
    const heif_error err = cursor_.readInto(ctx_.get());
    if (err.code != heif_error_Ok) {
        file_.checkIntact(); // a read that failed is no damaged file
        if (sequenceOnly(file_))
            throw ConvertError(HEIFCONVERT_NO_IMAGE,
                               "the file holds an image sequence but no still image (" +
                                   messageOf(err) + ")");
        throwReadError(err);
    }
    const int n = heif_context_get_number_of_top_level_images(ctx_.get());
    if (n <= 0)
        throw ConvertError(HEIFCONVERT_NO_IMAGE, "the file holds no image");
    ids_.resize(std::size_t(n));
    ids_.resize(
        std::size_t(heif_context_get_list_of_top_level_image_IDs(ctx_.get(), ids_.data(), n)));
    if (ids_.empty())
        throw ConvertError(HEIFCONVERT_NO_IMAGE, "the file holds no image");
}

HeifInput::~HeifInput() = default;

void HeifInput::ContextFree::operator()(heif_context* c) const {
    heif_context_free(c);
}

HandlePtr HeifInput::handle(int index) const {
    heif_image_handle* h = nullptr;
    const heif_error err =
        heif_context_get_image_handle(ctx_.get(), ids_.at(std::size_t(index)), &h);
    HandlePtr owned(h);
    if (err.code != heif_error_Ok)
        throwReadError(err);
    return owned;
}

int displayWidth(heif_image_handle* h) {
    return heif_image_handle_get_width(h);
}
int displayHeight(heif_image_handle* h) {
    return heif_image_handle_get_height(h);
}

namespace {

// Decoded YCbCr planes with the file's transformations applied: by libyuv where they are
// rotations and mirrors of planes that turn one by one, else by libheif.
ImagePtr decodeYcbcr(heif_context* ctx, heif_image_handle* h, heif_chroma chroma,
                     const DecodeOptions& options) {
    const heif_item_id id = heif_image_handle_get_item_id(h);
    const bool transformed = ctx && hasEffectiveTransformations(ctx, id);
    const bool weTurn = !options.reference && ctx && transformed &&
                        (chroma == heif_chroma_420 || chroma == heif_chroma_444) &&
                        onlyRotationsAndMirrors(ctx, id);
    // A grid with cores to spare: its tiles on every core.
    if (!options.reference && options.spareCores && options.file && ctx && (!transformed || weTurn))
        if (ImagePtr grid =
                decodeGridOnThreads(*options.file, ctx, id, chroma, options.reduced,
                                    int(std::max(1u, std::thread::hardware_concurrency()))))
            return transformed ? rotateAndMirrorYcbcr(ctx, id, grid.get()) : std::move(grid);
    if (!weTurn)
        return decode(h, heif_colorspace_YCbCr, chroma, options);
    const ImagePtr raw = decode(h, heif_colorspace_YCbCr, chroma, options, true);
    if (heif_image_get_colorspace(raw.get()) != heif_colorspace_YCbCr ||
        heif_image_get_chroma_format(raw.get()) != chroma)
        return decode(h, heif_colorspace_YCbCr, chroma, options);
    return rotateAndMirrorYcbcr(ctx, id, raw.get());
}

Picture decodeForJpegAsIs(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options) {
    heif_colorspace cs = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    heif_image_handle_get_preferred_decoding_colorspace(h, &cs, &chroma);
    const bool alpha = heif_image_handle_has_alpha_channel(h) != 0;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(h) > 8;
    if (cs == heif_colorspace_monochrome)
        return decodeGrey(h, alpha, options);
    if (cs == heif_colorspace_YCbCr && !alpha &&
        (chroma == heif_chroma_420 || chroma == heif_chroma_422 || chroma == heif_chroma_444)) {
        Picture p;
        p.layout = Picture::Layout::ycbcr;
        p.image = decodeYcbcr(ctx, h, chroma, options);
        YuvMatrix matrix = YuvMatrix::jfif;
        if (heif_image_get_colorspace(p.image.get()) == heif_colorspace_YCbCr &&
            heif_image_get_chroma_format(p.image.get()) == chroma &&
            yuvMatrixOf(p.image.get(), matrix)) {
            takeSize(p, heif_channel_Y);
            p.matrix = matrix;
            const bool converts = matrix != YuvMatrix::jfif;
            if (!converts || (!options.reference && libyuvConverts(p.bits, chroma))) {
                takePlane(p, 0, heif_channel_Y);
                takePlane(p, 1, heif_channel_Cb);
                takePlane(p, 2, heif_channel_Cr);
                p.subsampling = subsamplingOf(chroma);
                return p;
            }
        }
        // Another matrix, or the reference path: libheif's RGB conversion.
    }
    return decodeInterleaved(h, alpha, deep,
                             cs == heif_colorspace_YCbCr ? subsamplingOf(chroma) : 444, options);
}

Picture decodeForPngAsIs(heif_image_handle* h, const DecodeOptions& options) {
    heif_colorspace cs = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    heif_image_handle_get_preferred_decoding_colorspace(h, &cs, &chroma);
    const bool alpha = heif_image_handle_has_alpha_channel(h) != 0;
    if (cs == heif_colorspace_monochrome)
        return decodeGrey(h, alpha, options);
    return decodeInterleaved(h, alpha, heif_image_handle_get_luma_bits_per_pixel(h) > 8, 444,
                             options);
}

} // namespace

Picture decodeForJpeg(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options) {
    return withTransformations(ctx, h, options, [&] { return decodeForJpegAsIs(ctx, h, options); });
}

Picture decodeForPng(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options) {
    return withTransformations(ctx, h, options, [&] { return decodeForPngAsIs(h, options); });
}

namespace {

void putBig(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The PNG mDCV chunk's body from the image's mastering display box: the primaries red, green,
// blue, the white point, then the luminances, in the box's own units. The box keeps the
// primaries in its writer's order, by convention (HEVC's) green, blue, red; where their
// chromaticities say which is which (red the largest x, green the largest y), they decide.
std::vector<uint8_t> mdcvChunkOf(heif_image_handle* h) {
    heif_mastering_display_colour_volume raw{};
    if (!heif_image_handle_get_mastering_display_colour_volume(h, &raw) ||
        raw.max_display_mastering_luminance == 0)
        return {};
    int red = 0, green = 0;
    for (int c = 1; c < 3; ++c) {
        if (raw.display_primaries_x[c] > raw.display_primaries_x[red])
            red = c;
        if (raw.display_primaries_y[c] > raw.display_primaries_y[green])
            green = c;
    }
    if (red == green) {
        red = 2;
        green = 0;
    }
    const int blue = 3 - red - green;
    std::vector<uint8_t> body;
    for (int c : {red, green, blue}) {
        putBig(body, raw.display_primaries_x[c], 2);
        putBig(body, raw.display_primaries_y[c], 2);
    }
    putBig(body, raw.white_point_x, 2);
    putBig(body, raw.white_point_y, 2);
    putBig(body, raw.max_display_mastering_luminance, 4);
    putBig(body, raw.min_display_mastering_luminance, 4);
    return body;
}

// The PNG cLLI chunk's body from the content light level box: cd/m2 in the box, 0.0001 cd/m2
// in the chunk.
std::vector<uint8_t> clliChunkOf(heif_image_handle* h) {
    heif_content_light_level clli{};
    if (!heif_image_handle_get_content_light_level(h, &clli) ||
        (clli.max_content_light_level == 0 && clli.max_pic_average_light_level == 0))
        return {};
    std::vector<uint8_t> body;
    putBig(body, uint32_t(clli.max_content_light_level) * 10000u, 4);
    putBig(body, uint32_t(clli.max_pic_average_light_level) * 10000u, 4);
    return body;
}

} // namespace

Metadata metadataOf(heif_context* ctx, heif_image_handle* h, bool grey) {
    Metadata md;
    auto block = [h](heif_item_id id) {
        std::vector<uint8_t> data(heif_image_handle_get_metadata_size(h, id));
        if (!data.empty() &&
            heif_image_handle_get_metadata(h, id, data.data()).code != heif_error_Ok)
            data.clear();
        return data;
    };
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) == 1) {
        const std::vector<uint8_t> raw = block(id);
        md.exif = tiffFromHeifExif(raw.data(), raw.size());
        // Where the file's own rotation or mirror turned the pixels, an Orientation that
        // repeats it would turn them twice. Where the file has none (iOS 11 wrote the phone's
        // attitude only into EXIF), it is all a viewer has to stand the picture up by.
        const bool turned = ctx && turnsOrMirrors(ctx, heif_image_handle_get_item_id(h));
        if (!(turned ? resetOrientation(md.exif) : readableTiff(md.exif)))
            md.exif.clear();
        // The size the EXIF gives is the picture's as stored; libheif's is the picture's with
        // the file's rotation and crop applied, as it is written.
        else
            matchPixelDimensions(md.exif, uint32_t(heif_image_handle_get_width(h)),
                                 uint32_t(heif_image_handle_get_height(h)));
    }
    const int mimeCount = heif_image_handle_get_number_of_metadata_blocks(h, "mime");
    if (mimeCount > 0) {
        std::vector<heif_item_id> ids(std::size_t(mimeCount), 0);
        heif_image_handle_get_list_of_metadata_block_IDs(h, "mime", ids.data(), mimeCount);
        for (heif_item_id mid : ids) {
            const char* type = heif_image_handle_get_metadata_content_type(h, mid);
            if (type && std::strcmp(type, "application/rdf+xml") == 0) {
                md.xmp = block(mid);
                // A phone's own container directory lists the items of its HEIC; the gain map
                // writer lists those of the JPEG.
                const std::string xmp(md.xmp.begin(), md.xmp.end());
                const std::string own = withoutSourceContainer(xmp);
                if (own != xmp)
                    md.xmp.assign(own.begin(), own.end());
                break;
            }
        }
    }
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(h);
    if (iccSize > 0) {
        md.icc.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(h, md.icc.data()).code != heif_error_Ok)
            md.icc.clear();
    } else {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
            const NclxColour colour{nclx->color_primaries, nclx->transfer_characteristics,
                                    nclx->matrix_coefficients, nclx->full_range_flag != 0};
            heif_nclx_color_profile_free(nclx);
            if (!looksLikeSrgb(colour))
                md.icc = iccFromNclx(colour, grey);
        }
    }
    const HdrLayout signal = hdrSignalLayout(h);
    if (signal == HdrLayout::pq || signal == HdrLayout::hlg) {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
            // RGB samples: matrix 0 (identity), full range.
            md.cicp = {uint8_t(nclx->color_primaries), uint8_t(nclx->transfer_characteristics), 0,
                       1};
            heif_nclx_color_profile_free(nclx);
            md.mdcv = mdcvChunkOf(h);
            md.clli = clliChunkOf(h);
        }
    }
    // A grey output cannot carry an RGB profile (viewers reject the pair).
    const uint32_t space = iccColourSpace(md.icc);
    if (!md.icc.empty() && (grey ? space != 0x47524159u /* GRAY */ : space == 0x47524159u))
        md.icc.clear();
    return md;
}

} // namespace heifconvert
