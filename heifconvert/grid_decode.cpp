#include "grid_decode.h"

#include "hevc_decoder.h"
#include "image_transforms.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace heifconvert {

namespace {

struct Canvas {
    heif_image* image;
    int width, height;  // of the picture, in luma samples
    int shiftX, shiftY; // chroma subsampling
    int bytes;          // per sample
};

// Copies the tile at tile column `tx`, row `ty` into the canvas, cut at its right and bottom
// edges. False when the tile is not of the canvas's kind.
bool paste(const Canvas& canvas, const heif_image* tile, int tileWidth, int tileHeight, int tx,
           int ty) {
    if (heif_image_get_width(tile, heif_channel_Y) != tileWidth ||
        heif_image_get_height(tile, heif_channel_Y) != tileHeight)
        return false;
    for (heif_channel c : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
        const int sx = c == heif_channel_Y ? 0 : canvas.shiftX;
        const int sy = c == heif_channel_Y ? 0 : canvas.shiftY;
        if ((heif_image_get_bits_per_pixel(tile, c) + 7) / 8 != canvas.bytes)
            return false;
        int inStride = 0, outStride = 0;
        const uint8_t* in = heif_image_get_plane_readonly(tile, c, &inStride);
        uint8_t* out = heif_image_get_plane(canvas.image, c, &outStride);
        const int x0 = (tx * tileWidth) >> sx, y0 = (ty * tileHeight) >> sy;
        const int planeWidth = (canvas.width + (1 << sx) - 1) >> sx;
        const int planeHeight = (canvas.height + (1 << sy) - 1) >> sy;
        const int w = std::min(tileWidth >> sx, planeWidth - x0);
        const int h = std::min(tileHeight >> sy, planeHeight - y0);
        if (!in || !out || w <= 0 || h <= 0 || heif_image_get_width(tile, c) < w ||
            heif_image_get_height(tile, c) < h)
            return false;
        for (int y = 0; y < h; ++y)
            std::memcpy(out + std::ptrdiff_t(outStride) * (y0 + y) +
                            std::ptrdiff_t(x0) * canvas.bytes,
                        in + std::ptrdiff_t(inStride) * y, std::size_t(w) * canvas.bytes);
    }
    return true;
}

} // namespace

ImagePtr decodeGridOnThreads(const std::vector<uint8_t>& bytes, heif_context* ctx, uint32_t itemId,
                             heif_chroma chroma, int threads) {
    if (heif_item_get_item_type(ctx, itemId) != heif_fourcc('g', 'r', 'i', 'd'))
        return nullptr;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_image_handle(ctx, itemId, &raw).code != heif_error_Ok)
        return nullptr;
    const HandlePtr handle(raw);
    heif_image_tiling tiling{};
    if (heif_image_handle_get_image_tiling(handle.get(), 0, &tiling).code != heif_error_Ok)
        return nullptr;
    const int columns = int(tiling.num_columns), rows = int(tiling.num_rows);
    const int tileWidth = int(tiling.tile_width), tileHeight = int(tiling.tile_height);
    const int width = int(tiling.image_width), height = int(tiling.image_height);
    const int shiftX = chroma == heif_chroma_444 ? 0 : 1;
    const int shiftY = chroma == heif_chroma_420 ? 1 : 0;
    if (columns * rows < 2 || tileWidth <= 0 || tileHeight <= 0 || width <= 0 || height <= 0 ||
        (tileWidth >> shiftX) << shiftX != tileWidth ||
        (tileHeight >> shiftY) << shiftY != tileHeight || int64_t(columns) * tileWidth < width ||
        int64_t(rows) * tileHeight < height)
        return nullptr;
    // Tiles are pasted as they are coded: one that the file turns or crops on its own (which
    // MIAF forbids, and some encoders write all the same) leaves the grid to libheif.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            heif_item_id tile = 0;
            if (heif_image_handle_get_grid_image_tile_id(handle.get(), 0, uint32_t(x), uint32_t(y),
                                                         &tile)
                        .code != heif_error_Ok ||
                hasTransformations(ctx, tile))
                return nullptr;
        }
    const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const int chromaBits = heif_image_handle_get_chroma_bits_per_pixel(handle.get());
    if (lumaBits < 8 || lumaBits > 16 || chromaBits != lumaBits)
        return nullptr;

    heif_image* made = nullptr;
    if (heif_image_create(width, height, heif_colorspace_YCbCr, chroma, &made).code !=
        heif_error_Ok)
        return nullptr;
    ImagePtr image(made);
    const int chromaWidth = (width + (1 << shiftX) - 1) >> shiftX;
    const int chromaHeight = (height + (1 << shiftY) - 1) >> shiftY;
    if (heif_image_add_plane(made, heif_channel_Y, width, height, lumaBits).code ||
        heif_image_add_plane(made, heif_channel_Cb, chromaWidth, chromaHeight, lumaBits).code ||
        heif_image_add_plane(made, heif_channel_Cr, chromaWidth, chromaHeight, lumaBits).code)
        return nullptr;
    const Canvas canvas{made, width, height, shiftX, shiftY, lumaBits > 8 ? 2 : 1};

    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    heif_color_profile_nclx* firstTileColour = nullptr; // written by the thread of tile 0
    auto work = [&] {
        // A context of the thread's own over the same bytes: nothing of libheif is shared.
        std::unique_ptr<heif_context, decltype(&heif_context_free)> own(heif_context_alloc(),
                                                                        heif_context_free);
        heif_image_handle* h = nullptr;
        if (own)
            heif_context_set_max_decoding_threads(own.get(), 0); // the threads are ours
        if (!own ||
            heif_context_read_from_memory_without_copy(own.get(), bytes.data(), bytes.size(),
                                                       nullptr)
                .code ||
            heif_context_get_image_handle(own.get(), itemId, &h).code) {
            failed = true;
            return;
        }
        const HandlePtr grid(h);
        std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> opts(
            heif_decoding_options_alloc(), heif_decoding_options_free);
        opts->ignore_transformations = 1;
        opts->decoder_id = hevcDecoderId();
        for (int k = next++; k < columns * rows && !failed; k = next++) {
            heif_image* tile = nullptr;
            const heif_error err = heif_image_handle_decode_image_tile(
                grid.get(), &tile, heif_colorspace_YCbCr, chroma, opts.get(), uint32_t(k % columns),
                uint32_t(k / columns));
            const ImagePtr owned(tile);
            if (k == 0 && tile)
                heif_image_get_nclx_color_profile(tile, &firstTileColour);
            if (err.code != heif_error_Ok || !tile ||
                heif_image_get_chroma_format(tile) != chroma ||
                !paste(canvas, tile, tileWidth, tileHeight, k % columns, k / columns))
                failed = true;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // fewer threads then
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    // The colour description the file gives the grid, else its first tile's stream, as libheif
    // attaches one to a grid it decodes itself.
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code != heif_error_Ok)
        nclx = nullptr;
    if (!failed && (nclx || firstTileColour))
        heif_image_set_nclx_color_profile(made, nclx ? nclx : firstTileColour);
    heif_nclx_color_profile_free(nclx);
    heif_nclx_color_profile_free(firstTileColour);
    return failed ? nullptr : std::move(image);
}

} // namespace heifconvert
