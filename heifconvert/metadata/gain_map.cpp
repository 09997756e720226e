// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/gain_map.h"

#include "convert_error.h"
#include "metadata/exif_block.h"
#include "pixels/image_transforms.h"
#include "pixels/sample_rows.h"
#include "reading/hevc_decoder.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace heifconvert {

namespace {

// Carries the result of findGainMap to readGainMap: the map's handle, not yet decoded, and its
// metadata, already in ISO terms. It is returned complete or not at all. `layout` later decides
// whether the samples are re-coded with `appleHeadroom`, which stays 0 for the other two layouts.
struct Found {
    HdrLayout layout = HdrLayout::none;
    HandlePtr map;
    GainMapMetadata metadata;
    double appleHeadroom = 0; // Apple's maps are re-coded (gain_map_metadata.h)
};

// An empty result stands for a block of size zero as well as a failed read, so callers have a
// single case to handle: xmpOf then gives an empty string, and exifOf passes a size of zero on.
std::vector<uint8_t> metadataBlock(heif_image_handle* h, heif_item_id id) {
    std::vector<uint8_t> data(heif_image_handle_get_metadata_size(h, id));
    if (!data.empty() && heif_image_handle_get_metadata(h, id, data.data()).code != heif_error_Ok)
        data.clear();
    return data;
}

// Takes the first "mime" block whose content type is exactly RDF/XML and looks no further, even if
// that block turns out empty. findGainMap calls it with the map's handle, because the gain map
// properties are read from the map's own XMP and not from the primary's.
std::string xmpOf(heif_image_handle* h) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(h, "mime");
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(std::size_t(count), 0);
    heif_image_handle_get_list_of_metadata_block_IDs(h, "mime", ids.data(), count);
    for (heif_item_id id : ids) {
        const char* type = heif_image_handle_get_metadata_content_type(h, id);
        if (type && std::strcmp(type, "application/rdf+xml") == 0) {
            const std::vector<uint8_t> data = metadataBlock(h, id);
            return std::string(data.begin(), data.end());
        }
    }
    return {};
}

// Called with the primary's handle, since the maker note belongs to the photo and not to its map.
// The block returned starts at the TIFF header, which the offsets read by appleHeadroomFromExif
// count from.
std::vector<uint8_t> exifOf(heif_image_handle* h) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) != 1)
        return {};
    const std::vector<uint8_t> raw = metadataBlock(h, id);
    return tiffFromHeifExif(raw.data(), raw.size());
}

// The map that hdr_layout.h finds, with its metadata; nothing when the metadata cannot be read.
std::optional<Found> findGainMap(heif_context* ctx, heif_image_handle* h) {
    if (!ctx || !h)
        return std::nullopt;
    // The ISO item comes first, so a file that has both kinds of map is read by its ISO metadata.
    // An item ID of 0 means that nothing was found.
    GainMapItem item = isoGainMapItem(ctx, h);
    if (!item.map)
        item = auxiliaryGainMapItem(h);
    if (!item.map)
        return std::nullopt;
    Found f;
    f.layout = item.layout;
    heif_image_handle* map = nullptr;
    // An ISO map is an image item of its own and is fetched from the context; an auxiliary image
    // is reached through the primary it belongs to.
    const heif_error err = item.layout == HdrLayout::isoGainMap
                               ? heif_context_get_image_handle(ctx, item.map, &map)
                               : heif_image_handle_get_auxiliary_image_handle(h, item.map, &map);
    // The handle gets its owner before the error check, so each return below frees it.
    f.map.reset(map);
    if (err.code != heif_error_Ok)
        return std::nullopt;
    if (item.layout == HdrLayout::isoGainMap) {
        uint8_t* data = nullptr;
        std::size_t size = 0;
        std::optional<GainMapMetadata> metadata;
        if (heif_item_get_item_data(ctx, item.tmap, nullptr, &data, &size).code == heif_error_Ok &&
            data && size > 1 && data[0] == 0) // the item's own version byte, then the record
            metadata = parseIsoGainMap(data + 1, size - 1);
        // Released before either return, and after the parsing, which reads straight from these
        // bytes. The parsed metadata holds its own numbers and does not need them any more.
        heif_release_item_data(ctx, &data);
        if (!metadata)
            return std::nullopt;
        f.metadata = *metadata;
        return f;
    }
    const std::string xmp = xmpOf(map);
    if (item.layout == HdrLayout::samsungGainMap) {
        const std::optional<GainMapMetadata> m = parseHdrgmXmp(xmp);
        if (!m)
            return std::nullopt;
        f.metadata = *m;
        return f;
    }
    // Apple: a map without HDRGainMapVersion is not one to apply.
    if (!hasAppleGainMapVersion(xmp))
        return std::nullopt;
    // The headroom in the map's XMP wins; the maker note is consulted when the XMP gives no usable
    // value. A headroom of 1 is log2(1) = 0 stops, a map that brightens nothing, so it is dropped
    // below.
    std::optional<double> headroom = appleHeadroomFromXmp(xmp);
    if (!headroom)
        headroom = appleHeadroomFromExif(exifOf(h));
    if (!headroom || *headroom <= 1.0)
        return std::nullopt;
    // Kept beside the metadata because appleSampleTable needs the linear headroom, while
    // appleAsIso stores stops: a headroom of 4 becomes 2 there.
    f.appleHeadroom = *headroom;
    f.metadata = appleAsIso(*headroom);
    return f;
}

// With `transformed` set, libheif applies the map's own transformations; otherwise they are
// ignored and readGainMap applies the primary's steps. Returns null when decoding fails. `deep`
// matters for RGB output alone, where it picks 16-bit little-endian samples.
ImagePtr decodeMap(heif_image_handle* map, bool rgb, bool deep, bool transformed,
                   const DecodeOptions& options) {
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> opts(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    opts->ignore_transformations = transformed ? 0 : 1;
    if (!options.reference)
        opts->decoder_id = hevcDecoderId(options.reduced);
    // A single-channel map is its luma: the planes as coded, Y taken (libheif converts some
    // YCbCr grids to monochrome only with an error).
    heif_colorspace cs = heif_colorspace_RGB;
    heif_chroma chroma = deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
    if (!rgb) {
        // Overwrites the RGB defaults with the pair libheif prefers. YCbCr and monochrome are kept
        // as they come, since both have a Y plane to read; anything else is asked for as
        // monochrome.
        heif_image_handle_get_preferred_decoding_colorspace(map, &cs, &chroma);
        if (cs != heif_colorspace_YCbCr && cs != heif_colorspace_monochrome) {
            cs = heif_colorspace_monochrome;
            chroma = heif_chroma_monochrome;
        }
    }
    heif_image* img = nullptr;
    heif_error err = heif_decode_image(map, &img, cs, chroma, opts.get());
    // When a decoder was named and failed, a second attempt leaves the choice to libheif. The
    // first attempt's image is released and the pointer cleared, so that nothing is leaked or
    // taken for the new result.
    if (err.code != heif_error_Ok && opts->decoder_id) {
        heif_image_release(img);
        img = nullptr;
        opts->decoder_id = nullptr;
        err = heif_decode_image(map, &img, cs, chroma, opts.get());
    }
    ImagePtr owned(img);
    if (err.code != heif_error_Ok)
        return nullptr;
    return owned;
}

} // namespace

// No samples are copied, so the GainMap has to outlive the picture and `samples` must not be
// resized while it is in use. Rows are packed: an RGB map 100 pixels wide has a stride of 300
// bytes.
Picture GainMap::picture() {
    Picture p;
    p.layout = channels == 1 ? Picture::Layout::grey : Picture::Layout::interleaved;
    p.width = width;
    p.height = height;
    p.bits = 8;
    p.subsampling = 444; // a map is small; its colour channels are gains, not chroma
    p.plane[0] = samples.data();
    p.stride[0] = width * channels;
    p.planeWidth[0] = width;
    p.planeHeight[0] = height;
    return p;
}

// The order matters: find and decode the map, bring it to packed 8-bit rows, apply the primary's
// steps if the map has none of its own, then re-code Apple samples.
std::optional<GainMap> readGainMap(heif_context* ctx, heif_image_handle* h,
                                   const DecodeOptions& options) {
    std::optional<Found> found = findGainMap(ctx, h);
    if (!found)
        return std::nullopt;
    heif_image_handle* map = found->map.get();
    const heif_item_id mapId = heif_image_handle_get_item_id(map);
    // Exactly one side transforms the map: libheif during decoding when this is true,
    // transformPlanes below when it is false. Doing both would turn it twice.
    const bool ownSteps = hasTransformations(ctx, mapId);
    // The metadata decides the channel count, not the coded image: a map coded in colour but
    // described by one channel is read from its luma.
    const bool rgb = found->metadata.multichannel;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(map) > 8;
    ImagePtr image = decodeMap(map, rgb, deep, ownSteps, options);
    if (!image)
        return std::nullopt;
    const heif_channel channel = rgb ? heif_channel_interleaved : heif_channel_Y;
    int stride = 0;
    const uint8_t* src = heif_image_get_plane_readonly(image.get(), channel, &stride);
    const int bits = heif_image_get_bits_per_pixel_range(image.get(), channel);
    PixelPlane plane;
    plane.width = heif_image_get_width(image.get(), channel);
    plane.height = heif_image_get_height(image.get(), channel);
    plane.bytesPerPixel = rgb ? 3 : 1;
    if (!src || plane.width <= 0 || plane.height <= 0 || bits < 1 || bits > 16)
        return std::nullopt;
    // Counts samples, which is also the bytes of an output row. The source is stepped by `stride`
    // instead, because its rows may be padded and deep samples take two bytes each.
    const std::size_t row = std::size_t(plane.width) * std::size_t(plane.bytesPerPixel);
    plane.data.resize(row * std::size_t(plane.height));
    for (int y = 0; y < plane.height; ++y) {
        const uint8_t* in = src + std::size_t(stride) * std::size_t(y);
        uint8_t* out = plane.data.data() + row * std::size_t(y);
        if (bits > 8)
            deepRowTo8(reinterpret_cast<const uint16_t*>(in), out, int(row), bits);
        else
            std::memcpy(out, in, row);
    }
    // The decoded map goes before the copy is turned: a 200-megapixel photo's map is 12 MB.
    image.reset();
    if (!ownSteps) {
        // The primary's crop, turns and mirrors, a crop scaled from the picture's size to the
        // map's; a map the file's steps cannot be applied to is left out.
        std::vector<PixelPlane> planes(1, std::move(plane));
        try {
            transformPlanes(ctx, heif_image_handle_get_item_id(h), planes,
                            heif_image_handle_get_ispe_width(h),
                            heif_image_handle_get_ispe_height(h));
        } catch (const ConvertError&) {
            return std::nullopt;
        }
        plane = std::move(planes[0]);
    }
    // Goes together with the metadata from appleAsIso, which describes re-coded samples; skipping
    // the table would make the stored values pass for log2 gains. The table has 256 entries, so
    // the samples must already be 8-bit.
    if (found->layout == HdrLayout::appleGainMap) {
        uint8_t table[256];
        appleSampleTable(found->appleHeadroom, table);
        for (uint8_t& v : plane.data)
            v = table[v];
    }
    GainMap out;
    out.layout = found->layout;
    out.width = plane.width;
    out.height = plane.height;
    out.channels = plane.bytesPerPixel;
    out.samples = std::move(plane.data);
    out.metadata = found->metadata;
    return out;
}

} // namespace heifconvert
