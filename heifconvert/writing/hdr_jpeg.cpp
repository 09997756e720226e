// SPDX-License-Identifier: GPL-3.0-or-later
#include "writing/hdr_jpeg.h"

#include "hdr_layout.h"
#include "metadata/icc_from_nclx.h"
#include "reading/heif_input.h"
#include "writing/image_writers.h"
#include "writing/ultrahdr_writer.h"

#include <libheif/heif.h>

#include <algorithm>

namespace heifconvert {

namespace {

constexpr int kSrgbCurve = 13;

// The brightest light the picture holds, as its metadata says: the content light level, else
// the mastering display's peak; else what PQ pictures are mostly graded for and HLG's nominal
// peak, 1000 cd/m2.
double peakNitsOf(heif_image_handle* h, const heif_image* decoded) {
    heif_content_light_level clli{};
    if (heif_image_handle_get_content_light_level(h, &clli) && clli.max_content_light_level > 0)
        return clli.max_content_light_level;
    if (decoded && heif_image_has_mastering_display_colour_volume(decoded)) {
        heif_mastering_display_colour_volume raw{};
        heif_decoded_mastering_display_colour_volume mdcv{};
        heif_image_get_mastering_display_colour_volume(decoded, &raw);
        if (heif_mastering_display_colour_volume_decode(&raw, &mdcv).code == heif_error_Ok &&
            mdcv.max_display_mastering_luminance > 0)
            return mdcv.max_display_mastering_luminance;
    }
    return 1000.0;
}

} // namespace

std::optional<HdrSignal> hdrSignalOf(heif_image_handle* h) {
    const HdrLayout layout = hdrSignalLayout(h);
    if (layout != HdrLayout::pq && layout != HdrLayout::hlg)
        return std::nullopt;
    HdrSignal signal;
    signal.hlg = layout == HdrLayout::hlg;
    return signal;
}

std::optional<SdrRendition> sdrRenditionOf(heif_context* ctx, heif_image_handle* h,
                                           const DecodeOptions& options, bool withGainMap) {
    std::optional<HdrSignal> signal = hdrSignalOf(h);
    if (!signal || heif_image_handle_has_alpha_channel(h))
        return std::nullopt;
    Picture hdr = decodeForPng(ctx, h, options);
    if (hdr.layout != Picture::Layout::interleaved || hdr.alpha)
        return std::nullopt;
    // The output samples its chroma as the source does, as for any other picture.
    heif_colorspace cs = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    heif_image_handle_get_preferred_decoding_colorspace(h, &cs, &chroma);
    hdr.subsampling = chroma == heif_chroma_420 ? 420 : chroma == heif_chroma_422 ? 422 : 444;
    signal->peakNits = std::clamp(peakNitsOf(h, hdr.image.get()), kSdrWhiteNits, 10000.0);
    std::optional<SdrRendition> rendition(std::in_place);
    rendition->sdr = toneMapToSdr(hdr, *signal, withGainMap);
    hdr = Picture{}; // the HDR planes are no longer needed

    Metadata& metadata = rendition->metadata;
    metadata = metadataOf(ctx, h, false);
    heif_color_profile_nclx* nclx = nullptr;
    metadata.icc.clear();
    if (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
        const NclxColour colour{nclx->color_primaries, kSrgbCurve, nclx->matrix_coefficients,
                                nclx->full_range_flag != 0};
        heif_nclx_color_profile_free(nclx);
        if (!looksLikeSrgb(colour))
            metadata.icc = iccFromNclx(colour, false);
    }
    return rendition;
}

} // namespace heifconvert
