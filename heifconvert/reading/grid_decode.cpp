// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/grid_decode.h"

#include "pixels/image_transforms.h"
#include "reading/hevc_decoder.h"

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

// Whether every tile the grid names is a coded picture of one codec, of the size the grid gives
// its tiles and of the grid's depth. libheif's own decode of a grid checks its tiles; its decode
// of one tile does not, and follows an id that names no picture (a damaged reference, a damaged
// item type) into a crash.
bool tilesAreCodedPictures(heif_context* ctx, const heif_image_handle* grid, int columns, int rows,
                           int tileWidth, int tileHeight, int bits) {
    // Stays 0 until a tile of type hvc1 or av01 sets it. A first tile of another type, such as a
    // nested grid, leaves it 0 and fails the comparison below; so does an av01 tile after an hvc1
    // one.
    uint32_t codec = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            heif_item_id id = 0;
            // The 0 asks for positions in the grid as stored, before any rotation or mirroring of
            // the whole picture, which matches the order decode() uses.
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
            // Both depths are compared because tiles are later copied byte for byte into the
            // canvas, with no conversion of size or depth.
            if (heif_image_handle_get_width(tile.get()) != tileWidth ||
                heif_image_handle_get_height(tile.get()) != tileHeight ||
                heif_image_handle_get_luma_bits_per_pixel(tile.get()) != bits ||
                heif_image_handle_get_chroma_bits_per_pixel(tile.get()) != bits)
                return false;
        }
    return true;
}

} // namespace

// Collects the geometry needed to paste tiles and refuses, with nullopt, a grid whose tiles can't
// be copied in as they are. The chroma format is the caller's word; TileDecoder::decode() later
// checks that the tiles really come out in it.
std::optional<PastableGrid> pastableGrid(heif_context* ctx, uint32_t itemId, heif_chroma chroma) {
    if (heif_item_get_item_type(ctx, itemId) != heif_fourcc('g', 'r', 'i', 'd'))
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_image_handle(ctx, itemId, &raw).code != heif_error_Ok)
        return std::nullopt;
    PastableGrid g;
    // Owned from here on, so the early returns below release the handle.
    g.handle.reset(raw);
    heif_image_tiling tiling{};
    // With 0 the sizes are those before the picture's own transformations, so width and height
    // describe the unturned grid.
    if (heif_image_handle_get_image_tiling(g.handle.get(), 0, &tiling).code != heif_error_Ok)
        return std::nullopt;
    g.columns = int(tiling.num_columns), g.rows = int(tiling.num_rows);
    g.tileWidth = int(tiling.tile_width), g.tileHeight = int(tiling.tile_height);
    g.width = int(tiling.image_width), g.height = int(tiling.image_height);
    g.chroma = chroma;
    // Shifts that take luma positions to chroma ones: 4:2:0 halves both directions, 4:2:2 the
    // horizontal one, and other formats neither.
    g.shiftX = chroma == heif_chroma_420 || chroma == heif_chroma_422 ? 1 : 0;
    g.shiftY = chroma == heif_chroma_420 ? 1 : 0;
    // Tile sizes must divide evenly where chroma is halved, or the second tile's chroma would
    // start at half a sample: 513 >> 1 << 1 is 512, so 513 is refused. The tiles must also cover
    // the picture: 8 columns of 512 give 4096, enough for a width of 4032.
    if (g.columns * g.rows < 2 || g.tileWidth <= 0 || g.tileHeight <= 0 || g.width <= 0 ||
        g.height <= 0 || (g.tileWidth >> g.shiftX) << g.shiftX != g.tileWidth ||
        (g.tileHeight >> g.shiftY) << g.shiftY != g.tileHeight ||
        int64_t(g.columns) * g.tileWidth < g.width || int64_t(g.rows) * g.tileHeight < g.height)
        return std::nullopt;
    // Luma and chroma must share one depth because sampleBytes() gives a single size for all
    // planes. The walk over the tiles comes last, once the cheaper checks have passed.
    g.bits = heif_image_handle_get_luma_bits_per_pixel(g.handle.get());
    const int chromaBits = heif_image_handle_get_chroma_bits_per_pixel(g.handle.get());
    if (g.bits < 8 || g.bits > 16 || chromaBits != g.bits ||
        !tilesAreCodedPictures(ctx, g.handle.get(), g.columns, g.rows, g.tileWidth, g.tileHeight,
                               g.bits))
        return std::nullopt;
    return g;
}

// Members are destroyed in reverse order: the grid handle goes first, then the options, then the
// context, and the cursor last. Keep that order when adding members.
struct TileDecoder::Parts {
    explicit Parts(const InputFile& file) : cursor(file) {}
    FileCursor cursor; // before the context, which reads through it to the end
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context{heif_context_alloc(),
                                                                        heif_context_free};
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options{
        heif_decoding_options_alloc(), heif_decoding_options_free};
    HandlePtr grid;
};

// Opens the file in a context of its own, so decoders on different threads share none. A file that
// can't be read or an item that can't be found doesn't throw: the grid handle stays empty and
// decode() then returns null. Missing memory for the context or options does throw.
TileDecoder::TileDecoder(const InputFile& file, uint32_t itemId, bool reduced)
    : parts_(std::make_unique<Parts>(file)) {
    if (!parts_->context || !parts_->options)
        throw std::bad_alloc();
    heif_context_set_max_decoding_threads(parts_->context.get(), 0); // the threads are ours
    heif_image_handle* h = nullptr;
    if (parts_->cursor.readInto(parts_->context.get()).code ||
        heif_context_get_image_handle(parts_->context.get(), itemId, &h).code) {
        heif_image_handle_release(h);
        return;
    }
    parts_->grid.reset(h);
    // Tiles are wanted as coded; any turning is done by pasteTurnedTile(), and doing it here as
    // well would apply it twice.
    parts_->options->ignore_transformations = 1;
    parts_->options->decoder_id = hevcDecoderId(reduced);
}

// Defined here because Parts is complete only in this file, and deleting it needs the complete
// type.
TileDecoder::~TileDecoder() = default;

// Leaves the colour space at PastableGrid's default, as pastableGrid() does, so these tiles match
// a canvas made from its result.
ImagePtr TileDecoder::decode(int tx, int ty, heif_chroma chroma) {
    PastableGrid kind;
    kind.chroma = chroma;
    return decode(tx, ty, kind);
}

// Null stands for a grid that was never opened, a tile that failed to decode, or one that came out
// in another chroma format than asked.
ImagePtr TileDecoder::decode(int tx, int ty, const PastableGrid& grid) {
    if (!parts_->grid)
        return nullptr;
    const heif_chroma chroma = grid.chroma;
    heif_image* tile = nullptr;
    const heif_error err =
        heif_image_handle_decode_image_tile(parts_->grid.get(), &tile, grid.colorspace, chroma,
                                            parts_->options.get(), uint32_t(tx), uint32_t(ty));
    // Takes ownership before the checks, so a tile refused below is still released.
    ImagePtr owned(tile);
    if (err.code != heif_error_Ok || !tile || heif_image_get_chroma_format(tile) != chroma)
        return nullptr;
    return owned;
}

// The size is separate from the grid's own, so a canvas can hold just a part of the picture; the
// pasting functions take its offset.
ImagePtr makeCanvas(const PastableGrid& grid, int width, int height) {
    heif_image* made = nullptr;
    if (heif_image_create(width, height, grid.colorspace, grid.chroma, &made).code != heif_error_Ok)
        return nullptr;
    ImagePtr image(made);
    if (grid.colorspace == heif_colorspace_RGB)
        return heif_image_add_plane(made, heif_channel_interleaved, width, height, grid.bits).code
                   ? nullptr
                   : std::move(image);
    // Rounded up so that an odd last column or row keeps its chroma: a width of 4033 in 4:2:0
    // gives (4033 + 1) >> 1 = 2017. With a shift of 0 the size is unchanged.
    const int chromaWidth = (width + (1 << grid.shiftX) - 1) >> grid.shiftX;
    const int chromaHeight = (height + (1 << grid.shiftY) - 1) >> grid.shiftY;
    if (heif_image_add_plane(made, heif_channel_Y, width, height, grid.bits).code ||
        heif_image_add_plane(made, heif_channel_Cb, chromaWidth, chromaHeight, grid.bits).code ||
        heif_image_add_plane(made, heif_channel_Cr, chromaWidth, chromaHeight, grid.bits).code)
        return nullptr;
    return image;
}

namespace {

// The planes of a grid's kind, each with its subsampling and bytes a sample (RGB: three
// samples a pixel, interleaved).
struct PlaneKind {
    heif_channel channel;
    int shiftX, shiftY;
};
// The first entry is the full-size plane; hasTileSize() measures that one.
std::vector<PlaneKind> planeKinds(const PastableGrid& grid) {
    if (grid.colorspace == heif_colorspace_RGB)
        return {{heif_channel_interleaved, 0, 0}};
    return {{heif_channel_Y, 0, 0},
            {heif_channel_Cb, grid.shiftX, grid.shiftY},
            {heif_channel_Cr, grid.shiftX, grid.shiftY}};
}
// Interleaved RGB counts a whole pixel as one sample: 3 bytes at 8 bits, 6 above. A 10-bit Y, Cb
// or Cr sample takes 2.
int sampleBytes(const PastableGrid& grid) {
    return (grid.bits > 8 ? 2 : 1) * (grid.colorspace == heif_colorspace_RGB ? 3 : 1);
}

// Copies `w` by `h` samples of one plane from (x, y) of `from` to (toX, toY) of `to`, all in
// that plane's samples; false when the rectangle leaves either plane.
bool copyRect(const PastableGrid& grid, heif_channel c, const heif_image* from, int x, int y,
              heif_image* to, int toX, int toY, int w, int h) {
    const int bytes = sampleBytes(grid);
    // Compares storage sizes, not depths: a 10-bit plane is stored in 16 bits, which gives 2
    // bytes. A mismatch would make the byte offsets below wrong.
    if ((heif_image_get_bits_per_pixel(from, c) + 7) / 8 != bytes)
        return false;
    int inStride = 0, outStride = 0;
    const uint8_t* in = heif_image_get_plane_readonly(from, c, &inStride);
    uint8_t* out = heif_image_get_plane(to, c, &outStride);
    // Empty and negative sizes are refused too, since a negative width would become a huge count
    // in memcpy.
    if (!in || !out || x < 0 || y < 0 || toX < 0 || toY < 0 || w <= 0 || h <= 0 ||
        x + w > heif_image_get_width(from, c) || y + h > heif_image_get_height(from, c) ||
        toX + w > heif_image_get_width(to, c) || toY + h > heif_image_get_height(to, c))
        return false;
    // Offsets are widened before they are multiplied: a stride of 60000 bytes times row 40000 is
    // 2.4 billion, more than an int holds.
    for (int row = 0; row < h; ++row)
        std::memcpy(out + std::ptrdiff_t(outStride) * (toY + row) + std::ptrdiff_t(toX) * bytes,
                    in + std::ptrdiff_t(inStride) * (y + row) + std::ptrdiff_t(x) * bytes,
                    std::size_t(w) * bytes);
    return true;
}

bool hasTileSize(const PastableGrid& grid, const heif_image* tile) {
    const heif_channel first = planeKinds(grid).front().channel;
    return heif_image_get_width(tile, first) == grid.tileWidth &&
           heif_image_get_height(tile, first) == grid.tileHeight;
}

// Copies `part` of `from` into `canvas` with its top-left at (left, top); positions and sizes
// in samples of the first plane, even where chroma is subsampled.
bool pasteRegion(const PastableGrid& grid, heif_image* canvas, int left, int top,
                 const heif_image* from, Region part) {
    // Planes are copied one after another, so a false from a later one leaves the earlier ones
    // already written. In 4:2:0 a left edge of 512 becomes 256 for Cb and Cr.
    for (const PlaneKind& k : planeKinds(grid))
        if (!copyRect(grid, k.channel, from, part.left >> k.shiftX, part.top >> k.shiftY, canvas,
                      left >> k.shiftX, top >> k.shiftY, part.width >> k.shiftX,
                      part.height >> k.shiftY))
            return false;
    return true;
}

} // namespace

// (left, top) is where the canvas's corner lies in the whole picture. For a canvas that starts at
// picture row 512, a 512-high tile in grid row 2 lands at 1024 - 512 = 512.
bool pasteTile(const PastableGrid& grid, heif_image* canvas, int left, int top,
               const heif_image* tile, int tx, int ty) {
    if (!hasTileSize(grid, tile))
        return false;
    for (const PlaneKind& k : planeKinds(grid)) {
        const int x0 = (tx * grid.tileWidth - left) >> k.shiftX;
        const int y0 = (ty * grid.tileHeight - top) >> k.shiftY;
        // Cuts a tile that overhangs the right edge: on a canvas 4032 wide, column 7 of 512-wide
        // tiles starts at 3584 and keeps 448 samples, or 224 of chroma in 4:2:0. A tile wholly
        // past the edge gets no positive width, and copyRect() refuses it.
        const int w =
            std::min(grid.tileWidth >> k.shiftX, heif_image_get_width(canvas, k.channel) - x0);
        const int h =
            std::min(grid.tileHeight >> k.shiftY, heif_image_get_height(canvas, k.channel) - y0);
        if (!copyRect(grid, k.channel, tile, 0, 0, canvas, x0, y0, w, h))
            return false;
    }
    return true;
}

bool pasteTurnedTile(const PastableGrid& grid, const std::vector<TurnStep>& steps,
                     heif_image* canvas, int top, const heif_image* tile, int tx, int ty) {
    if (!hasTileSize(grid, tile))
        return false;
    // The tile's part inside the picture, turned with the tile, lands where the steps take it.
    const Region inside{tx * grid.tileWidth, ty * grid.tileHeight,
                        std::min(grid.tileWidth, grid.width - tx * grid.tileWidth),
                        std::min(grid.tileHeight, grid.height - ty * grid.tileHeight)};
    // Two frames are in play: `part` is found within the tile, `to` within the whole picture.
    // Padding in an edge tile moves with the turn: mirrored left to right, a tile with 448 of 512
    // columns in use has them start at column 64.
    const Region part =
        turnedRegion(steps, {0, 0, inside.width, inside.height}, grid.tileWidth, grid.tileHeight);
    const Region to = turnedRegion(steps, inside, grid.width, grid.height);
    const ImagePtr turned = grid.colorspace == heif_colorspace_RGB
                                ? rotateAndMirrorInterleaved(steps, tile)
                                : rotateAndMirrorYcbcr(steps, tile);
    // Only the top is offset, so the canvas has to begin at the turned picture's left edge.
    return pasteRegion(grid, canvas, to.left, to.top - top, turned.get(), part);
}

// The grid item's own colour description wins and the tile's is the fallback; null when neither
// has one. A PastableGrid without a handle goes straight to the tile.
NclxPtr gridColour(const PastableGrid& grid, const heif_image* firstTile) {
    heif_color_profile_nclx* given = nullptr;
    if (!grid.handle ||
        heif_image_handle_get_nclx_color_profile(grid.handle.get(), &given).code != heif_error_Ok)
        given = nullptr;
    NclxPtr nclx(given);
    if (!nclx && firstTile) {
        heif_color_profile_nclx* own = nullptr;
        if (heif_image_get_nclx_color_profile(firstTile, &own).code == heif_error_Ok)
            nclx.reset(own);
    }
    return nclx;
}

// Threads take tiles from a shared counter, decode them with their own TileDecoder and paste them
// into one canvas. Null means the grid doesn't qualify, the canvas couldn't be made or a tile
// failed; exceptions from the threads are rethrown here.
ImagePtr decodeGridOnThreads(const InputFile& file, heif_context* ctx, uint32_t itemId,
                             heif_chroma chroma, bool reduced, int threads) {
    const std::optional<PastableGrid> found = pastableGrid(ctx, itemId, chroma);
    if (!found)
        return nullptr;
    const PastableGrid& grid = *found;
    ImagePtr image = makeCanvas(grid, grid.width, grid.height);
    if (!image)
        return nullptr;
    const int columns = grid.columns, rows = grid.rows;

    // Hands each index to one thread. Tiles cover separate rectangles of the canvas, so pasting
    // needs no lock. With 8 columns, index 19 is column 3 of row 2.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    // Needs no lock: one thread writes it, and it is read after the helpers are joined.
    NclxPtr firstTileColour; // set by the thread that decodes tile 0
    auto decodeTiles = [&] {
        TileDecoder decoder(file, itemId, reduced);
        for (int k = next++; k < columns * rows && !failed; k = next++) {
            ImagePtr tile = decoder.decode(k % columns, k / columns, chroma);
            if (!tile || !pasteTile(grid, image.get(), 0, 0, tile.get(), k % columns, k / columns))
                failed = true;
            else if (k == 0)
                firstTileColour = gridColour(PastableGrid{}, tile.get());
        }
    };
    // A fault in a thread (no memory, say) ends this file's conversion as it would on the
    // calling thread: it must not end the process.
    std::mutex faultLock;
    std::exception_ptr fault;
    // An exception that leaves a std::thread's function ends the process, so all are caught here.
    // The first is kept, and `failed` stops the other threads from starting more tiles.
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
        // Destroying a thread that is still joinable ends the process. Declared after `helpers`,
        // this joins them before the vector goes, also when the scope is left early, and before
        // `fault`, `failed` and the canvas are used below.
        struct JoinAll {
            std::vector<std::thread>& threads;
            ~JoinAll() {
                for (std::thread& t : threads)
                    t.join();
            }
        } joinAll{helpers};
        try {
            // The calling thread works too, so 4 threads means 3 helpers, and 1 or less means
            // none. If starting one fails, those already running stay in use.
            helpers.reserve(std::size_t(std::max(threads - 1, 0)));
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back(work);
        } catch (...) {
            // fewer threads then
        }
        work();
    }
    // Looked at before `failed`, which a fault sets as well; otherwise the exception would be lost
    // behind a plain null.
    if (fault)
        std::rethrow_exception(fault);
    if (failed)
        return nullptr;
    // Passing no tile asks for the grid's own colours alone; those kept from tile 0 step in when
    // it has none.
    NclxPtr nclx = gridColour(grid, nullptr);
    if (!nclx)
        nclx = std::move(firstTileColour);
    if (nclx)
        heif_image_set_nclx_color_profile(image.get(), nclx.get());
    return image;
}

} // namespace heifconvert
