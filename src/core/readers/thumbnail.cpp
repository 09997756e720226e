// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/thumbnail.h"

#include "core/readers/box_average.h"
#include "core/readers/heif_library.h"
#include "plane_transforms.h"

#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using ImagePtr = HeifImagePtr;

using DecodingOptionsPtr =
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)>;

std::atomic<HevcDecoderFunction> g_hevcDecoder{nullptr};

// The id of the process's own HEVC decoder when `handle` is coded in HEVC (a grid: its tiles),
// else null.
const char* ownDecoderFor(heif_context* context, heif_image_handle* handle) {
    const HevcDecoderFunction registerDecoder = g_hevcDecoder.load();
    if (!registerDecoder || !context)
        return nullptr;
    heif_item_id id = heif_image_handle_get_item_id(handle);
    if (heif_item_get_item_type(context, id) == heif_fourcc('g', 'r', 'i', 'd') &&
        heif_image_handle_get_grid_image_tile_id(handle, 0, 0, 0, &id).code != heif_error_Ok)
        return nullptr;
    if (heif_item_get_item_type(context, id) != heif_fourcc('h', 'v', 'c', '1'))
        return nullptr;
    static const char* const decoderId = registerDecoder();
    return decoderId;
}

// `decodeWith(options)` with the process's own HEVC decoder named in `options` where it has one
// for `handle`; with libheif's default where that fails (it refuses a damaged stream that
// libheif's default may still show).
template <class Decode>
auto decodeWithOwnDecoder(heif_context* context, heif_image_handle* handle,
                          heif_decoding_options* options, Decode decodeWith) {
    if (const char* id = ownDecoderFor(context, handle)) {
        options->decoder_id = id;
        auto result = decodeWith(options);
        options->decoder_id = nullptr;
        if (result)
            return result;
    }
    return decodeWith(options);
}

ImagePtr decode(heif_image_handle* handle, heif_colorspace colorspace, heif_chroma chroma,
                const heif_decoding_options* options) {
    heif_image* raw = nullptr;
    if (heif_decode_image(handle, &raw, colorspace, chroma, options).code != heif_error_Ok)
        return {};
    return ImagePtr(raw);
}

// The image decoded to RGBA by libheif with its transformations, and scaled down.
std::optional<Thumbnail> decodeScaled(heif_context* context, heif_image_handle* handle,
                                      int maxEdge) {
    const DecodingOptionsPtr options(heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options)
        return std::nullopt;
    const ImagePtr image = decodeWithOwnDecoder(
        context, handle, options.get(), [handle](const heif_decoding_options* with) {
            return decode(handle, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, with);
        });
    if (!image)
        return std::nullopt;
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_primary_width(image.get());
    const int h = heif_image_get_primary_height(image.get());
    if (!plane || w <= 0 || h <= 0)
        return std::nullopt;
    return scaleDown(plane, w, h, stride, maxEdge);
}

// An 8-bit plane of `image` added to `sums` whole; false when it has none or a deeper one.
bool addPlane(BoxAverage& sums, const heif_image* image, heif_channel channel) {
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, channel, &stride);
    if (!plane || heif_image_get_bits_per_pixel(image, channel) !=
                      (channel == heif_channel_interleaved ? 32 : 8))
        return false;
    sums.add(plane, stride, 0, 0, heif_image_get_width(image, channel),
             heif_image_get_height(image, channel));
    return true;
}

// A grid's tiles decoded one by one, each averaged into the small picture at once: the tiles of
// a 200-megapixel photo take 2 MB at a time where the whole picture would take 800.
std::optional<QByteArray> averageTiles(heif_image_handle* handle, const heif_image_tiling& tiling,
                                       const heif_decoding_options* options, BoxAverage& sums) {
    for (uint32_t ty = 0; ty < tiling.num_rows; ++ty)
        for (uint32_t tx = 0; tx < tiling.num_columns; ++tx) {
            heif_image* raw = nullptr;
            if (heif_image_handle_decode_image_tile(handle, &raw, heif_colorspace_RGB,
                                                    heif_chroma_interleaved_RGBA, options, tx, ty)
                    .code != heif_error_Ok)
                return std::nullopt;
            const ImagePtr tile(raw);
            int stride = 0;
            const uint8_t* plane =
                heif_image_get_plane_readonly(tile.get(), heif_channel_interleaved, &stride);
            if (!plane)
                return std::nullopt;
            sums.add(plane, stride, int(tx * tiling.tile_width), int(ty * tiling.tile_height),
                     heif_image_get_primary_width(tile.get()),
                     heif_image_get_primary_height(tile.get()));
        }
    return sums.averages();
}

uchar clampSample(double v) {
    return uchar(qBound(0.0, std::round(v), 255.0));
}

// Small YCbCr (or grey) planes to RGBA with the file's matrix and range; without a colour
// description, what libheif assumes (BT.601, full range).
QByteArray toRgba(const QByteArray& y, const QByteArray& cb, const QByteArray& cr,
                  const heif_color_profile_nclx* nclx) {
    const bool full = !nclx || nclx->full_range_flag;
    double kr = 0.299, kb = 0.114;
    if (nclx && nclx->matrix_coefficients == heif_matrix_coefficients_ITU_R_BT_709_5)
        kr = 0.2126, kb = 0.0722;
    else if (nclx && (nclx->matrix_coefficients ==
                          heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance ||
                      nclx->matrix_coefficients ==
                          heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance))
        kr = 0.2627, kb = 0.0593;
    QByteArray rgba(y.size() * 4, Qt::Uninitialized);
    auto* o = reinterpret_cast<uchar*>(rgba.data());
    for (qsizetype i = 0; i < y.size(); ++i, o += 4) {
        const double luma = full ? uchar(y[i]) : (uchar(y[i]) - 16) * 255.0 / 219.0;
        if (cb.isEmpty()) {
            o[0] = o[1] = o[2] = clampSample(luma);
        } else {
            const double chromaScale = full ? 1.0 : 255.0 / 224.0;
            const double u = (uchar(cb[i]) - 128) * chromaScale;
            const double v = (uchar(cr[i]) - 128) * chromaScale;
            const double r = luma + 2 * (1 - kr) * v, b = luma + 2 * (1 - kb) * u;
            o[0] = clampSample(r);
            o[1] = clampSample((luma - kr * r - kb * b) / (1 - kr - kb));
            o[2] = clampSample(b);
        }
        o[3] = 255;
    }
    return rgba;
}

// One large coded picture decoded in its own planes (grey, or YCbCr unconverted) at 8 bits and
// made small before it becomes RGB: the 17000 x 17000 grey AVIF takes 290 MB so, not 1.2 GB.
std::optional<QByteArray> averageNativePlanes(heif_image_handle* handle,
                                              const heif_decoding_options* options, QSize source,
                                              QSize target) {
    heif_colorspace colorspace = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    if (heif_image_handle_get_preferred_decoding_colorspace(handle, &colorspace, &chroma).code !=
            heif_error_Ok ||
        (colorspace != heif_colorspace_monochrome && colorspace != heif_colorspace_YCbCr))
        return std::nullopt;
    const ImagePtr image = decode(handle, colorspace, chroma, options);
    if (!image)
        return std::nullopt;
    BoxAverage luma(source, target, 1);
    if (!addPlane(luma, image.get(), heif_channel_Y))
        return std::nullopt;
    QByteArray cb, cr;
    if (colorspace == heif_colorspace_YCbCr) {
        const QSize chromaSize(heif_image_get_width(image.get(), heif_channel_Cb),
                               heif_image_get_height(image.get(), heif_channel_Cb));
        BoxAverage blue(chromaSize, target, 1), red(chromaSize, target, 1);
        if (!addPlane(blue, image.get(), heif_channel_Cb) ||
            !addPlane(red, image.get(), heif_channel_Cr))
            return std::nullopt;
        cb = blue.averages();
        cr = red.averages();
    }
    heif_color_profile_nclx* nclx = nullptr;
    heif_image_get_nclx_color_profile(image.get(), &nclx);
    const QByteArray rgba = toRgba(luma.averages(), cb, cr, nclx);
    heif_nclx_color_profile_free(nclx);
    return rgba;
}

// The image decoded without its transformations, made small, then cropped, turned and mirrored
// by us in the file's order as the conversion does it: for pictures too large to decode whole
// into RGBA, and for those whose transformations libheif cannot apply (a mirrored 10-bit image).
std::optional<Thumbnail> decodeSmallThenTransform(heif_context* context, heif_image_handle* handle,
                                                  int maxEdge) {
    // The coded size: libheif 1.19 gives a single image's tiling with its transformations.
    const QSize source(heif_image_handle_get_ispe_width(handle),
                       heif_image_handle_get_ispe_height(handle));
    heif_image_tiling tiling{};
    if (source.isEmpty() ||
        heif_image_handle_get_image_tiling(handle, 0, &tiling).code != heif_error_Ok)
        return std::nullopt;
    // Small enough that the picture fits once cropped and turned.
    const QSize shown = fittedSize(heif_image_handle_get_width(handle),
                                   heif_image_handle_get_height(handle), maxEdge);
    const double factor = double(shown.width()) / heif_image_handle_get_width(handle);
    const QSize target(qBound(1, qRound(source.width() * factor), source.width()),
                       qBound(1, qRound(source.height() * factor), source.height()));

    DecodingOptionsPtr options(heif_decoding_options_alloc(), heif_decoding_options_free);
    options->ignore_transformations = 1;
    options->convert_hdr_to_8bit = 1; // a picture in a list needs no more
    const qint64 pixels = qint64(source.width()) * source.height();
    auto small = [&](const heif_decoding_options* with) -> std::optional<QByteArray> {
        if (tiling.num_columns * tiling.num_rows > 1) {
            BoxAverage sums(source, target, 4);
            return averageTiles(handle, tiling, with, sums);
        }
        if (pixels > kThumbnailDecodeLimit)
            return averageNativePlanes(handle, with, source, target);
        if (const ImagePtr image =
                decode(handle, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, with)) {
            BoxAverage sums(source, target, 4);
            if (addPlane(sums, image.get(), heif_channel_interleaved))
                return sums.averages();
        }
        return std::nullopt;
    };
    const std::optional<QByteArray> rgba =
        decodeWithOwnDecoder(context, handle, options.get(), small);
    if (!rgba)
        return std::nullopt;

    std::vector<heifconvert::PixelPlane> planes(1);
    planes[0].width = target.width();
    planes[0].height = target.height();
    planes[0].bytesPerPixel = 4;
    planes[0].data.assign(rgba->cbegin(), rgba->cend());
    try {
        heifconvert::transformPlanes(context, heif_image_handle_get_item_id(handle), planes,
                                     source.width(), source.height());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Thumbnail t;
    t.width = planes[0].width;
    t.height = planes[0].height;
    t.rgba = QByteArray(reinterpret_cast<const char*>(planes[0].data.data()),
                        qsizetype(planes[0].data.size()));
    return t;
}

// The file's thumbnail nearest above maxEdge (or its largest when all are smaller).
HeifHandlePtr embeddedThumbnail(heif_image_handle* primary, int maxEdge) {
    const int n = heif_image_handle_get_number_of_thumbnails(primary);
    if (n <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(n));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), n);
    HeifHandlePtr best;
    int bestEdge = 0;
    for (const heif_item_id id : ids) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok)
            continue;
        HeifHandlePtr candidate(raw);
        const int edge = qMax(heif_image_handle_get_width(raw), heif_image_handle_get_height(raw));
        const bool better =
            !best || (bestEdge < maxEdge ? edge > bestEdge : edge >= maxEdge && edge < bestEdge);
        if (better) {
            best = std::move(candidate);
            bestEdge = edge;
        }
    }
    return best;
}

// Whether a thumbnail shows what the primary image shows. Writers give a thumbnail the
// rotation and mirror of its image but not always its crop, and some none of them: such a
// thumbnail would show more of the scene, or lie on its side.
bool standsForPrimary(heif_image_handle* primary, heif_image_handle* thumb) {
    const int w = heif_image_handle_get_width(primary), h = heif_image_handle_get_height(primary);
    const int iw = heif_image_handle_get_ispe_width(primary);
    const int ih = heif_image_handle_get_ispe_height(primary);
    const bool cropped = !((iw == w && ih == h) || (iw == h && ih == w));
    if (cropped || w <= 0 || h <= 0)
        return false;
    const int tw = heif_image_handle_get_width(thumb), th = heif_image_handle_get_height(thumb);
    if (tw <= 0 || th <= 0)
        return false;
    // The same shape, to the rounding of the thumbnail's smaller side.
    return std::abs(double(tw) / th - double(w) / h) < 2.0 / qMin(tw, th) + 0.01;
}

} // namespace

Thumbnail scaleDown(const uchar* rgba, int width, int height, int stride, int maxEdge) {
    BoxAverage sums({width, height}, fittedSize(width, height, maxEdge), 4);
    sums.add(rgba, stride, 0, 0, width, height);
    Thumbnail t;
    t.width = sums.target().width();
    t.height = sums.target().height();
    t.rgba = sums.averages();
    return t;
}

namespace {

// The file's primary image, or nothing when libheif cannot read the file.
struct OpenedFile {
    HeifContextPtr context;
    HeifHandlePtr primary;
};

std::optional<OpenedFile> openPrimary(const QString& path) {
    OpenedFile file;
    file.context.reset(heif_context_alloc());
    // No tile threads: libheif 1.19 assembles some grids wrongly, and differently from run to
    // run, when it decodes their tiles on several threads (a tile's chroma comes out wrong).
    // The helpers make thumbnails side by side instead.
    if (file.context)
        heif_context_set_max_decoding_threads(file.context.get(), 0);
    if (!file.context ||
        heif_context_read_from_file(file.context.get(), heifFileName(path).constData(), nullptr)
                .code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(file.context.get(), &raw).code != heif_error_Ok)
        return std::nullopt;
    file.primary.reset(raw);
    return file;
}

std::optional<Thumbnail> decodedThumbnail(const OpenedFile& file, int maxEdge) {
    heif_image_handle* primary = file.primary.get();
    const qint64 pixels =
        qint64(heif_image_handle_get_width(primary)) * heif_image_handle_get_height(primary);
    if (pixels <= kThumbnailDecodeLimit)
        if (std::optional<Thumbnail> t = decodeScaled(file.context.get(), primary, maxEdge))
            return t;
    return decodeSmallThenTransform(file.context.get(), primary, maxEdge);
}

} // namespace

void setThumbnailHevcDecoder(HevcDecoderFunction decoder) {
    g_hevcDecoder = decoder;
}

std::optional<Thumbnail> readThumbnail(const QString& path, int maxEdge) {
    if (maxEdge <= 0)
        return std::nullopt;
    HeifLibrary library;
    const std::optional<OpenedFile> file = openPrimary(path);
    if (!file)
        return std::nullopt;
    if (HeifHandlePtr small = embeddedThumbnail(file->primary.get(), maxEdge);
        small && standsForPrimary(file->primary.get(), small.get())) {
        if (std::optional<Thumbnail> t = decodeScaled(file->context.get(), small.get(), maxEdge)) {
            t->embedded = true;
            return t;
        }
    }
    return decodedThumbnail(*file, maxEdge);
}

std::optional<Thumbnail> readDecodedThumbnail(const QString& path, int maxEdge) {
    if (maxEdge <= 0)
        return std::nullopt;
    HeifLibrary library;
    const std::optional<OpenedFile> file = openPrimary(path);
    return file ? decodedThumbnail(*file, maxEdge) : std::nullopt;
}
