// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/grid_stream.h"

#include "pixels/image_transforms.h"
#include "reading/grid_decode.h"
#include "reading/heif_input.h"

#include <libheif/heif.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace heifconvert {

namespace {

// Bands decoded ahead of the one the encoder takes, with cores to spare. One keeps both cores
// busy as well as two did (200 MP to JPEG: 0.83-1.46 s against 0.85-0.97 s, noisy) in 100 MB
// peak against 110-116 MB.
constexpr int kBandsAhead = 1;

// One band: the part of the untransformed picture it is made from and the tiles that cover it.
struct BandPlan {
    Region source;
    int top = 0;                            // its first output row
    int height = 0;                         // output rows
    std::vector<std::pair<int, int>> tiles; // column, row
};

class GridBands final : public BandSource {
public:
    GridBands(PastableGrid grid, std::vector<TurnStep> steps, std::vector<BandPlan> plan,
              const InputFile& file, uint32_t itemId, bool reduced, Picture shape,
              ImagePtr firstTile)
        : grid_(std::move(grid)), steps_(std::move(steps)), plan_(std::move(plan)), file_(file),
          itemId_(itemId), reduced_(reduced), shape_(std::move(shape)),
          firstTile_(std::move(firstTile)), slots_(plan_.size()) {
        for (std::size_t b = 0; b < plan_.size(); ++b) {
            slots_[b].remaining = int(plan_[b].tiles.size());
            for (std::size_t t = 0; t < plan_[b].tiles.size(); ++t)
                jobs_.push_back({int(b), int(t)});
        }
    }

    ~GridBands() override {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    // Decodes the bands ahead on `threads` threads of their own.
    void startWorkers(int threads) {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            for (int b = 0; b < kBandsAhead; ++b)
                prepareCanvas(b);
        }
        try {
            for (int i = 0; i < threads; ++i)
                workers_.emplace_back([this] { work(); });
        } catch (...) {
            // fewer threads then; with none, next() decodes the bands itself
        }
    }

    const Picture& shape() const override { return shape_; }

    bool next(Picture& band) override {
        // The band handed out before is done with: it goes before the next one is waited for,
        // while the band after that is decoded.
        band = Picture{};
        const int b = taken_;
        if (std::size_t(b) >= plan_.size())
            return false;
        ImagePtr canvas;
        if (workers_.empty()) {
            if (!ownDecoder_)
                ownDecoder_ = std::make_unique<TileDecoder>(file_, itemId_, reduced_);
            slots_[std::size_t(b)].canvas = newCanvas(b);
            for (std::size_t t = 0; t < plan_[std::size_t(b)].tiles.size(); ++t)
                if (!decodeTile(*ownDecoder_, {b, int(t)}, slots_[std::size_t(b)].canvas.get()))
                    throw BandsBroken();
            canvas = std::move(slots_[std::size_t(b)].canvas);
            ++taken_;
        } else {
            std::unique_lock<std::mutex> lock(lock_);
            changed_.wait(lock, [&] { return failed_ || slots_[std::size_t(b)].remaining == 0; });
            if (fault_)
                std::rethrow_exception(fault_);
            if (failed_)
                throw BandsBroken();
            canvas = std::move(slots_[std::size_t(b)].canvas);
            ++taken_;
            prepareCanvas(taken_ + kBandsAhead - 1);
            lock.unlock();
            changed_.notify_all();
        }
        const bool rgb = grid_.colorspace == heif_colorspace_RGB;
        band = Picture{};
        band.layout = shape_.layout;
        band.width = shape_.width;
        band.height = plan_[std::size_t(b)].height;
        band.bits = shape_.bits;
        band.subsampling = shape_.subsampling;
        band.matrix = shape_.matrix;
        band.image = std::move(canvas);
        const std::vector<heif_channel> channels =
            rgb ? std::vector<heif_channel>{heif_channel_interleaved}
                : std::vector<heif_channel>{heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
        for (std::size_t c = 0; c < channels.size(); ++c) {
            band.plane[c] = heif_image_get_plane(band.image.get(), channels[c], &band.stride[c]);
            band.planeWidth[c] = heif_image_get_width(band.image.get(), channels[c]);
            band.planeHeight[c] = heif_image_get_height(band.image.get(), channels[c]);
            if (!band.plane[c])
                throw std::bad_alloc();
        }
        return true;
    }

private:
    struct Job {
        int band, tile;
    };
    struct Slot {
        ImagePtr canvas;
        int remaining = 0; // tiles not yet pasted
    };

    // In output order: the tiles are turned as they are pasted.
    ImagePtr newCanvas(int b) const {
        const BandPlan& plan = plan_[std::size_t(b)];
        ImagePtr canvas = steps_.empty() ? makeCanvas(grid_, plan.source.width, plan.source.height)
                                         : makeCanvas(grid_, shape_.width, plan.height);
        if (!canvas)
            throw std::bad_alloc();
        return canvas;
    }

    // Band b's canvas made here, on the encoder's thread, before the decoding threads start on
    // it: the canvases then come from this thread's heap, where the one handed back a moment
    // before is reused, instead of piling up in the decoding threads' heap (a 12 MP grid on
    // both cores: JPEG 42 against 46 MiB peak, PNG 51 against 56). Called with lock_ held.
    void prepareCanvas(int b) {
        if (std::size_t(b) < slots_.size() && !slots_[std::size_t(b)].canvas)
            slots_[std::size_t(b)].canvas = newCanvas(b);
    }

    bool decodeTile(TileDecoder& decoder, Job job, heif_image* canvas) {
        const BandPlan& plan = plan_[std::size_t(job.band)];
        const auto [tx, ty] = plan.tiles[std::size_t(job.tile)];
        // Tile 0 may have been decoded for its colour already; only this job touches it.
        ImagePtr tile = tx == 0 && ty == 0 && firstTile_ ? std::move(firstTile_)
                                                         : decoder.decode(tx, ty, grid_);
        if (!tile)
            return false;
        return steps_.empty()
                   ? pasteTile(grid_, canvas, plan.source.left, plan.source.top, tile.get(), tx, ty)
                   : pasteTurnedTile(grid_, steps_, canvas, plan.top, tile.get(), tx, ty);
    }

    void work() noexcept {
        try {
            TileDecoder decoder(file_, itemId_, reduced_);
            for (;;) {
                Job job{};
                heif_image* canvas = nullptr;
                {
                    std::unique_lock<std::mutex> lock(lock_);
                    changed_.wait(lock, [&] {
                        return stop_ || failed_ || next_ == jobs_.size() ||
                               jobs_[next_].band < taken_ + kBandsAhead;
                    });
                    if (stop_ || failed_ || next_ == jobs_.size())
                        return;
                    job = jobs_[next_++];
                    Slot& slot = slots_[std::size_t(job.band)];
                    if (!slot.canvas)
                        slot.canvas = newCanvas(job.band);
                    canvas = slot.canvas.get();
                }
                const bool pasted = decodeTile(decoder, job, canvas);
                {
                    const std::lock_guard<std::mutex> lock(lock_);
                    if (!pasted)
                        failed_ = true;
                    else
                        --slots_[std::size_t(job.band)].remaining;
                }
                changed_.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(lock_);
                failed_ = true;
                if (!fault_)
                    fault_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    const PastableGrid grid_;
    const std::vector<TurnStep> steps_;
    const std::vector<BandPlan> plan_;
    const InputFile& file_;
    const uint32_t itemId_;
    const bool reduced_; // DecodeOptions::reduced
    const Picture shape_;
    ImagePtr firstTile_;    // decoded for its colour; pasted like the others
    std::vector<Job> jobs_; // every tile, band by band

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0; // the next job a worker takes
    int taken_ = 0;        // bands handed to the encoder
    bool stop_ = false, failed_ = false;
    std::exception_ptr fault_;
    std::vector<std::thread> workers_;
    std::unique_ptr<TileDecoder> ownDecoder_; // without workers
};

int subsamplingOf(heif_chroma chroma) {
    return chroma == heif_chroma_420 ? 420 : chroma == heif_chroma_422 ? 422 : 444;
}

// The bands of `grid` in output order: rows of tiles, or columns of tiles where `steps` turn
// the picture on its side. Empty when they do not cover the picture row by row.
std::vector<BandPlan> planBands(const PastableGrid& grid, const std::vector<TurnStep>& steps) {
    const bool sideways =
        std::count_if(steps.begin(), steps.end(),
                      [](const TurnStep& s) { return s.ccw == 90 || s.ccw == 270; }) %
        2;
    const int outWidth = sideways ? grid.height : grid.width;
    std::vector<std::pair<int, BandPlan>> bands; // by output top
    const int count = sideways ? grid.columns : grid.rows;
    for (int k = 0; k < count; ++k) {
        BandPlan band;
        if (sideways) {
            band.source = {k * grid.tileWidth, 0,
                           std::min(grid.tileWidth, grid.width - k * grid.tileWidth), grid.height};
            for (int ty = 0; ty < grid.rows; ++ty)
                band.tiles.push_back({k, ty});
        } else {
            band.source = {0, k * grid.tileHeight, grid.width,
                           std::min(grid.tileHeight, grid.height - k * grid.tileHeight)};
            for (int tx = 0; tx < grid.columns; ++tx)
                band.tiles.push_back({tx, k});
        }
        // A row or column of tiles wholly outside the picture leaves the grid to the usual decode.
        if (band.source.width <= 0 || band.source.height <= 0)
            return {};
        const Region out = turnedRegion(steps, band.source, grid.width, grid.height);
        if (out.left != 0 || out.width != outWidth)
            return {};
        band.top = out.top;
        band.height = out.height;
        bands.emplace_back(out.top, std::move(band));
    }
    std::sort(bands.begin(), bands.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<BandPlan> plan;
    int top = 0;
    for (auto& [bandTop, band] : bands) {
        if (bandTop != top)
            return {};
        top += band.height;
        plan.push_back(std::move(band));
    }
    return plan;
}

// The turns and the bands of the grid `id`; empty when it does not stream.
struct Bands {
    std::vector<TurnStep> steps;
    std::vector<BandPlan> plan;
};
std::optional<Bands> bandsOf(heif_context* ctx, uint32_t id, const PastableGrid& grid,
                             const DecodeOptions& options) {
    Bands bands;
    if (hasEffectiveTransformations(ctx, id))
        bands.steps = rotationAndMirrorSteps(ctx, id);
    bands.plan = planBands(grid, bands.steps);
    // With cores to spare the bands ahead are decoded at once: of a picture of a few large
    // tiles (a camera's 2x2 grid), that is the whole picture, with a decoder's frames on each
    // thread besides (10-bit 4:2:2 2x2 to JPEG: 172 MB against 148 MB whole).
    if (bands.plan.empty() || (options.spareCores && bands.plan.size() < 4))
        return std::nullopt;
    return bands;
}

// The grid `id` in `bands` of `grid`'s kind. `shape` has the picture's layout; its size is set
// here.
std::unique_ptr<BandSource> gridBands(uint32_t id, PastableGrid grid, Bands bands,
                                      ImagePtr firstTile, Picture shape,
                                      const DecodeOptions& options) {
    const Region whole =
        turnedRegion(bands.steps, {0, 0, grid.width, grid.height}, grid.width, grid.height);
    shape.width = whole.width;
    shape.height = whole.height;
    shape.bits = grid.bits;
    auto source = std::make_unique<GridBands>(
        std::move(grid), std::move(bands.steps), std::move(bands.plan), *options.file, id,
        options.reduced, std::move(shape), std::move(firstTile));
    if (options.spareCores)
        source->startWorkers(int(std::max(1u, std::thread::hardware_concurrency())));
    return source;
}

// The grid of `h` for YCbCr planes of its own chroma, or empty: not a grid that streams, no
// grid, tiles with transformations of their own, a crop, alpha, the reference path or the
// whole picture asked for. `chroma` is set.
std::optional<PastableGrid> streamableGrid(heif_context* ctx, heif_image_handle* h,
                                           const DecodeOptions& options, heif_chroma& chroma) {
    if (options.reference || options.wholePicture || !options.file || !ctx)
        return std::nullopt;
    heif_colorspace cs = heif_colorspace_undefined;
    heif_image_handle_get_preferred_decoding_colorspace(h, &cs, &chroma);
    if (cs != heif_colorspace_YCbCr || heif_image_handle_has_alpha_channel(h) ||
        (chroma != heif_chroma_420 && chroma != heif_chroma_422 && chroma != heif_chroma_444))
        return std::nullopt;
    const uint32_t id = heif_image_handle_get_item_id(h);
    if (hasEffectiveTransformations(ctx, id) && !onlyRotationsAndMirrors(ctx, id))
        return std::nullopt;
    return pastableGrid(ctx, id, chroma);
}

} // namespace

std::unique_ptr<BandSource> gridBandsForJpeg(heif_context* ctx, heif_image_handle* h,
                                             const DecodeOptions& options) {
    // As decodeForJpeg decodes: YCbCr planes as the file codes them, turned by libyuv.
    heif_chroma chroma = heif_chroma_undefined;
    std::optional<PastableGrid> grid = streamableGrid(ctx, h, options, chroma);
    if (!grid)
        return nullptr;
    const uint32_t id = heif_image_handle_get_item_id(h);
    // Bands turned one by one are the turned picture only where every band edge falls between
    // chroma samples; libyuv turns no 4:2:2.
    if (hasEffectiveTransformations(ctx, id) &&
        (chroma == heif_chroma_422 ||
         (chroma == heif_chroma_420 && (grid->width % 2 || grid->height % 2))))
        return nullptr;
    std::optional<Bands> bands = bandsOf(ctx, id, *grid, options);
    if (!bands)
        return nullptr;
    // The planes' matrix decides how the encoder takes them, before the first band: where the
    // file gives the grid none, its first tile's stream does.
    ImagePtr firstTile;
    NclxPtr colour = gridColour(*grid, nullptr);
    if (!colour) {
        firstTile = TileDecoder(*options.file, id, options.reduced).decode(0, 0, *grid);
        if (!firstTile)
            return nullptr;
        colour = gridColour(*grid, firstTile.get());
    }
    Picture shape;
    shape.layout = Picture::Layout::ycbcr;
    shape.subsampling = subsamplingOf(chroma);
    if (!yuvMatrixOf(colour.get(), shape.matrix) ||
        (shape.matrix != YuvMatrix::jfif && !libyuvConverts(grid->bits, chroma)))
        return nullptr;
    return gridBands(id, std::move(*grid), std::move(*bands), std::move(firstTile),
                     std::move(shape), options);
}

std::unique_ptr<BandSource> gridBandsForPng(heif_context* ctx, heif_image_handle* h,
                                            const DecodeOptions& options) {
    // As decodeForPng decodes: RGB converted by libheif, which converts each pixel from its own
    // samples alone, so that tiles converted one by one give the picture's pixels (the tests
    // hold it to that).
    heif_chroma chroma = heif_chroma_undefined;
    std::optional<PastableGrid> grid = streamableGrid(ctx, h, options, chroma);
    if (!grid)
        return nullptr;
    const uint32_t id = heif_image_handle_get_item_id(h);
    grid->colorspace = heif_colorspace_RGB;
    grid->chroma = grid->bits > 8 ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
    grid->shiftX = grid->shiftY = 0;
    std::optional<Bands> bands = bandsOf(ctx, id, *grid, options);
    if (!bands)
        return nullptr;
    // The whole grid is converted with the grid's colour description, a tile with its own's:
    // where the two differ, the tiles would not give the picture's pixels.
    ImagePtr firstTile = TileDecoder(*options.file, id, options.reduced).decode(0, 0, *grid);
    if (!firstTile)
        return nullptr;
    const NclxPtr gridNclx = gridColour(*grid, nullptr);
    if (gridNclx) {
        heif_color_profile_nclx* own = nullptr;
        if (heif_image_get_nclx_color_profile(firstTile.get(), &own).code != heif_error_Ok)
            own = nullptr;
        const NclxPtr tileNclx(own);
        if (!tileNclx || tileNclx->matrix_coefficients != gridNclx->matrix_coefficients ||
            tileNclx->full_range_flag != gridNclx->full_range_flag ||
            tileNclx->color_primaries != gridNclx->color_primaries ||
            tileNclx->transfer_characteristics != gridNclx->transfer_characteristics)
            return nullptr;
    }
    Picture shape;
    shape.layout = Picture::Layout::interleaved;
    shape.subsampling = 444;
    return gridBands(id, std::move(*grid), std::move(*bands), std::move(firstTile),
                     std::move(shape), options);
}

} // namespace heifconvert
