// A grid's tiles decoded on several threads, for the last file of a batch, whose cores would
// otherwise stand idle. libheif 1.19 pastes some grids wrongly when one context decodes their
// tiles on several threads, so each thread here reads the file into a context of its own and
// the tiles are pasted by us.
#pragma once

#include "picture.h"

#include <cstdint>
#include <vector>

#include <libheif/heif.h>

namespace heifconvert {

// The grid `itemId` of the file `bytes` decoded untransformed to YCbCr planes of `chroma`
// (4:2:0, 4:2:2 or 4:4:4) on `threads` threads. Null when the item is no grid of that kind that
// tiles evenly, or names a tile that is no coded picture of the grid's codec, size and depth (the
// caller then decodes it as usual), or when a tile fails (the usual decode then says why). A
// fault in a thread (no memory) is thrown on the calling thread.
ImagePtr decodeGridOnThreads(const std::vector<uint8_t>& bytes, heif_context* ctx, uint32_t itemId,
                             heif_chroma chroma, int threads);

} // namespace heifconvert
