#include "grid_decode.h"

#include "hevc_decoder.h"
#include "image_transforms.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace heifconvert {

namespace {

struct NclxFree {
    void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
};
using NclxPtr = std::unique_ptr<heif_color_profile_nclx, NclxFree>;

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

// Whether every tile the grid names is a coded picture of one codec, of the size the grid gives
// its tiles and of the grid's depth. libheif's own decode of a grid checks its tiles; its decode
// of one tile does not, and follows an id that names no picture (a damaged reference, a damaged
// item type) into a crash.
bool tilesAreCodedPictures(heif_context* ctx, const heif_image_handle* grid, int columns, int rows,
                           int tileWidth, int tileHeight, int bits) {
    uint32_t codec = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            heif_item_id id = 0;
            if (heif_image_handle_get_grid_image_tile_id(grid, 0, uint32_t(x), uint32_t(y), &id)
                    .code != heif_error_Ok)
                return false;
            const uint32_t type = heif_item_get_item_type(ctx, id);
            if (codec == 0 && (type == heif_fourcc('h', 'v', 'c', '1') ||
                               type == heif_fourcc('a', 'v', '0', '1')))
                codec = type;
            // Tiles are pasted as they are coded: one that the file turns or crops on its own
            // (which MIAF forbids, and some encoders write all the same) leaves the grid to
            // libheif.
            if (type != codec || hasTransformations(ctx, id))
                return false;
            heif_image_handle* raw = nullptr;
            if (heif_context_get_image_handle(ctx, id, &raw).code != heif_error_Ok || !raw)
                return false;
            const HandlePtr tile(raw);
            if (heif_image_handle_get_width(tile.get()) != tileWidth ||
                heif_image_handle_get_height(tile.get()) != tileHeight ||
                heif_image_handle_get_luma_bits_per_pixel(tile.get()) != bits ||
                heif_image_handle_get_chroma_bits_per_pixel(tile.get()) != bits)
                return false;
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
    const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const int chromaBits = heif_image_handle_get_chroma_bits_per_pixel(handle.get());
    if (lumaBits < 8 || lumaBits > 16 || chromaBits != lumaBits ||
        !tilesAreCodedPictures(ctx, handle.get(), columns, rows, tileWidth, tileHeight, lumaBits))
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
    NclxPtr firstTileColour; // set by the thread that decodes tile 0
    auto decodeTiles = [&] {
        // A context of the thread's own over the same bytes: nothing of libheif is shared.
        std::unique_ptr<heif_context, decltype(&heif_context_free)> own(heif_context_alloc(),
                                                                        heif_context_free);
        std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> opts(
            heif_decoding_options_alloc(), heif_decoding_options_free);
        heif_image_handle* h = nullptr;
        if (!own || !opts)
            throw std::bad_alloc();
        heif_context_set_max_decoding_threads(own.get(), 0); // the threads are ours
        if (heif_context_read_from_memory_without_copy(own.get(), bytes.data(), bytes.size(),
                                                       nullptr)
                .code ||
            heif_context_get_image_handle(own.get(), itemId, &h).code) {
            heif_image_handle_release(h);
            failed = true;
            return;
        }
        const HandlePtr grid(h);
        opts->ignore_transformations = 1;
        opts->decoder_id = hevcDecoderId();
        for (int k = next++; k < columns * rows && !failed; k = next++) {
            heif_image* tile = nullptr;
            const heif_error err = heif_image_handle_decode_image_tile(
                grid.get(), &tile, heif_colorspace_YCbCr, chroma, opts.get(), uint32_t(k % columns),
                uint32_t(k / columns));
            const ImagePtr owned(tile);
            if (k == 0 && tile) {
                heif_color_profile_nclx* colour = nullptr;
                if (heif_image_get_nclx_color_profile(tile, &colour).code == heif_error_Ok)
                    firstTileColour.reset(colour);
            }
            if (err.code != heif_error_Ok || !tile ||
                heif_image_get_chroma_format(tile) != chroma ||
                !paste(canvas, tile, tileWidth, tileHeight, k % columns, k / columns))
                failed = true;
        }
    };
    // A fault in a thread (no memory, say) ends this file's conversion as it would on the
    // calling thread: it must not end the process.
    std::mutex faultLock;
    std::exception_ptr fault;
    auto work = [&]() noexcept {
        try {
            decodeTiles();
        } catch (...) {
            failed = true;
            const std::lock_guard<std::mutex> lock(faultLock);
            if (!fault)
                fault = std::current_exception();
        }
    };
    {
        std::vector<std::thread> helpers;
        struct JoinAll {
            std::vector<std::thread>& threads;
            ~JoinAll() {
                for (std::thread& t : threads)
                    t.join();
            }
        } joinAll{helpers};
        try {
            helpers.reserve(std::size_t(std::max(threads - 1, 0)));
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back(work);
        } catch (...) {
            // fewer threads then
        }
        work();
    }
    if (fault)
        std::rethrow_exception(fault);
    if (failed)
        return nullptr;
    // The colour description the file gives the grid, else its first tile's stream, as libheif
    // attaches one to a grid it decodes itself.
    heif_color_profile_nclx* given = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &given).code != heif_error_Ok)
        given = nullptr;
    const NclxPtr nclx(given);
    if (nclx || firstTileColour)
        heif_image_set_nclx_color_profile(made, nclx ? nclx.get() : firstTileColour.get());
    return image;
}

} // namespace heifconvert
