// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/metadata_filter.h"

#include "metadata/exif_block.h"
#include "metadata/xmp_location.h"

#include <photo_location.h>

namespace heifconvert {

void applyMetadataChoice(Metadata& metadata, MetadataChoice choice) {
    switch (choice) {
    case MetadataChoice::keep:
        return;
    case MetadataChoice::noLocation:
        // A block that is no TIFF cannot be cut around its GPS, nor read by anyone after.
        if (!metadata.exif.empty() && !removeGps(metadata.exif))
            metadata.exif.clear();
        if (!metadata.xmp.empty())
            metadata.xmp = xmpWithoutLocation(metadata.xmp);
        return;
    case MetadataChoice::none:
        metadata.exif.clear();
        metadata.xmp.clear();
        return;
    }
}

bool hasLocation(const Metadata& metadata) {
    return hasGps(metadata.exif) || (!metadata.xmp.empty() && xmpHasLocation(metadata.xmp));
}

bool saysWhereTaken(const std::vector<uint8_t>& exifTiff, const std::vector<uint8_t>& xmp) {
    return hasGpsPosition(exifTiff) || (!xmp.empty() && xmpHasLocation(xmp));
}

} // namespace heifconvert
