// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a HEIF to JPEG conversion on one core: for every top-level image of the files
// given, libheif decodes it alone (the conversion library's HEVC decoder on libavcodec, dav1d
// for AV1, no tile threads; libheif's default where that fails) to its own YCbCr planes, then
// libjpeg-turbo encodes those planes alone (raw data, quality 90) to memory. Prints the summed CPU
// seconds of the two steps, then the two parts. Images that are not 8-bit YCbCr are decoded to RGB
// and encoded from that.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <jpeglib.h> // needs stdio first
#include <libheif/heif.h>

#include <heifconvert/heifconvert.h>

namespace {

// Process-wide CPU time: work on every thread of the process counts and time spent waiting does
// not. Seconds and nanoseconds merge into one number, so 2 s and 500000000 ns give 2.5.
double cpuNow() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Writes img as a JPEG in memory and drops the bytes; img stays the caller's. h420 gives the
// chroma layout, 2 for 4:2:0, 1 for 4:2:2 and 0 for full-size chroma, and is read only when raw is
// set.
void encode(heif_image* img, bool raw, int h420) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed, storing the address in mem when compression finishes.
    jpeg_mem_dest(&c, &mem, &size);
    const heif_channel first = raw ? heif_channel_Y : heif_channel_interleaved;
    c.image_width = JDIMENSION(heif_image_get_width(img, first));
    c.image_height = JDIMENSION(heif_image_get_height(img, first));
    c.input_components = 3;
    c.in_color_space = raw ? JCS_YCbCr : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset quality and
    // sampling factors, so any changes to those must come after this call.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (raw) {
        c.raw_data_in = TRUE;
        // Raw input skips libjpeg's own downsampling, so the factors must describe the planes as
        // they are. Against 1x1 chroma, luma is 2x2 for 4:2:0, 2x1 for 4:2:2 and 1x1 otherwise.
        c.comp_info[0].h_samp_factor = h420 ? 2 : 1;
        c.comp_info[0].v_samp_factor = h420 == 2 ? 2 : 1;
        for (int k = 1; k < 3; ++k)
            c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    if (raw) {
        const heif_channel ch[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
        const uint8_t* plane[3];
        int stride[3], height[3];
        for (int k = 0; k < 3; ++k) {
            plane[k] = heif_image_get_plane_readonly(img, ch[k], &stride[k]);
            height[k] = heif_image_get_height(img, ch[k]);
        }
        const int vs = c.comp_info[0].v_samp_factor;
        // Sixteen row pointers are enough: at most two blocks of DCTSIZE (8) rows per component go
        // into one call.
        JSAMPROW rows[3][16];
        JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
        // Each call takes a full band of vs * 8 luma rows and next_scanline advances by that much.
        // A 20-row image with vs 2 is written at 0 and 16, and the loop ends at 32.
        while (c.next_scanline < c.image_height) {
            const int y = int(c.next_scanline);
            for (int k = 0; k < 3; ++k) {
                const int v = k == 0 ? vs : 1;
                // Chroma has 1/vs of the luma rows, so the band at luma row 16 with vs 2 starts at
                // chroma row 8.
                const int first = k == 0 ? y : y / vs;
                // A band may reach past the last row of a plane, so the index is clamped and the
                // last row repeats. With 20 luma rows, the band at 16 uses rows 16 to 19, then row
                // 19 twelve more times.
                for (int i = 0; i < v * DCTSIZE; ++i)
                    rows[k][i] = const_cast<JSAMPROW>(
                        plane[k] + std::size_t(std::min(first + i, height[k] - 1)) * stride[k]);
            }
            jpeg_write_raw_data(&c, arrays, JDIMENSION(vs * DCTSIZE));
        }
    } else {
        int stride = 0;
        const uint8_t* p = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(p + std::size_t(c.next_scanline) * stride);
            jpeg_write_scanlines(&c, &row, 1);
        }
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Destroying the compressor leaves the output buffer to the caller, so it is released here.
    free(mem);
}

} // namespace

int main(int argc, char** argv) {
    heif_init(nullptr);
    double decodeSeconds = 0, encodeSeconds = 0;
    for (int a = 1; a < argc; ++a) {
        heif_context* ctx = heif_context_alloc();
        // Zero background threads keeps libheif's tile decoding in the calling thread.
        heif_context_set_max_decoding_threads(ctx, 0);
        if (heif_context_read_from_file(ctx, argv[a], nullptr).code != heif_error_Ok) {
            std::fprintf(stderr, "cannot read %s\n", argv[a]);
            heif_context_free(ctx);
            continue;
        }
        const int n = heif_context_get_number_of_top_level_images(ctx);
        std::vector<heif_item_id> ids(std::size_t(std::max(n, 0)));
        heif_context_get_list_of_top_level_image_IDs(ctx, ids.data(), n);
        for (heif_item_id id : ids) {
            heif_image_handle* h = nullptr;
            heif_context_get_image_handle(ctx, id, &h);
            heif_colorspace cs;
            heif_chroma chroma;
            heif_image_handle_get_preferred_decoding_colorspace(h, &cs, &chroma);
            // encode() reads one byte per sample and knows three planes, so deeper images and
            // those with alpha take the RGB route, as does any other colour space.
            const bool raw = cs == heif_colorspace_YCbCr &&
                             heif_image_handle_get_luma_bits_per_pixel(h) == 8 &&
                             !heif_image_handle_has_alpha_channel(h);
            heif_decoding_options* opts = heif_decoding_options_alloc();
            opts->decoder_id = heifconvert_hevc_decoder();
            heif_image* img = nullptr;
            double t = cpuNow();
            // Captures by reference: a second call sees the changed decoder_id and fills the same
            // img.
            auto decode = [&] {
                return raw ? heif_decode_image(h, &img, heif_colorspace_YCbCr, chroma, opts)
                           : heif_decode_image(h, &img, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGB, opts);
            };
            heif_error err = decode();
            if (err.code != heif_error_Ok) { // not HEVC, or damaged
                heif_image_release(img);
                img = nullptr;
                opts->decoder_id = nullptr;
                // Restarting the clock leaves the failed first attempt out of the sum, so only the
                // fallback decode is counted.
                t = cpuNow();
                err = decode();
            }
            decodeSeconds += cpuNow() - t;
            heif_decoding_options_free(opts);
            if (err.code == heif_error_Ok) {
                t = cpuNow();
                // The last comparison yields 1 or 0, which completes the 2, 1, 0 coding that
                // encode() expects.
                encode(img, raw, chroma == heif_chroma_420 ? 2 : chroma == heif_chroma_422);
                encodeSeconds += cpuNow() - t;
                heif_image_release(img);
            }
            heif_image_handle_release(h);
        }
        heif_context_free(ctx);
    }
    std::printf("%.3f %.3f %.3f\n", decodeSeconds + encodeSeconds, decodeSeconds, encodeSeconds);
    return 0;
}
