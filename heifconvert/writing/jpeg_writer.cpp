// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG output. Where the decoded picture already is BT.601 full-range YCbCr, its planes go to
// libjpeg-turbo as raw data in their own subsampling: no conversion to RGB and back.
#include "convert_error.h"
#include "metadata/exif_block.h"
#include "pixels/sample_rows.h"
#include "pixels/yuv_rows.h"
#include "writing/image_writers.h"
#include "writing/jpeg_rows.h"
#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace heifconvert {

namespace {

constexpr int kMaxJpegSide = 65500;
constexpr int kBatchRows = 16;

// Optimised Huffman tables and progressive scans need libjpeg to hold every DCT coefficient of
// the picture (2 bytes a sample, 3 bytes a pixel at 4:2:0) until the end; the streamed grids
// otherwise hold a few bands. Measured peaks (/usr/bin/time -v, lumaport-convert, quality 90):
// the 200 MP grid streamed with the standard tables 91.6 MB; a 12 MP grid 38.5 MB, optimised
// 74.8 MB; a 6400x2880 grid 68.6 MB, optimised 127.3 MB. So that no streamed picture passes
// 150 MB, what the tables may add is 150 MB less the widest stream's 92 MB: 18 MP at 4:2:0 (a
// 12 MP photo at 4:2:2); larger pictures keep the standard tables and baseline scans.
constexpr std::uint64_t kMaxCoefficientBytes = 54ull << 20;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int writeErrno; // the system's reason when libjpeg's fwrite failed
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->writeErrno = errno;
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {} // warnings are not for the user's console

// Everything the setjmp-guarded part needs, prepared before it so that no object with a
// destructor lives across a longjmp.
struct Job {
    FILE* out = nullptr;
    const Picture* pic = nullptr;
    int quality = 90;
    bool optimize = false;    // Huffman tables made for the picture
    bool progressive = false; // scans from coarse to fine (implies optimize)
    bool raw = false;
    JpegRows* rows = nullptr; // of YCbCr pictures
    int hs[3] = {1, 1, 1}, vs[3] = {1, 1, 1};
    uint8_t* scratch = nullptr; // kBatchRows rows of width * components
    const std::vector<uint8_t>* exif = nullptr;
    const std::vector<uint8_t>* xmp = nullptr;
    const std::vector<uint8_t>* icc = nullptr;
    const std::vector<std::vector<uint8_t>>* app2 = nullptr;
    int failCode = 0;
};

// Rows y0 .. y0+n of YCbCr planes in another matrix or range to 8-bit BGRX in `out`, band by
// band; y0 and band edges are even, so 4:2:0 chroma rows line up.
void yuvRowsToBgrx(const Picture& p, const JpegRows& rows, int y0, int n, uint8_t* out) {
    while (n > 0) {
        const int cy0 = p.subsampling == 420 ? y0 / 2 : y0;
        JpegRows::Run run[3];
        for (int c = 0; c < 3; ++c)
            run[c] = rows.run(c, c == 0 ? y0 : cy0);
        const int k = std::min(n, run[0].rows);
        const uint8_t* src[3] = {run[0].data, run[1].data, run[2].data};
        const int strides[3] = {run[0].stride, run[1].stride, run[2].stride};
        yuvRowsToBgrx(p, src, strides, k, out);
        y0 += k;
        n -= k;
        out += std::size_t(k) * std::size_t(p.width) * 4;
    }
}

// Row y of the picture as 8-bit JPEG input (RGB or grey), in `buf` when it must be converted.
const uint8_t* scanline(const Picture& p, int y, uint8_t* buf) {
    const uint8_t* row = p.plane[0] + std::size_t(y) * std::size_t(p.stride[0]);
    if (p.layout == Picture::Layout::grey) {
        if (p.alpha) {
            flattenGreyRow(row, p.plane[3] + std::size_t(y) * std::size_t(p.stride[3]), buf,
                           p.width, p.bits, p.premultiplied);
            return buf;
        }
        if (p.bits > 8) {
            deepRowTo8(reinterpret_cast<const uint16_t*>(row), buf, p.width, p.bits);
            return buf;
        }
        return row;
    }
    if (p.alpha) {
        flattenRgbaRow(row, buf, p.width, p.bits, p.premultiplied);
        return buf;
    }
    if (p.bits > 8) {
        deepRowTo8(reinterpret_cast<const uint16_t*>(row), buf, p.width * 3, p.bits);
        return buf;
    }
    return row;
}

void writeMarkers(j_compress_ptr cinfo, const Job& job) {
    if (job.exif && !job.exif->empty())
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, job.exif->data(), unsigned(job.exif->size()));
    if (job.xmp && !job.xmp->empty())
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, job.xmp->data(), unsigned(job.xmp->size()));
    if (job.icc && !job.icc->empty())
        jpeg_write_icc_profile(cinfo, job.icc->data(), unsigned(job.icc->size()));
    if (job.app2)
        for (const std::vector<uint8_t>& segment : *job.app2)
            jpeg_write_marker(cinfo, JPEG_APP0 + 2, segment.data(), unsigned(segment.size()));
}

// The libjpeg part. Returns false with `message` set on a libjpeg error.
bool compress(Job& job, char* message, std::size_t messageSize) {
    const Picture& p = *job.pic;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    err.message[0] = 0;
    err.writeErrno = 0;
    if (setjmp(err.jump)) {
        const bool writeFailed = err.pub.msg_code == JERR_FILE_WRITE;
        job.failCode = writeFailed ? HEIFCONVERT_OUTPUT_NOT_WRITABLE : HEIFCONVERT_INTERNAL_ERROR;
        // libjpeg's own words guess at the cause ("out of disk space?"); the system knows it.
        if (writeFailed && err.writeErrno)
            std::snprintf(message, messageSize, "cannot write the output: %s",
                          std::strerror(err.writeErrno));
        else
            std::snprintf(message, messageSize, "JPEG encoder: %s", err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, job.out);
    cinfo.image_width = JDIMENSION(p.width);
    cinfo.image_height = JDIMENSION(p.height);
    const bool grey = p.layout == Picture::Layout::grey;
    const bool bgrx = p.layout == Picture::Layout::ycbcr && !job.raw;
    cinfo.input_components = grey ? 1 : bgrx ? 4 : 3;
    cinfo.in_color_space = grey      ? JCS_GRAYSCALE
                           : job.raw ? JCS_YCbCr
                           : bgrx    ? JCS_EXT_BGRX
                                     : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    if (!grey) {
        for (int c = 0; c < 3; ++c) {
            cinfo.comp_info[c].h_samp_factor = job.hs[c];
            cinfo.comp_info[c].v_samp_factor = job.vs[c];
        }
    }
    if (job.raw)
        cinfo.raw_data_in = TRUE;
    if (job.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.optimize_coding = job.optimize || job.progressive ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    writeMarkers(&cinfo, job);

    // Rows of a picture that comes in bands are decoded as they are taken: a band that fails
    // ends the compression here, and the caller decides what follows.
    try {
        if (job.raw) {
            const int groupRows = job.vs[0] * DCTSIZE;
            JSAMPROW rows[3][2 * DCTSIZE];
            JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
            while (cinfo.next_scanline < cinfo.image_height) {
                const int y = int(cinfo.next_scanline);
                job.rows->cover(y, y + groupRows);
                for (int c = 0; c < 3; ++c) {
                    const int first = y * job.vs[c] / job.vs[0];
                    for (int i = 0; i < job.vs[c] * DCTSIZE; ++i)
                        rows[c][i] = const_cast<JSAMPROW>(job.rows->rawRow(c, first + i));
                }
                jpeg_write_raw_data(&cinfo, arrays, JDIMENSION(groupRows));
            }
        } else {
            const std::size_t rowBytes = std::size_t(p.width) * std::size_t(cinfo.input_components);
            JSAMPROW rows[kBatchRows];
            while (cinfo.next_scanline < cinfo.image_height) {
                const int y0 = int(cinfo.next_scanline);
                const int n = std::min(kBatchRows, p.height - y0);
                if (bgrx) {
                    job.rows->cover(y0, y0 + n);
                    yuvRowsToBgrx(p, *job.rows, y0, n, job.scratch);
                }
                for (int i = 0; i < n; ++i)
                    rows[i] = bgrx ? job.scratch + std::size_t(i) * rowBytes
                                   : const_cast<JSAMPROW>(scanline(
                                         p, y0 + i, job.scratch + std::size_t(i) * rowBytes));
                // a stdio destination never suspends: every batch is taken whole, so y0 stays even
                jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
            }
        }
    } catch (...) {
        jpeg_destroy_compress(&cinfo);
        throw;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The bytes libjpeg keeps of a picture whose whole coefficient image it holds: 64 coefficients
// of 2 bytes for each block of each component, the blocks padded to whole MCUs.
std::uint64_t coefficientBytes(const Picture& p) {
    const bool grey = p.layout == Picture::Layout::grey;
    const std::uint64_t hMax = grey || p.subsampling == 444 ? 1 : 2;
    const std::uint64_t vMax = grey || p.subsampling != 420 ? 1 : 2;
    const std::uint64_t mcuCols = (std::uint64_t(p.width) + 8 * hMax - 1) / (8 * hMax);
    const std::uint64_t mcuRows = (std::uint64_t(p.height) + 8 * vMax - 1) / (8 * vMax);
    const std::uint64_t blocksPerMcu = grey ? 1 : hMax * vMax + 2;
    return mcuCols * mcuRows * blocksPerMcu * 64 * 2;
}

std::vector<uint8_t> withHeader(const char* header, std::size_t headerSize,
                                const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(header, header + headerSize);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// `whole` is `picture` decoded; else `bands` hand out its rows.
void writeJpeg(FILE* out, const Picture& picture, Picture* whole, BandSource* bands, int quality,
               bool progressive, const Metadata& metadata) {
    if (picture.width > kMaxJpegSide || picture.height > kMaxJpegSide)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED,
                           "the image is larger than a JPEG file can hold (" +
                               std::to_string(picture.width) + "x" +
                               std::to_string(picture.height) + ")");
    Job job;
    job.out = out;
    job.pic = &picture;
    job.quality = std::clamp(quality, 1, 100);
    const bool coefficientsFit = coefficientBytes(picture) <= kMaxCoefficientBytes;
    job.optimize = coefficientsFit;
    job.progressive = progressive && coefficientsFit;

    const bool grey = picture.layout == Picture::Layout::grey;
    if (!grey) {
        job.hs[0] = picture.subsampling == 444 ? 1 : 2;
        job.vs[0] = picture.subsampling == 420 ? 2 : 1;
    }
    std::vector<uint8_t> scratch;
    job.raw = picture.layout == Picture::Layout::ycbcr && picture.matrix == YuvMatrix::jfif;
    std::optional<JpegRows> rows;
    if (bands)
        rows.emplace(*bands, job.raw);
    else if (picture.layout == Picture::Layout::ycbcr)
        rows.emplace(*whole, job.raw);
    job.rows = rows ? &*rows : nullptr;
    if (!job.raw) {
        const bool bgrx = picture.layout == Picture::Layout::ycbcr;
        scratch.resize(std::size_t(kBatchRows) * std::size_t(picture.width) *
                       (grey   ? 1u
                        : bgrx ? 4u
                               : 3u));
        job.scratch = scratch.data();
    }

    // A JPEG marker holds at most 65533 bytes of payload.
    static const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    static const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";
    std::vector<uint8_t> exif, xmp;
    if (!metadata.exif.empty()) {
        std::vector<uint8_t> tiff = metadata.exif;
        if (fitExif(tiff, 65533 - sizeof kExifHeader))
            exif = withHeader(kExifHeader, sizeof kExifHeader, tiff);
    }
    if (!metadata.xmp.empty() && metadata.xmp.size() <= 65533 - sizeof kXmpHeader)
        xmp = withHeader(kXmpHeader, sizeof kXmpHeader, metadata.xmp); // with its NUL
    job.exif = &exif;
    job.xmp = &xmp;
    job.icc = &metadata.icc;
    job.app2 = &metadata.app2;

    char message[JMSG_LENGTH_MAX + 1] = {};
    if (!compress(job, message, sizeof message))
        throw ConvertError(job.failCode, message);
}

} // namespace

void writeJpeg(FILE* out, Picture& picture, int quality, bool progressive,
               const Metadata& metadata) {
    writeJpeg(out, picture, &picture, nullptr, quality, progressive, metadata);
}

void writeJpeg(FILE* out, BandSource& bands, int quality, bool progressive,
               const Metadata& metadata) {
    writeJpeg(out, bands.shape(), nullptr, &bands, quality, progressive, metadata);
}

} // namespace heifconvert
