// PNG output: RGB(A) or grey(+alpha), 16 bits per sample for deep sources, 8 otherwise.
// The chunks are written here and the image data is deflated with libdeflate, which is several
// times faster than zlib at the same size; rows get the adaptive filter (per row, the filter
// whose output has the smallest sum of magnitudes).
#include "big_endian.h"
#include "convert_error.h"
#include "image_writers.h"
#include "sample_rows.h"
#include <heifconvert/heifconvert.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace heifconvert {

namespace {

// libdeflate level 1. Deflating the filtered rows of 12-megapixel photos (seconds on one core,
// IDAT size): level 1 0.32-0.68 s, 6.6-13.8 MB; level 3 0.56-1.09 s, 6.2-13.1 MB; level 5
// 0.78-1.84 s, 6.0-12.9 MB; level 6 1.05-1.97 s, 5.9-12.8 MB. Level 1 costs files 7-9% larger
// and cuts a third of the whole conversion's time against level 5; the files stay about 40% smaller
// than unfiltered PNG at zlib's default level.
constexpr int kCompressionLevel = 1;
constexpr std::size_t kIdatChunk = 1 << 20;
// Kept between files up to this size: a 24-megapixel photo, or 12 megapixels at 16 bits.
constexpr std::size_t kKeptBufferBytes = std::size_t(160) << 20;

// Everything a row needs.
struct Job {
    const Picture* pic = nullptr;
    int colorType = 2;
    int channels = 3;
    int depth = 8;
    std::vector<uint8_t>* scratch = nullptr;
    std::vector<uint16_t>* deepScratch = nullptr;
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
        libdeflate_compressor* c = libdeflate_alloc_compressor(kCompressionLevel);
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

// Room for bytes whose pages are touched only as they are written (a vector's resize would
// clear them all): the deflated picture gets room for its worst case, the size of the filtered
// rows, and fills a fraction of it (12 MP: 10 MB of 36).
class Room {
public:
    uint8_t* get(std::size_t n) {
        if (n > capacity_) {
            bytes_.reset();
            bytes_.reset(new uint8_t[n]);
            capacity_ = n;
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

// The whole filtered picture and its deflated form, kept by each thread between files: a
// worker converting a batch touches fresh memory only for a larger picture than before.
struct Buffers {
    std::vector<uint8_t> filtered;
    Room deflated;
};
Buffers& buffers() {
    thread_local Buffers b;
    return b;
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
            throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE, "PNG encoder: write error");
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

// The rows of job.pic filtered into `out`, each a filter byte and the row; `prev` holds the row
// above the first (zeros at the picture's top) and is left holding the last.
void filterRows(const Job& job, std::size_t rowBytes, std::size_t bpp, std::vector<uint8_t>& prev,
                std::vector<uint8_t>& trial, uint8_t* out) {
    for (int y = 0; y < job.pic->height; ++y) {
        const uint8_t* row = pngRow(job, y);
        filterRow(row, prev.data(), rowBytes, bpp, out + std::size_t(y) * (rowBytes + 1),
                  trial.data());
        std::memcpy(prev.data(), row, rowBytes);
    }
}

// The image data and the end: the filtered rows in buffers().filtered, deflated in one piece.
void endWithFilteredRows(ChunkWriter& w) {
    const std::vector<uint8_t>& filtered = buffers().filtered;
    libdeflate_compressor* c = compressor();
    const std::size_t bound = libdeflate_zlib_compress_bound(c, filtered.size());
    uint8_t* idat = buffers().deflated.get(bound);
    const std::size_t n =
        libdeflate_zlib_compress(c, filtered.data(), filtered.size(), idat, bound);
    if (n == 0)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: deflate failed");
    for (std::size_t o = 0; o < n; o += kIdatChunk)
        w.chunk("IDAT", idat + o, std::min(kIdatChunk, n - o));
    w.chunk("IEND", nullptr, 0);
    if (filtered.capacity() > kKeptBufferBytes) // a rare giant is not worth keeping memory for
        buffers() = {};
}

void writeFile(FILE* out, const Job& job, const Metadata& metadata) {
    const Picture& p = *job.pic;
    ChunkWriter w(out);
    writeHeader(w, job, metadata);
    // The filtered image, deflated in one piece (libdeflate does not stream).
    const std::size_t rowBytes =
        std::size_t(p.width) * std::size_t(job.channels) * std::size_t(job.depth / 8);
    const std::size_t bpp = std::size_t(job.channels) * std::size_t(job.depth / 8);
    std::vector<uint8_t>& filtered = buffers().filtered;
    filtered.resize((rowBytes + 1) * std::size_t(p.height));
    std::vector<uint8_t> prev(rowBytes, 0), trial(rowBytes); // zeros above the first row
    filterRows(job, rowBytes, bpp, prev, trial, filtered.data());
    endWithFilteredRows(w);
}

// The image data of a picture that comes in bands, as one zlib stream deflated band by band
// (libdeflate takes whole buffers only), holding no more than its window. zlib's level 4, as
// measured on the filtered rows of a 12 MP iPhone grid and a 12 MP synthetic one against
// libdeflate level 1 in one piece: 0.92x and 0.97x the size, about 2.5x the deflate time (its
// level 1: 1.08x, 1.10x; level 2: 1.02x, 1.07x, 1.16x on the 200 MP photo; run-length: 1.14x,
// 1.00x, 0.92x).
constexpr int kBandsLevel = 4;

// Pictures that come in bands are deflated in one piece below this many pixels.
constexpr int64_t kOnePieceBelow = 50'000'000;

class IdatStream {
public:
    explicit IdatStream(ChunkWriter& w) : w_(w) {
        if (deflateInit2(&z_, kBandsLevel, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        out_.resize(kIdatChunk);
    }
    ~IdatStream() { deflateEnd(&z_); }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    // Deflates `n` bytes; `last` ends the stream. A full output buffer becomes an IDAT chunk.
    void add(const uint8_t* data, std::size_t n, bool last) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = uInt(n);
        for (;;) {
            z_.next_out = out_.data() + used_;
            z_.avail_out = uInt(out_.size() - used_);
            const int r = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR)
                throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: deflate failed");
            used_ = out_.size() - z_.avail_out;
            if (used_ == out_.size() || (last && r == Z_STREAM_END && used_)) {
                w_.chunk("IDAT", out_.data(), used_);
                used_ = 0;
            }
            if (last ? r == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out != 0)
                return;
        }
    }

private:
    ChunkWriter& w_;
    z_stream z_{};
    std::vector<uint8_t> out_;
    std::size_t used_ = 0;
};

} // namespace

void writePng(FILE* out, BandSource& bands, const Metadata& metadata, bool deflateByBand) {
    const Picture& shape = bands.shape();
    if (shape.layout != Picture::Layout::interleaved || shape.alpha)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "PNG encoder: bands of RGB only");
    Job job;
    job.pic = &shape;
    job.colorType = 2;
    job.channels = 3;
    job.depth = shape.bits > 8 ? 16 : 8;
    std::vector<uint8_t> scratch(std::size_t(shape.width) * 3 * std::size_t(job.depth / 8));
    std::vector<uint16_t> deepScratch;
    job.scratch = &scratch;
    job.deepScratch = &deepScratch;
    ChunkWriter w(out);
    writeHeader(w, job, metadata);
    const std::size_t rowBytes = scratch.size();
    const std::size_t bpp = 3 * std::size_t(job.depth / 8);
    // Up to 50 megapixels the filtered rows are gathered and deflated in one piece, as a whole
    // picture's are: the same bytes at libdeflate's speed, in the memory of the filtered rows
    // alone (12 MP grids: 78-99 MiB peak against 131-155 whole, in 0.83-0.99x the CPU time on
    // one core). Larger, they are deflated band by band by zlib in no more memory than its
    // window (200 MP: 1.8 GB whole against about 150 MB), band by band at every size if asked.
    const bool onePiece = !deflateByBand && int64_t(shape.width) * shape.height < kOnePieceBelow;
    std::optional<IdatStream> idat;
    std::vector<uint8_t> bandRows;
    std::vector<uint8_t>& filtered = onePiece ? buffers().filtered : bandRows;
    if (onePiece)
        filtered.resize((rowBytes + 1) * std::size_t(shape.height));
    else
        idat.emplace(w);
    std::vector<uint8_t> prev(rowBytes, 0), trial(rowBytes);
    Picture band;
    int rows = 0;
    while (bands.next(band)) {
        if (rows + band.height > shape.height)
            throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                               "the picture has more rows than it says");
        job.pic = &band;
        if (!onePiece)
            filtered.resize((rowBytes + 1) * std::size_t(band.height));
        filterRows(job, rowBytes, bpp, prev, trial,
                   filtered.data() + (onePiece ? std::size_t(rows) * (rowBytes + 1) : 0));
        rows += band.height;
        if (idat)
            idat->add(filtered.data(), filtered.size(), rows >= shape.height);
    }
    if (rows != shape.height)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "the picture ended before its last row");
    if (onePiece)
        endWithFilteredRows(w);
    else
        w.chunk("IEND", nullptr, 0);
}

void writePng(FILE* out, Picture& picture, const Metadata& metadata) {
    Job job;
    job.pic = &picture;
    const bool grey = picture.layout == Picture::Layout::grey;
    job.colorType = grey ? (picture.alpha ? 4 : 0) : (picture.alpha ? 6 : 2);
    job.channels = (grey ? 1 : 3) + (picture.alpha ? 1 : 0);
    job.depth = picture.bits > 8 ? 16 : 8;
    std::vector<uint8_t> scratch(std::size_t(picture.width) * std::size_t(job.channels) *
                                 std::size_t(job.depth / 8));
    std::vector<uint16_t> deepScratch(
        grey && picture.alpha && picture.bits > 8 ? std::size_t(picture.width) * 2 : 0);
    job.scratch = &scratch;
    job.deepScratch = &deepScratch;
    writeFile(out, job, metadata);
}

} // namespace heifconvert
