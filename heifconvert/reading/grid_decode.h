// SPDX-License-Identifier: GPL-3.0-or-later
// A grid's tiles decoded and pasted by us: on several threads for the last file of a batch,
// whose cores would otherwise stand idle, or band by band for the encoder (grid_stream.h).
// libheif 1.19 pastes some grids wrongly when one context decodes their tiles on several
// threads, so each thread here reads the file into a context of its own.
#pragma once

#include "picture.h"
#include "pixels/image_transforms.h"
#include "reading/input_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <libheif/heif.h>

namespace heifconvert {

// A grid whose tiles can be pasted as they are coded, decoded to YCbCr planes of `chroma` or,
// for colorspace RGB, to interleaved RGB.
struct PastableGrid {
    HandlePtr handle;
    int columns = 0, rows = 0;
    int tileWidth = 0, tileHeight = 0;
    int width = 0, height = 0; // of the picture, in luma samples
    int bits = 8;
    int shiftX = 0, shiftY = 0; // chroma subsampling
    heif_colorspace colorspace = heif_colorspace_YCbCr;
    heif_chroma chroma = heif_chroma_420; // of the decoded tiles
};

// The grid `itemId` for YCbCr planes of `chroma` (4:2:0, 4:2:2 or 4:4:4). Empty when the item is
// no grid of that kind that tiles evenly, or names a tile that is no coded picture of the
// grid's codec, size and depth: the caller then decodes it as usual.
std::optional<PastableGrid> pastableGrid(heif_context* ctx, uint32_t itemId, heif_chroma chroma);

// Decodes the tiles of one grid in a libheif context of its own over the file, so that nothing
// of libheif is shared between threads. Throws std::bad_alloc.
class TileDecoder {
public:
    // `reduced`: see DecodeOptions::reduced.
    TileDecoder(const InputFile& file, uint32_t itemId, bool reduced = false);
    ~TileDecoder();
    TileDecoder(const TileDecoder&) = delete;
    TileDecoder& operator=(const TileDecoder&) = delete;

    // The tile at column `tx`, row `ty`, untransformed; null when it fails.
    ImagePtr decode(int tx, int ty, heif_chroma chroma);
    ImagePtr decode(int tx, int ty, const PastableGrid& grid);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Planes of the grid's tiles' kind for a part of the grid's picture `width` by `height`
// samples; null when there is no memory for them.
ImagePtr makeCanvas(const PastableGrid& grid, int width, int height);

// Copies the tile at tile column `tx`, row `ty` into `canvas` (made by makeCanvas with its
// top-left at (left, top), which lie on tile edges), cut at the canvas's right and bottom
// edges. False when the tile is not of the grid's kind.
bool pasteTile(const PastableGrid& grid, heif_image* canvas, int left, int top,
               const heif_image* tile, int tx, int ty);

// The same for a grid that `steps` turn: the tile is turned and pasted where the steps take it,
// into `canvas`, a band of the turned picture whose first row is the turned picture's row
// `top`. Throws what rotateAndMirrorYcbcr and rotateAndMirrorInterleaved throw.
bool pasteTurnedTile(const PastableGrid& grid, const std::vector<TurnStep>& steps,
                     heif_image* canvas, int top, const heif_image* tile, int tx, int ty);

struct NclxFree {
    void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
};
using NclxPtr = std::unique_ptr<heif_color_profile_nclx, NclxFree>;

// The colour description the file gives the grid, else `firstTile`'s (its tile at column 0,
// row 0), as libheif attaches one to a grid it decodes itself; null when neither has one. A
// grid without a handle gives the tile's.
NclxPtr gridColour(const PastableGrid& grid, const heif_image* firstTile);

// The grid `itemId` of `file` decoded untransformed to YCbCr planes of `chroma` on
// `threads` threads (`reduced`: see DecodeOptions::reduced). Null when pastableGrid() is empty or a
// tile fails (the usual decode then says why). A fault in a thread (no memory) is thrown on the
// calling thread.
ImagePtr decodeGridOnThreads(const InputFile& file, heif_context* ctx, uint32_t itemId,
                             heif_chroma chroma, bool reduced, int threads);

} // namespace heifconvert
