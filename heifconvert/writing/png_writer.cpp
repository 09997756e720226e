// SPDX-License-Identifier: GPL-3.0-or-later
// PNG output: RGB(A) or grey(+alpha), 16 bits per sample for deep sources, 8 otherwise.
// The chunks are written here; rows get the adaptive filter (per row, the filter whose output
// has the smallest sum of magnitudes) and are deflated as they are filtered, as one stream
// (IdatStream says by what), so that neither the filtered picture nor its deflated form is ever
// whole in memory.
#include "convert_error.h"
#include "pixels/sample_rows.h"
#include "writing/big_endian.h"
#include "writing/image_writers.h"
#include <heifconvert/heifconvert.h>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace heifconvert {

namespace {

// The profile in iCCP is deflated by libdeflate at this level (a few kilobytes).
constexpr int kProfileLevel = 1;
constexpr std::size_t kIdatChunk = 1 << 18;
// Filtered rows are gathered up to this many bytes (or one row, if longer) before each call to
// the deflater (a 12 MP grid to PNG on one core: the same CPU time at 256 KiB as at 1 MiB).
constexpr std::size_t kStagedBytes = 1 << 18;

// Everything a row needs.
struct Job {
    const Picture* pic = nullptr;
    int colorType = 2;
    int channels = 3;
    int depth = 8;
    std::vector<uint8_t>* scratch = nullptr;
    std::vector<uint16_t>* deepScratch = nullptr;
    bool smaller = false; // the stronger deflate
};

// Row y as PNG expects it.
const uint8_t* pngRow(const Job& job, int y) {
    const Picture& p = *job.pic;
    uint8_t* row = p.plane[0] + std::size_t(y) * std::size_t(p.stride[0]);
    uint8_t* buf = job.scratch->data();
    const bool grey = p.layout == Picture::Layout::grey;
    if (grey && p.alpha) {
        const uint8_t* a = p.plane[3] + std::size_t(y) * std::size_t(p.stride[3]);
        if (p.bits > 8) {
            const uint16_t* g16 = reinterpret_cast<const uint16_t*>(row);
            const uint16_t* a16 = reinterpret_cast<const uint16_t*>(a);
            uint16_t* ga = job.deepScratch->data();
            for (int x = 0; x < p.width; ++x) {
                ga[2 * x] = g16[x];
                ga[2 * x + 1] = a16[x];
            }
            deepRowToPng16(ga, buf, p.width, 2, p.bits, p.premultiplied);
            return buf;
        }
        for (int x = 0; x < p.width; ++x) {
            buf[2 * x] = row[x];
            buf[2 * x + 1] = a[x];
        }
        if (p.premultiplied)
            unpremultiplyRow8(buf, p.width, 2);
        return buf;
    }
    if (p.bits > 8) {
        deepRowToPng16(reinterpret_cast<const uint16_t*>(row), buf, p.width, job.channels, p.bits,
                       p.premultiplied && p.alpha);
        return buf;
    }
    if (p.alpha && p.premultiplied) {
        std::memcpy(buf, row, std::size_t(p.width) * std::size_t(job.channels));
        unpremultiplyRow8(buf, p.width, job.channels);
        return buf;
    }
    return row;
}

// One compressor per thread, kept between files: a worker that converts many files sets it up
// once.
libdeflate_compressor* compressor() {
    struct Holder {
        libdeflate_compressor* c = libdeflate_alloc_compressor(kProfileLevel);
        ~Holder() { libdeflate_free_compressor(c); }
    };
    thread_local Holder holder;
    if (!holder.c)
        throw std::bad_alloc();
    return holder.c;
}

// Deflates into `out` (resized to the compressed size).
void zlibCompress(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    libdeflate_compressor* c = compressor();
    out.resize(libdeflate_zlib_compress_bound(c, size));
    const std::size_t n = libdeflate_zlib_compress(c, data, size, out.data(), out.size());
    if (n == 0)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: deflate failed");
    out.resize(n);
}

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Sum of the filtered bytes taken as signed magnitudes: the usual measure of how well a
// filter prepares a row for deflate.
uint64_t magnitude(const uint8_t* f, std::size_t n) {
    uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += uint64_t(std::abs(int(int8_t(f[i]))));
    return sum;
}

// Filters `row` (with `prev`, the unfiltered row above, zeros for the first row) into out[0] =
// filter type, out[1..] = filtered bytes: of the five filters, the one of smallest magnitude.
// Each filter is its own plain loop, so that the compiler vectorises it.
void filterRow(const uint8_t* row, const uint8_t* prev, std::size_t n, std::size_t bpp,
               uint8_t* out, uint8_t* trial) {
    uint64_t best = magnitude(row, n);
    out[0] = 0;
    std::memcpy(out + 1, row, n);
    auto consider = [&](uint8_t type) {
        const uint64_t m = magnitude(trial, n);
        if (m < best) {
            best = m;
            out[0] = type;
            std::memcpy(out + 1, trial, n);
        }
    };
    const std::size_t head = std::min(bpp, n);
    // Sub
    std::memcpy(trial, row, head);
    for (std::size_t i = head; i < n; ++i)
        trial[i] = uint8_t(row[i] - row[i - bpp]);
    consider(1);
    // Up
    for (std::size_t i = 0; i < n; ++i)
        trial[i] = uint8_t(row[i] - prev[i]);
    consider(2);
    // Average
    for (std::size_t i = 0; i < head; ++i)
        trial[i] = uint8_t(row[i] - (prev[i] >> 1));
    for (std::size_t i = head; i < n; ++i)
        trial[i] = uint8_t(row[i] - ((unsigned(row[i - bpp]) + prev[i]) >> 1));
    consider(3);
    // Paeth
    for (std::size_t i = 0; i < head; ++i)
        trial[i] = uint8_t(row[i] - prev[i]);
    for (std::size_t i = head; i < n; ++i)
        trial[i] = uint8_t(row[i] - paeth(row[i - bpp], prev[i], prev[i - bpp]));
    consider(4);
}

class ChunkWriter {
public:
    explicit ChunkWriter(FILE* out) : out_(out) {}
    void raw(const void* data, std::size_t n) {
        if (n && std::fwrite(data, 1, n, out_) != n)
            throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE,
                               std::string("cannot write the output: ") +
                                   (errno ? std::strerror(errno) : "write error"));
    }
    void chunk(const char* type, const uint8_t* data, std::size_t n) {
        const uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        raw(len, 4);
        raw(type, 4);
        raw(data, n);
        uint32_t crc = libdeflate_crc32(0, type, 4);
        if (n) // libdeflate_crc32 returns 0 for a null buffer, whatever the running value
            crc = libdeflate_crc32(crc, data, n);
        const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                              uint8_t(crc)};
        raw(c, 4);
    }
    void chunk(const char* type, const std::vector<uint8_t>& data) {
        chunk(type, data.data(), data.size());
    }

private:
    FILE* out_;
};

void append(std::vector<uint8_t>& v, const char* text) {
    v.insert(v.end(), text, text + std::strlen(text) + 1); // with its NUL
}

// The chunks before the image data.
void writeHeader(ChunkWriter& w, const Job& job, const Metadata& metadata) {
    const Picture& p = *job.pic;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    w.raw(signature, 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(p.width));
    put32(ihdr, uint32_t(p.height));
    ihdr.insert(ihdr.end(), {uint8_t(job.depth), uint8_t(job.colorType), 0, 0, 0});
    w.chunk("IHDR", ihdr);
    if (p.bits > 8) {
        const bool grey = p.layout == Picture::Layout::grey;
        std::vector<uint8_t> sbit(std::size_t((grey ? 1 : 3) + (p.alpha ? 1 : 0)), uint8_t(p.bits));
        w.chunk("sBIT", sbit);
    }
    if (metadata.cicp.size() == 4)
        w.chunk("cICP", metadata.cicp);
    if (metadata.mdcv.size() == 24)
        w.chunk("mDCV", metadata.mdcv);
    if (metadata.clli.size() == 8)
        w.chunk("cLLI", metadata.clli);
    if (!metadata.icc.empty()) {
        std::vector<uint8_t> iccp;
        append(iccp, "ICC profile");
        iccp.push_back(0); // deflate
        std::vector<uint8_t> z;
        zlibCompress(metadata.icc.data(), metadata.icc.size(), z);
        iccp.insert(iccp.end(), z.begin(), z.end());
        w.chunk("iCCP", iccp);
    }
    if (!metadata.exif.empty())
        w.chunk("eXIf", metadata.exif);
    if (!metadata.xmp.empty()) {
        std::vector<uint8_t> itxt;
        append(itxt, "XML:com.adobe.xmp");
        itxt.insert(itxt.end(), {0, 0, 0, 0}); // not compressed, no language, no translation
        // iTXt text ends at its first NUL; XMP packets are often padded with them.
        const auto* x = metadata.xmp.data();
        itxt.insert(itxt.end(), x,
                    x + strnlen(reinterpret_cast<const char*>(x), metadata.xmp.size()));
        w.chunk("iTXt", itxt);
    }
}

// The image data as one zlib stream, deflated as the filtered rows come; each full output buffer
// becomes an IDAT chunk. Neither deflater that streams matches libdeflate's level 1 on a whole
// filtered picture (which is never whole here) in both time and size, so the picture's size
// chooses:
// - igzip's level 2, measured on the filtered rows of five 12 MP photos (8 and 10 bits):
//   0.37-0.59x libdeflate's time, files 1.3-6.2% larger. zlib's level 4 there is 0.92-0.97x the
//   size at 2.5x the time, so a 12 MP PNG would be slower than before.
// - zlib's level 4 from kZlibFrom pixels: on the 200 MP photo 40.6 MB in 7.8 s of deflate
//   against igzip's 46.7 MB in 0.6 s and libdeflate's 42.3 MB in 2.3 s: the smaller file, and
//   still a third of the time the whole picture took.
// Streams of libdeflate deflated row group by row group and joined lose the window at every
// join (4% larger at 32 KiB) and need each piece's end found by inflating it again.
constexpr int kIgzipLevel = 2;
constexpr int kZlibLevel = 4;
constexpr int64_t kZlibFrom = 50'000'000;
// "Smaller files": zlib's strongest level, streamed as the others, for every size. Measured on
// three 12 MP phone grids and a 10-bit 6 MP picture, one core (CPU time of lumaport-convert):
// the default 40.1 MB in 2.1 s; zlib 6 35.8 MB (-10.7%) in 12.1 s; zlib 9 33.4 MB (-16.7%) in
// 82 s. Who asks for smaller files archives them; libdeflate's stronger levels would need the
// whole filtered picture in memory.
constexpr int kSmallerLevel = 9;

// ISA-L's AVX-512 deflate returns with the upper halves of the vector registers in use, and the
// SSE code that runs after it (the row filter) then ran 3.8 times slower until they are cleared.
inline void clearUpperVectorState() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper" ::: "memory");
#endif
}

class IdatStream {
public:
    // `longest`: the most bytes asked of room() at once; `pixels`: the picture's; `smaller`: the
    // user chose smaller files over speed.
    IdatStream(ChunkWriter& w, std::size_t longest, int64_t pixels, bool smaller)
        : w_(w), staged_(std::max(kStagedBytes, longest)), out_(kIdatChunk) {
        if (smaller || pixels >= kZlibFrom) {
            zlib_ = std::make_unique<z_stream>();
            if (deflateInit2(zlib_.get(), smaller ? kSmallerLevel : kZlibLevel, Z_DEFLATED, 15, 9,
                             Z_DEFAULT_STRATEGY) != Z_OK) {
                zlib_.reset();
                throw std::bad_alloc();
            }
            return;
        }
        igzip_ = std::make_unique<isal_zstream>();
        level_.resize(ISAL_DEF_LVL2_DEFAULT);
        isal_deflate_init(igzip_.get());
        igzip_->level = kIgzipLevel;
        igzip_->level_buf = level_.data();
        igzip_->level_buf_size = uint32_t(level_.size());
        igzip_->gzip_flag = IGZIP_ZLIB;
    }
    ~IdatStream() {
        if (zlib_)
            deflateEnd(zlib_.get());
    }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    // Room for the next `n` bytes of the stream, to be filled before the next call. The bytes
    // are deflated in the same pieces however the picture came (whole or in bands), so the
    // stream is the same.
    uint8_t* room(std::size_t n) {
        if (used_ + n > staged_.size())
            deflateStaged(false);
        uint8_t* at = staged_.data() + used_;
        used_ += n;
        return at;
    }

    // Deflates what is left and ends the stream.
    void finish() { deflateStaged(true); }

private:
    // One call of the deflater on the staged bytes left, into the room left in out_; true when
    // the staged bytes are taken (`last`: and the stream has ended).
    bool deflateSome(bool last) {
        uint8_t* to = out_.data() + written_;
        const uint32_t room = uint32_t(out_.size() - written_);
        bool done = false;
        std::size_t left = 0, made = 0;
        if (zlib_) {
            zlib_->next_out = to;
            zlib_->avail_out = room;
            const int r = deflate(zlib_.get(), last ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR)
                throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: deflate failed");
            left = zlib_->avail_in;
            made = room - zlib_->avail_out;
            done = last ? r == Z_STREAM_END : left == 0 && zlib_->avail_out != 0;
        } else {
            igzip_->next_out = to;
            igzip_->avail_out = room;
            const uint32_t before = igzip_->avail_in;
            const int r = isal_deflate(igzip_.get());
            clearUpperVectorState();
            left = igzip_->avail_in;
            made = room - igzip_->avail_out;
            done = last ? igzip_->internal_state.state == ZSTATE_END : left == 0;
            if (r != COMP_OK || (!done && left == before && made == 0))
                throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: deflate failed");
        }
        written_ += made;
        return done;
    }

    void deflateStaged(bool last) {
        if (zlib_) {
            zlib_->next_in = staged_.data();
            zlib_->avail_in = uInt(used_);
        } else {
            igzip_->next_in = staged_.data();
            igzip_->avail_in = uint32_t(used_);
            igzip_->end_of_stream = last ? 1 : 0;
            igzip_->flush = NO_FLUSH;
        }
        for (;;) {
            const bool done = deflateSome(last);
            if (written_ == out_.size() || (done && last && written_)) {
                w_.chunk("IDAT", out_.data(), written_);
                written_ = 0;
            }
            if (done)
                break;
        }
        used_ = 0;
    }

    ChunkWriter& w_;
    std::unique_ptr<isal_zstream> igzip_; // large: kept off the stack
    std::vector<uint8_t> level_;          // igzip's hash tables for its level
    std::unique_ptr<z_stream> zlib_;      // for the largest pictures instead
    std::vector<uint8_t> staged_;         // filtered rows not yet deflated
    std::size_t used_ = 0;
    std::vector<uint8_t> out_; // deflated bytes not yet in an IDAT chunk
    std::size_t written_ = 0;
};

std::size_t rowBytesOf(const Job& job) {
    return std::size_t(job.pic->width) * std::size_t(job.channels) * std::size_t(job.depth / 8);
}

std::size_t bytesPerPixel(const Job& job) {
    return std::size_t(job.channels) * std::size_t(job.depth / 8);
}

// Filters a picture's rows, as many at a time as come, into its IDAT stream.
class RowFilter {
public:
    // `whole`: the picture's size, of which rows come.
    RowFilter(ChunkWriter& w, const Job& whole)
        : rowBytes_(rowBytesOf(whole)), bpp_(bytesPerPixel(whole)), prev_(rowBytes_, 0),
          trial_(rowBytes_),
          idat_(w, rowBytes_ + 1, int64_t(whole.pic->width) * int64_t(whole.pic->height),
                whole.smaller) {}

    // The rows of job.pic, the next ones of the picture, each a filter byte and the row.
    void add(const Job& job) {
        for (int y = 0; y < job.pic->height; ++y) {
            const uint8_t* row = pngRow(job, y);
            filterRow(row, prev_.data(), rowBytes_, bpp_, idat_.room(rowBytes_ + 1), trial_.data());
            std::memcpy(prev_.data(), row, rowBytes_);
        }
    }

    void finish() { idat_.finish(); }

private:
    const std::size_t rowBytes_, bpp_;
    std::vector<uint8_t> prev_; // the row above, unfiltered: zeros above the first
    std::vector<uint8_t> trial_;
    IdatStream idat_;
};

// A PNG of pictures shaped like `shape`, whose rows `feed(job, rows)` hands to the filter.
template <class Feed>
void writeChunks(FILE* out, const Picture& shape, bool smaller, const Metadata& metadata,
                 Feed feed) {
    Job job;
    job.pic = &shape;
    job.smaller = smaller;
    const bool grey = shape.layout == Picture::Layout::grey;
    job.colorType = grey ? (shape.alpha ? 4 : 0) : (shape.alpha ? 6 : 2);
    job.channels = (grey ? 1 : 3) + (shape.alpha ? 1 : 0);
    job.depth = shape.bits > 8 ? 16 : 8;
    std::vector<uint8_t> scratch(rowBytesOf(job));
    std::vector<uint16_t> deepScratch(
        grey && shape.alpha && shape.bits > 8 ? std::size_t(shape.width) * 2 : 0);
    job.scratch = &scratch;
    job.deepScratch = &deepScratch;
    ChunkWriter w(out);
    writeHeader(w, job, metadata);
    RowFilter rows(w, job);
    feed(job, rows);
    rows.finish();
    w.chunk("IEND", nullptr, 0);
}

} // namespace

void writePng(FILE* out, BandSource& bands, bool smaller, const Metadata& metadata) {
    const Picture& shape = bands.shape();
    if (shape.layout != Picture::Layout::interleaved || shape.alpha)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: bands of RGB only");
    writeChunks(out, shape, smaller, metadata, [&](Job& job, RowFilter& rows) {
        Picture band;
        int done = 0;
        while (bands.next(band)) {
            if (done + band.height > shape.height)
                throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                                   "the picture has more rows than it says");
            job.pic = &band;
            rows.add(job);
            done += band.height;
        }
        if (done != shape.height)
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "the picture ended before its last row");
    });
}

void writePng(FILE* out, Picture& picture, bool smaller, const Metadata& metadata) {
    writeChunks(out, picture, smaller, metadata, [](Job& job, RowFilter& rows) { rows.add(job); });
}

} // namespace heifconvert
