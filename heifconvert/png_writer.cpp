// PNG output: RGB(A) or grey(+alpha), 16 bits per sample for deep sources, 8 otherwise.
#include "convert_error.h"
#include "heifconvert.h"
#include "image_writers.h"
#include "sample_rows.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace heifconvert {

namespace {

// Photos barely shrink further at higher levels, but take several times as long.
constexpr int kCompressionLevel = 3;

struct WriteState {
    FILE* out = nullptr;
    bool writeFailed = false;
    char message[256] = {};
};

void onError(png_structp png, png_const_charp msg) {
    auto* st = static_cast<WriteState*>(png_get_error_ptr(png));
    std::snprintf(st->message, sizeof st->message, "%s", msg ? msg : "libpng error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* st = static_cast<WriteState*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, st->out) != length) {
        st->writeFailed = true;
        png_error(png, "write error");
    }
}

void onFlush(png_structp png) {
    auto* st = static_cast<WriteState*>(png_get_io_ptr(png));
    std::fflush(st->out);
}

// Everything prepared before the setjmp-guarded part.
struct Job {
    Picture* pic = nullptr;
    int colorType = PNG_COLOR_TYPE_RGB;
    int channels = 3;
    int depth = 8;
    std::vector<uint8_t>* scratch = nullptr;
    std::vector<uint16_t>* deepScratch = nullptr;
    std::vector<uint8_t>* exif = nullptr;
    std::string* xmp = nullptr;
    const std::vector<uint8_t>* icc = nullptr;
};

// Row y as PNG expects it.
png_bytep pngRow(const Job& job, int y) {
    Picture& p = *job.pic;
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

bool compress(FILE* out, const Job& job, WriteState& st) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, onError, onWarning);
    if (!png) {
        std::snprintf(st.message, sizeof st.message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!st.message[0])
            std::snprintf(st.message, sizeof st.message, "libpng could not start");
        return false;
    }
    st.out = out;
    png_set_write_fn(png, &st, onWrite, onFlush);
    // A profile libpng finds fault with is left out rather than failing the picture.
    png_set_benign_errors(png, 1);
    png_set_compression_level(png, kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);

    const Picture& p = *job.pic;
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), job.depth, job.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (p.bits > 8) {
        png_color_8 sig{};
        sig.red = sig.green = sig.blue = sig.gray = png_byte(p.bits);
        sig.alpha = p.alpha ? png_byte(p.bits) : 0;
        png_set_sBIT(png, info, &sig);
    }
    if (!job.icc->empty())
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, job.icc->data(),
                     png_uint_32(job.icc->size()));
    if (!job.exif->empty())
        png_set_eXIf_1(png, info, png_uint_32(job.exif->size()), job.exif->data());
    png_text text{};
    if (!job.xmp->empty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("XML:com.adobe.xmp");
        text.text = job.xmp->data();
        text.itxt_length = job.xmp->size();
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, pngRow(job, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void writePng(FILE* out, Picture& picture, const Metadata& metadata) {
    Job job;
    job.pic = &picture;
    const bool grey = picture.layout == Picture::Layout::grey;
    job.colorType = grey ? (picture.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                         : (picture.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    job.channels = (grey ? 1 : 3) + (picture.alpha ? 1 : 0);
    job.depth = picture.bits > 8 ? 16 : 8;
    std::vector<uint8_t> scratch(std::size_t(picture.width) * std::size_t(job.channels) *
                                 std::size_t(job.depth / 8));
    std::vector<uint16_t> deepScratch(
        grey && picture.alpha && picture.bits > 8 ? std::size_t(picture.width) * 2 : 0);
    std::vector<uint8_t> exif = metadata.exif;
    // iTXt text ends at its first NUL; XMP packets are often padded with them.
    std::string xmp(metadata.xmp.begin(), metadata.xmp.end());
    xmp.resize(std::strlen(xmp.c_str()));
    job.scratch = &scratch;
    job.deepScratch = &deepScratch;
    job.exif = &exif;
    job.xmp = &xmp;
    job.icc = &metadata.icc;

    WriteState st;
    if (!compress(out, job, st))
        throw ConvertError(st.writeFailed ? HEIFCONVERT_OUTPUT_NOT_WRITABLE
                                          : HEIFCONVERT_INTERNAL_ERROR,
                           std::string("PNG encoder: ") + st.message);
}

} // namespace heifconvert
