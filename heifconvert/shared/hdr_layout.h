// SPDX-License-Identifier: GPL-3.0-or-later
// What HDR an image of a HEIF file holds, from its boxes alone (no decoding): a gain map in one
// of the layouts phones write (an ISO 21496-1 'tmap' item in an 'altr' group with the image,
// Apple's or Samsung's auxiliary gain map), or a PQ or HLG picture. Header-only, shared by the
// conversion library, which reads the map it finds here, and the reader, which names it.
//
// Threads: one call per context and thread.
#pragma once

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <cstring>
#include <string>
#include <vector>

enum class HdrLayout { none, isoGainMap, appleGainMap, samsungGainMap, pq, hlg };

struct GainMapItem {
    HdrLayout layout = HdrLayout::none; // one of the gain-map layouts, or none
    heif_item_id tmap = 0;              // isoGainMap: the item holding the metadata
    heif_item_id map = 0;               // the gain map image (an auxiliary image of the others)
};

inline bool isSamsungGainMapType(const char* type) {
    const std::string t = type ? type : "";
    static const std::string prefix = "urn:com:samsung:photo:", suffix = ":aux:hdrgainmap";
    return t.size() > prefix.size() + suffix.size() && t.compare(0, prefix.size(), prefix) == 0 &&
           t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A 'tmap' item in an 'altr' group with the image, whose inputs are the image and its map.
inline GainMapItem isoGainMapItem(heif_context* ctx, heif_image_handle* h) {
    GainMapItem found;
    const heif_item_id image = heif_image_handle_get_item_id(h);
    int groupCount = 0;
    heif_entity_group* groups =
        heif_context_get_entity_groups(ctx, heif_fourcc('a', 'l', 't', 'r'), image, &groupCount);
    for (int g = 0; g < groupCount && !found.map; ++g) {
        for (uint32_t e = 0; e < groups[g].num_entities && !found.map; ++e) {
            const heif_item_id tmap = groups[g].entities[e];
            if (heif_item_get_item_type(ctx, tmap) != heif_fourcc('t', 'm', 'a', 'p'))
                continue;
            for (int k = 0;; ++k) {
                uint32_t type = 0;
                heif_item_id* to = nullptr;
                const std::size_t n = heif_context_get_item_references(ctx, tmap, k, &type, &to);
                if (n == 0)
                    break;
                if (type == heif_fourcc('d', 'i', 'm', 'g') && n >= 2 && to[0] == image)
                    found = {HdrLayout::isoGainMap, tmap, to[1]};
                heif_release_item_references(ctx, &to);
            }
        }
    }
    heif_entity_groups_release(groups, groupCount);
    return found;
}

// Apple's or Samsung's auxiliary gain map.
inline GainMapItem auxiliaryGainMapItem(heif_image_handle* h) {
    const int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
    const int count = heif_image_handle_get_number_of_auxiliary_images(h, filter);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(std::size_t(count), 0);
    heif_image_handle_get_list_of_auxiliary_image_IDs(h, filter, ids.data(), count);
    for (heif_item_id id : ids) {
        heif_image_handle* aux = nullptr;
        if (heif_image_handle_get_auxiliary_image_handle(h, id, &aux).code != heif_error_Ok)
            continue;
        const char* type = nullptr;
        HdrLayout layout = HdrLayout::none;
        if (heif_image_handle_get_auxiliary_type(aux, &type).code == heif_error_Ok && type) {
            if (std::strcmp(type, "urn:com:apple:photo:2020:aux:hdrgainmap") == 0)
                layout = HdrLayout::appleGainMap;
            else if (isSamsungGainMapType(type))
                layout = HdrLayout::samsungGainMap;
            heif_image_handle_release_auxiliary_type(aux, &type);
        }
        heif_image_handle_release(aux);
        if (layout != HdrLayout::none)
            return {layout, 0, id};
    }
    return {};
}

// The nclx description's transfer when it marks the picture as PQ or HLG and no ICC profile
// describes it instead.
inline HdrLayout hdrSignalLayout(heif_image_handle* h) {
    if (heif_image_handle_get_raw_color_profile_size(h) > 0)
        return HdrLayout::none;
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(h, &nclx).code != heif_error_Ok || !nclx)
        return HdrLayout::none;
    const int transfer = nclx->transfer_characteristics;
    heif_nclx_color_profile_free(nclx);
    return transfer == 16 ? HdrLayout::pq : transfer == 18 ? HdrLayout::hlg : HdrLayout::none;
}

// A gain map first (an SDR picture that can become HDR), else the picture's own signal.
inline HdrLayout hdrLayoutOf(heif_context* ctx, heif_image_handle* h) {
    GainMapItem item = isoGainMapItem(ctx, h);
    if (!item.map)
        item = auxiliaryGainMapItem(h);
    return item.map ? item.layout : hdrSignalLayout(h);
}
