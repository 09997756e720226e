// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/hevc_decoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace heifconvert {
namespace {

constexpr const char* kId = "lumaport-hevc";
constexpr const char* kReducedId = "lumaport-hevc-reduced";

heif_error failure(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

// libheif decodes on the caller's thread (no tile threads), so the caller's wish reaches the
// decoder through its thread.
thread_local bool t_allCores = false;

const heif_error kOk = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

// libheif pushes the parameter sets and then the picture's data, each NAL unit behind a
// four-byte big-endian length. libavcodec is given them as one Annex B packet.
struct Decoder {
    std::vector<uint8_t> pushed;
    bool skipLoopFilter = false;
};

bool toAnnexB(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    static constexpr uint8_t kStart[4] = {0, 0, 0, 1};
    out.clear();
    out.reserve(in.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::size_t o = 0;
    while (o < in.size()) {
        if (in.size() - o < 4)
            return false;
        const std::size_t n = std::size_t(in[o]) << 24 | std::size_t(in[o + 1]) << 16 |
                              std::size_t(in[o + 2]) << 8 | in[o + 3];
        o += 4;
        if (n == 0 || n > in.size() - o)
            return false;
        out.insert(out.end(), kStart, kStart + 4);
        out.insert(out.end(), in.begin() + std::ptrdiff_t(o), in.begin() + std::ptrdiff_t(o + n));
        o += n;
    }
    return !out.empty();
}

struct CodecContext {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~CodecContext() {
        avcodec_free_context(&ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

bool open(CodecContext& c, bool skipLoopFilter) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec || !c.packet || !c.frame)
        return false;
    c.ctx = avcodec_alloc_context3(codec);
    if (!c.ctx)
        return false;
    // 0: libavcodec's own choice, one thread per core.
    c.ctx->thread_count = t_allCores ? 0 : 1;
    c.ctx->thread_type = FF_THREAD_SLICE;
    // A damaged bitstream is an error (and goes to libheif's default decoder), never a
    // concealed picture.
    c.ctx->err_recognition = AV_EF_EXPLODE;
    // The in-loop filters smooth block edges that a picture scaled to about half its size or
    // less no longer shows: against the vips Lanczos-3 reduction of the fully filtered
    // picture, the phone photos of the corpus and the 12-megapixel bench set scaled to 2048
    // pixels lose at most 2.3 dB without them (the lowest 51.4 dB), and a conversion takes 2
    // to 8 per cent less processor time (bench/scaled_quality.py measures the first).
    if (skipLoopFilter)
        c.ctx->skip_loop_filter = AVDISCARD_ALL;
    return avcodec_open2(c.ctx, codec, nullptr) >= 0;
}

// Whether plane k's samples lie in a buffer of its own, which no other plane shares.
bool ownBuffer(const AVFrame* f, int k) {
    const AVBufferRef* b = f->buf[k];
    if (!b)
        return false;
    for (int j = 0; j < AV_NUM_DATA_POINTERS; ++j) {
        const bool inside = f->data[j] && f->data[j] >= b->data && f->data[j] < b->data + b->size;
        if (inside != (j == k))
            return false;
    }
    return true;
}

// Copies the decoded frame into a new libheif image of the same layout, letting each plane of
// the frame go once it is copied where it has a buffer of its own.
heif_error toHeifImage(AVFrame* f, heif_image** out) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL)) ||
        !(d->flags & AV_PIX_FMT_FLAG_PLANAR || d->nb_components == 1))
        return failure("the decoder returned an unexpected pixel format");
    const int bits = d->comp[0].depth;
    const bool mono = d->nb_components == 1;
    if (bits < 8 || bits > 16 || (d->nb_components != 3 && !mono) || f->width <= 0 ||
        f->height <= 0)
        return failure("the decoder returned an unexpected pixel format");
    heif_chroma chroma = heif_chroma_monochrome;
    if (!mono) {
        if (d->log2_chroma_w == 1 && d->log2_chroma_h == 1)
            chroma = heif_chroma_420;
        else if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0)
            chroma = heif_chroma_422;
        else if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0)
            chroma = heif_chroma_444;
        else
            return failure("the decoder returned an unexpected chroma layout");
    }
    heif_image* img = nullptr;
    heif_error err =
        heif_image_create(f->width, f->height,
                          mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &img);
    if (err.code != heif_error_Ok)
        return err;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bytes = bits > 8 ? 2 : 1;
    for (int k = 0; k < (mono ? 1 : 3); ++k) {
        const int w = k == 0 ? f->width : AV_CEIL_RSHIFT(f->width, d->log2_chroma_w);
        const int h = k == 0 ? f->height : AV_CEIL_RSHIFT(f->height, d->log2_chroma_h);
        err = heif_image_add_plane(img, channels[k], w, h, bits);
        int stride = 0;
        uint8_t* dst =
            err.code == heif_error_Ok ? heif_image_get_plane(img, channels[k], &stride) : nullptr;
        if (!dst || !f->data[k]) {
            heif_image_release(img);
            return err.code != heif_error_Ok ? err : failure("could not hold the decoded picture");
        }
        for (int y = 0; y < h; ++y) {
            uint8_t* row = dst + std::size_t(y) * std::size_t(stride);
            std::memcpy(row, f->data[k] + std::ptrdiff_t(y) * f->linesize[k],
                        std::size_t(w) * bytes);
            // The row's padding repeats its last sample: libheif's colour conversion of a
            // transformed picture reads a sample past the edge.
            for (int x = w * bytes; x + bytes <= stride; x += bytes)
                std::memcpy(row + x, row + (w - 1) * bytes, std::size_t(bytes));
        }
        if (ownBuffer(f, k)) {
            av_buffer_unref(&f->buf[k]);
            f->data[k] = nullptr;
        }
    }
    // The picture's colour description from its VUI (unspecified and limited range where it
    // has none, as HEVC defines), which libheif uses where the file has no 'colr' box.
    if (heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc()) {
        nclx->color_primaries = heif_color_primaries(f->color_primaries);
        nclx->transfer_characteristics = heif_transfer_characteristics(f->color_trc);
        nclx->matrix_coefficients = heif_matrix_coefficients(f->colorspace);
        nclx->full_range_flag = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        err = heif_image_set_nclx_color_profile(img, nclx);
        heif_nclx_color_profile_free(nclx);
        if (err.code != heif_error_Ok) {
            heif_image_release(img);
            return err;
        }
    }
    *out = img;
    return kOk;
}

const char* pluginName() {
    return "Lumaport HEVC decoder (libavcodec)";
}

void initPlugin() {}
void deinitPlugin() {}

int supports(heif_compression_format format) {
    // Low enough never to be chosen over libheif's own decoders unless named.
    return format == heif_compression_HEVC ? 1 : 0;
}

heif_error newDecoder(void** decoder) {
    *decoder = new Decoder;
    return kOk;
}

heif_error newReducedDecoder(void** decoder) {
    auto* d = new Decoder;
    d->skipLoopFilter = true;
    *decoder = d;
    return kOk;
}

void freeDecoder(void* decoder) {
    delete static_cast<Decoder*>(decoder);
}

heif_error pushData(void* decoder, const void* data, size_t size) {
    auto* d = static_cast<Decoder*>(decoder);
    const auto* bytes = static_cast<const uint8_t*>(data);
    d->pushed.insert(d->pushed.end(), bytes, bytes + size);
    return kOk;
}

heif_error decodeImage(void* decoder, heif_image** out) {
    *out = nullptr;
    auto* d = static_cast<Decoder*>(decoder);
    thread_local std::vector<uint8_t> annexB;
    if (!toAnnexB(d->pushed, annexB))
        return failure("the HEVC data is not a sequence of NAL units");
    if (annexB.size() > std::size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return failure("the HEVC data is too large");
    annexB.insert(annexB.end(), AV_INPUT_BUFFER_PADDING_SIZE, 0);
    CodecContext c;
    if (!open(c, d->skipLoopFilter))
        return failure("libavcodec could not open its HEVC decoder");
    c.packet->data = annexB.data();
    c.packet->size = int(annexB.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    if (avcodec_send_packet(c.ctx, c.packet) < 0 || avcodec_send_packet(c.ctx, nullptr) < 0 ||
        avcodec_receive_frame(c.ctx, c.frame) < 0)
        return failure("libavcodec could not decode the HEVC picture");
    if (c.frame->decode_error_flags || (c.frame->flags & AV_FRAME_FLAG_CORRUPT))
        return failure("the HEVC picture is damaged");
    // The decoder's own buffers, and the coded data, go before the picture is copied: a
    // 12-megapixel photo then never has the decoder's working set, its picture and the copy
    // in memory at once.
    avcodec_free_context(&c.ctx);
    std::vector<uint8_t>().swap(d->pushed);
    std::vector<uint8_t>().swap(annexB);
    return toHeifImage(c.frame, out);
}

void setStrictDecoding(void*, int) {}

const heif_decoder_plugin kPlugin = {
    3,           pluginName, initPlugin,  deinitPlugin,      supports, newDecoder,
    freeDecoder, pushData,   decodeImage, setStrictDecoding, kId,
};
const heif_decoder_plugin kReducedPlugin = {
    3,           pluginName, initPlugin,  deinitPlugin,      supports,   newReducedDecoder,
    freeDecoder, pushData,   decodeImage, setStrictDecoding, kReducedId,
};

} // namespace

HevcDecoderOnAllCores::HevcDecoderOnAllCores() : outer_(t_allCores) {
    t_allCores = true;
}

HevcDecoderOnAllCores::~HevcDecoderOnAllCores() {
    t_allCores = outer_;
}

const char* hevcDecoderId(bool reduced) {
    static const char* const id = [] {
        if (!avcodec_find_decoder(AV_CODEC_ID_HEVC))
            return static_cast<const char*>(nullptr);
        // Registering needs libheif initialised; the library keeps it so for the process.
        heif_init(nullptr);
        // Warnings about damaged files would go to the helpers' standard error, which nobody
        // reads; the failure itself reaches the user through the conversion's result.
        av_log_set_level(AV_LOG_QUIET);
        if (heif_register_decoder_plugin(&kPlugin).code != heif_error_Ok)
            return static_cast<const char*>(nullptr);
        return heif_register_decoder_plugin(&kReducedPlugin).code == heif_error_Ok ? kReducedId
                                                                                   : kId;
    }();
    // Without the second registration, the first serves both.
    return reduced ? id : (id ? kId : nullptr);
}

} // namespace heifconvert
