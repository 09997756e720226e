/*
 * Finds the HDR gain map that belongs to an image and turns it into packed 8-bit samples lying the
 * same way round as the picture. The search tries an ISO map first, then the auxiliary images of
 * Apple and Samsung, and yields an open handle with the parsed metadata. Asking for the kind stops
 * there; reading goes on to decode the map, orient it and, for Apple's, re-code its samples. That
 * order matters, because the picture's steps are applied only to a map decoded without any of its
 * own. A missing or undecodable map is an empty result, not an error.
 */
#include "gain_map.h"

#include "exif_block.h"
#include "hevc_decoder.h"
#include "image_transforms.h"
#include "sample_rows.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace heifconvert {

namespace {

constexpr uint32_t kTmap = heif_fourcc('t', 'm', 'a', 'p');
constexpr uint32_t kAltr = heif_fourcc('a', 'l', 't', 'r');
constexpr uint32_t kDimg = heif_fourcc('d', 'i', 'm', 'g');

// What the search hands on before anything is decoded. It owns the map's handle, and appleHeadroom
// is set only for the apple kind, where readGainMap builds the sample table from it.
struct Found {
    GainMapKind kind = GainMapKind::none;
    HandlePtr map;
    GainMapMetadata metadata;
    double appleHeadroom = 0; // Apple's maps are re-coded (gain_map_metadata.h)
};

// A failed read gives the same empty vector as an empty block, so callers have one case to handle.
std::vector<uint8_t> metadataBlock(heif_image_handle* h, heif_item_id id) {
    std::vector<uint8_t> data(heif_image_handle_get_metadata_size(h, id));
    if (!data.empty() && heif_image_handle_get_metadata(h, id, data.data()).code != heif_error_Ok)
        data.clear();
    return data;
}

// Returns the first "mime" block whose content type is RDF; other blocks of that kind are passed
// over, and without a match the text is empty.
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

std::vector<uint8_t> exifOf(heif_image_handle* h) {
    heif_item_id id = 0;
    // Room for one ID is offered, so only the first Exif block is considered; any count but 1
    // means there is none.
    if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) != 1)
        return {};
    const std::vector<uint8_t> raw = metadataBlock(h, id);
    return tiffFromHeifExif(raw.data(), raw.size());
}

// A 'tmap' item in an 'altr' group with the primary, whose first input is the primary.
std::optional<Found> findIso(heif_context* ctx, heif_image_handle* h) {
    const heif_item_id primary = heif_image_handle_get_item_id(h);
    int groupCount = 0;
    heif_entity_group* groups = heif_context_get_entity_groups(ctx, kAltr, primary, &groupCount);
    std::optional<Found> found;
    // Both loops stop at the first usable map. A candidate that fails a check only moves on to the
    // next entity, so the groups are released at one place after the loops.
    for (int g = 0; g < groupCount && !found; ++g) {
        for (uint32_t e = 0; e < groups[g].num_entities && !found; ++e) {
            const heif_item_id tmap = groups[g].entities[e];
            if (heif_item_get_item_type(ctx, tmap) != kTmap)
                continue;
            heif_item_id mapId = 0;
            // The reference lists are walked by index until an empty one; each list is libheif's
            // memory and is released before the next is asked for.
            for (int k = 0;; ++k) {
                uint32_t type = 0;
                heif_item_id* to = nullptr;
                const std::size_t n = heif_context_get_item_references(ctx, tmap, k, &type, &to);
                if (n == 0)
                    break;
                // The inputs are the base picture, then the map: with primary 1, the list {1, 2}
                // gives mapId 2, while {3, 2} describes another picture and leaves mapId at 0,
                // which stands for not found.
                if (type == kDimg && n >= 2 && to[0] == primary)
                    mapId = to[1];
                heif_release_item_references(ctx, &to);
            }
            uint8_t* data = nullptr;
            std::size_t size = 0;
            if (!mapId ||
                heif_item_get_item_data(ctx, tmap, nullptr, &data, &size).code != heif_error_Ok)
                continue;
            // The item's own version byte, then the record.
            std::optional<GainMapMetadata> metadata;
            // The size test leaves at least one byte after the version byte. Another version
            // leaves metadata empty, and the candidate is dropped below.
            if (data && size > 1 && data[0] == 0)
                metadata = parseIsoGainMap(data + 1, size - 1);
            heif_release_item_data(ctx, &data);
            heif_image_handle* map = nullptr;
            // The metadata is tested first, so no handle is opened for a record that did not parse
            // and nothing needs releasing on this continue.
            if (!metadata || heif_context_get_image_handle(ctx, mapId, &map).code != heif_error_Ok)
                continue;
            found.emplace();
            found->kind = GainMapKind::iso;
            found->map.reset(map);
            found->metadata = *metadata;
        }
    }
    heif_entity_groups_release(groups, groupCount);
    return found;
}

bool isSamsungGainMap(const char* type) {
    const std::string t = type ? type : "";
    static const std::string prefix = "urn:com:samsung:photo:", suffix = ":aux:hdrgainmap";
    // The part between prefix and suffix may be anything but empty:
    // "urn:com:samsung:photo:2024:aux:hdrgainmap" matches. The strict length test (22 + 15 = 37,
    // so 38 at least) also keeps the two from overlapping.
    return t.size() > prefix.size() + suffix.size() && t.compare(0, prefix.size(), prefix) == 0 &&
           t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Apple's or Samsung's auxiliary gain map.
std::optional<Found> findAuxiliary(heif_image_handle* h) {
    const int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
    const int count = heif_image_handle_get_number_of_auxiliary_images(h, filter);
    if (count <= 0)
        return std::nullopt;
    // The list is sized by the count above, so both calls must use the same filter.
    std::vector<heif_item_id> ids(std::size_t(count), 0);
    heif_image_handle_get_list_of_auxiliary_image_IDs(h, filter, ids.data(), count);
    for (heif_item_id id : ids) {
        heif_image_handle* aux = nullptr;
        if (heif_image_handle_get_auxiliary_image_handle(h, id, &aux).code != heif_error_Ok)
            continue;
        // Owned from here on, so every continue below releases the handle.
        HandlePtr map(aux);
        const char* type = nullptr;
        if (heif_image_handle_get_auxiliary_type(aux, &type).code != heif_error_Ok)
            continue;
        // Both comparisons come before the release just below, after which the type string is
        // gone.
        const bool apple =
            type && std::strcmp(type, "urn:com:apple:photo:2020:aux:hdrgainmap") == 0;
        const bool samsung = isSamsungGainMap(type);
        heif_image_handle_release_auxiliary_type(aux, &type);
        if (!apple && !samsung)
            continue;
        const std::string xmp = xmpOf(aux);
        Found f;
        if (samsung) {
            const std::optional<GainMapMetadata> m = parseHdrgmXmp(xmp);
            if (!m)
                continue;
            f.kind = GainMapKind::samsung;
            f.metadata = *m;
        } else {
            // Apple: a map without HDRGainMapVersion is not one to apply.
            if (!hasAppleGainMapVersion(xmp))
                continue;
            std::optional<double> headroom = appleHeadroomFromXmp(xmp);
            // The map's own XMP is asked first, then the EXIF of the photo itself, which is why
            // this reads h and not aux.
            if (!headroom)
                headroom = appleHeadroomFromExif(exifOf(h));
            // A headroom of 1.0 means highlights no brighter than SDR white, so the map would
            // change nothing.
            if (!headroom || *headroom <= 1.0)
                continue;
            f.kind = GainMapKind::apple;
            f.appleHeadroom = *headroom;
            f.metadata = appleAsIso(*headroom);
        }
        f.map = std::move(map);
        return f;
    }
    return std::nullopt;
}

std::optional<Found> findGainMap(heif_context* ctx, heif_image_handle* h) {
    if (!ctx || !h)
        return std::nullopt;
    // The ISO map wins when a file carries both kinds.
    if (std::optional<Found> iso = findIso(ctx, h))
        return iso;
    return findAuxiliary(h);
}

// Decodes the map, or returns null when it cannot; readGainMap then reports no map. With
// transformed false, the samples come as coded, for applyPictureSteps to orient.
ImagePtr decodeMap(heif_image_handle* map, bool rgb, bool deep, bool transformed,
                   const DecodeOptions& options) {
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> opts(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    opts->ignore_transformations = transformed ? 0 : 1;
    if (!options.reference)
        opts->decoder_id = hevcDecoderId();
    // A single-channel map is its luma: the planes as coded, Y taken (libheif converts some
    // YCbCr grids to monochrome only with an error).
    heif_colorspace cs = heif_colorspace_RGB;
    heif_chroma chroma = deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
    if (!rgb) {
        // Planes in YCbCr or monochrome are taken as they are; any other colour space is converted
        // to monochrome, so that the Y channel readGainMap asks for exists either way.
        heif_image_handle_get_preferred_decoding_colorspace(map, &cs, &chroma);
        if (cs != heif_colorspace_YCbCr && cs != heif_colorspace_monochrome) {
            cs = heif_colorspace_monochrome;
            chroma = heif_chroma_monochrome;
        }
    }
    heif_image* img = nullptr;
    heif_error err = heif_decode_image(map, &img, cs, chroma, opts.get());
    // A failure with the named decoder is tried once more with libheif's own choice. Without a
    // named decoder the first answer stands.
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

// The primary's crop, turns and mirrors applied to a map that has none of its own; a crop is
// scaled from the picture's size to the map's at that step.
void applyPictureSteps(heif_context* ctx, heif_image_handle* h, PixelPlane& plane) {
    const heif_item_id id = heif_image_handle_get_item_id(h);
    // The picture's size as the steps so far have left it, starting from the coded size. Crop
    // borders are measured against it, so it must be kept up to date after each crop and turn.
    int pw = heif_image_handle_get_ispe_width(h), ph = heif_image_handle_get_ispe_height(h);
    heif_property_id steps[8];
    const int count = heif_item_get_transformation_properties(ctx, id, steps, 8);
    for (int i = 0; i < count; ++i) {
        const heif_item_property_type type = heif_item_get_property_type(ctx, id, steps[i]);
        if (type == heif_item_property_type_transform_crop && pw > 0 && ph > 0) {
            int left = 0, top = 0, right = 0, bottom = 0;
            heif_item_get_property_transform_crop_borders(ctx, id, steps[i], pw, ph, &left, &top,
                                                          &right, &bottom);
            // With a 4000x3000 picture and a 1000x750 map both scales are 0.25: a left border of
            // 400 becomes 100, and one of 401 also 100, as the fraction is cut off.
            const double sx = double(plane.width) / pw, sy = double(plane.height) / ph;
            auto scaled = [](int v, double s) { return int(v * s); };
            const int l = scaled(left, sx), t = scaled(top, sy);
            // Limited so that a column remains: with a width of 1000 and 100 cut on the left, at
            // most 899 go on the right. The rows are treated alike below.
            const int r = std::min(plane.width - l - 1, scaled(right, sx));
            const int b = std::min(plane.height - t - 1, scaled(bottom, sy));
            cropPlane(plane, l, t, std::max(r, 0), std::max(b, 0));
            pw -= left + right;
            ph -= top + bottom;
        } else if (type == heif_item_property_type_transform_rotation) {
            const int ccw = heif_item_get_property_transform_rotation_ccw(ctx, id, steps[i]);
            if (ccw == 90 || ccw == 180 || ccw == 270)
                rotatePlaneCcw(plane, ccw);
            // Only quarter turns exchange width and height; a half turn keeps them.
            if (ccw == 90 || ccw == 270)
                std::swap(pw, ph);
        } else if (type == heif_item_property_type_transform_mirror) {
            const heif_transform_mirror_direction d =
                heif_item_get_property_transform_mirror(ctx, id, steps[i]);
            if (d != heif_transform_mirror_direction_invalid)
                mirrorPlane(plane, d == heif_transform_mirror_direction_horizontal);
        }
    }
}

} // namespace

// The result points into samples without copying them, so it is valid only while this GainMap
// lives and its samples are not resized. Rows are packed: 1000 RGB pixels make a stride of 3000.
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

// Tells the kind without decoding, so a map named here may still fail to decode in readGainMap.
// Standard exceptions become none here, whereas readGainMap lets them through.
GainMapKind gainMapKindOf(heif_context* ctx, heif_image_handle* h) {
    try {
        const std::optional<Found> found = findGainMap(ctx, h);
        return found ? found->kind : GainMapKind::none;
    } catch (const std::exception&) {
        return GainMapKind::none;
    }
}

std::optional<GainMap> readGainMap(heif_context* ctx, heif_image_handle* h,
                                   const DecodeOptions& options) {
    std::optional<Found> found = findGainMap(ctx, h);
    if (!found)
        return std::nullopt;
    heif_image_handle* map = found->map.get();
    const heif_item_id mapId = heif_image_handle_get_item_id(map);
    // Decides who orients the map: libheif, by the map's own steps, or applyPictureSteps, by the
    // picture's. Doing both would turn it twice.
    const bool ownSteps = hasTransformations(ctx, mapId);
    const bool rgb = found->metadata.multichannel;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(map) > 8;
    const ImagePtr image = decodeMap(map, rgb, deep, ownSteps, options);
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
    // Refused before the size arithmetic below, which converts width and height to unsigned.
    if (!src || plane.width <= 0 || plane.height <= 0 || bits < 1 || bits > 16)
        return std::nullopt;
    // Samples in a row, and also bytes once they are 8-bit. The decoded rows lie stride bytes
    // apart and may be padded; the copy is packed.
    const std::size_t row = std::size_t(plane.width) * std::size_t(plane.bytesPerPixel);
    plane.data.resize(row * std::size_t(plane.height));
    for (int y = 0; y < plane.height; ++y) {
        const uint8_t* in = src + std::size_t(stride) * std::size_t(y);
        uint8_t* out = plane.data.data() + row * std::size_t(y);
        // Above 8 bits each sample takes two bytes in the source, so row is passed as a count of
        // samples; bits gives the range to scale from.
        if (bits > 8)
            deepRowTo8(reinterpret_cast<const uint16_t*>(in), out, int(row), bits);
        else
            std::memcpy(out, in, row);
    }
    if (!ownSteps)
        applyPictureSteps(ctx, h, plane);
    // The table has an entry for each 8-bit value, so it can only follow the reduction to 8 bits.
    // It is made from the same headroom as the metadata from appleAsIso, and the two must stay in
    // step.
    if (found->kind == GainMapKind::apple) {
        uint8_t table[256];
        appleSampleTable(found->appleHeadroom, table);
        for (uint8_t& v : plane.data)
            v = table[v];
    }
    GainMap out;
    out.kind = found->kind;
    out.width = plane.width;
    out.height = plane.height;
    // One or three, as set by multichannel; picture() chooses grey or interleaved by it.
    out.channels = plane.bytesPerPixel;
    out.samples = std::move(plane.data);
    out.metadata = found->metadata;
    return out;
}

} // namespace heifconvert
