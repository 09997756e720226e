#include "core/readers/thumbnail.h"

#include "core/readers/heif_helper_protocol.h"
#include "core/readers/heif_helpers.h"
#include "core/readers/heif_library.h"

#include <cmath>
#include <vector>

namespace {

struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

std::optional<Thumbnail> decodeScaled(heif_image_handle* handle, int maxEdge) {
    heif_image* raw = nullptr;
    // Transformations (rotation, mirror, crop) are applied, as the conversion applies them.
    if (heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok) {
        // Some transformations libheif applies to 8-bit samples only (a mirrored 10-bit image):
        // a picture in a list needs no more than 8.
        std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
            heif_decoding_options_alloc(), heif_decoding_options_free);
        options->convert_hdr_to_8bit = 1;
        if (heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                              options.get())
                .code != heif_error_Ok)
            return std::nullopt;
    }
    std::unique_ptr<heif_image, ImageRelease> image(raw);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_primary_width(image.get());
    const int h = heif_image_get_primary_height(image.get());
    if (!plane || w <= 0 || h <= 0)
        return std::nullopt;
    return scaleDown(plane, w, h, stride, maxEdge);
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

QByteArray thumbnailRequest(const QString& path, int maxEdge) {
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out << quint8(kThumbnail) << path << qint32(maxEdge);
    return request;
}

} // namespace

Thumbnail scaleDown(const uchar* rgba, int width, int height, int stride, int maxEdge) {
    const double factor = qMin(1.0, double(maxEdge) / qMax(width, height));
    Thumbnail t;
    t.width = qMax(1, qRound(width * factor));
    t.height = qMax(1, qRound(height * factor));
    t.rgba.resize(qsizetype(t.width) * t.height * 4);
    auto* out = reinterpret_cast<uchar*>(t.rgba.data());
    for (int y = 0; y < t.height; ++y) {
        const int y0 = int(qint64(y) * height / t.height);
        const int y1 = qMax(y0 + 1, int(qint64(y + 1) * height / t.height));
        for (int x = 0; x < t.width; ++x) {
            const int x0 = int(qint64(x) * width / t.width);
            const int x1 = qMax(x0 + 1, int(qint64(x + 1) * width / t.width));
            quint64 sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uchar* p = rgba + qint64(sy) * stride + qint64(x0) * 4;
                for (int sx = x0; sx < x1; ++sx, p += 4)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
            }
            const quint64 n = quint64(y1 - y0) * quint64(x1 - x0);
            for (int c = 0; c < 4; ++c)
                *out++ = uchar((sum[c] + n / 2) / n);
        }
    }
    return t;
}

std::optional<Thumbnail> readThumbnail(const QString& path, int maxEdge) {
    if (maxEdge <= 0)
        return std::nullopt;
    HeifLibrary library;
    HeifContextPtr context(heif_context_alloc());
    if (!context ||
        heif_context_read_from_file(context.get(), heifFileName(path).constData(), nullptr).code !=
            heif_error_Ok)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok)
        return std::nullopt;
    HeifHandlePtr primary(raw);
    if (HeifHandlePtr small = embeddedThumbnail(primary.get(), maxEdge);
        small && standsForPrimary(primary.get(), small.get())) {
        if (std::optional<Thumbnail> t = decodeScaled(small.get(), maxEdge)) {
            t->embedded = true;
            return t;
        }
    }
    const qint64 pixels = qint64(heif_image_handle_get_width(primary.get())) *
                          heif_image_handle_get_height(primary.get());
    if (pixels > kThumbnailDecodeLimit)
        return std::nullopt;
    return decodeScaled(primary.get(), maxEdge);
}

std::optional<Thumbnail> thumbnail(const QString& path, int maxEdge) {
    if (!heifIsolationEnabled())
        return readThumbnail(path, maxEdge);
    const std::optional<QByteArray> reply = callHeifHelper(thumbnailRequest(path, maxEdge));
    if (!reply)
        return std::nullopt;
    QDataStream in(*reply);
    bool ok = false;
    in >> ok;
    if (!ok)
        return std::nullopt;
    Thumbnail t;
    in >> t;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return t;
}
