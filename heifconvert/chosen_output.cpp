// SPDX-License-Identifier: GPL-3.0-or-later
#include "chosen_output.h"

#include "metadata/exif_block.h"
#include "metadata/metadata_filter.h"
#include "pixels/srgb_conversion.h"

namespace heifconvert {

bool toSrgbAsChosen(Picture& picture, const std::vector<uint8_t>& icc,
                    const ConvertChoices& choices) {
    if (choices.colour != ColourChoice::srgb || picture.layout == Picture::Layout::grey)
        return false;
    if (const auto srgb = SrgbConversion::from(icc, picture.bits, picture.alpha)) {
        srgb->apply(picture);
        return true;
    }
    // No profile: the photo's colours are sRGB already (a profile is made for any other
    // description), and the output says so.
    return icc.empty();
}

void metadataAsChosen(Metadata& metadata, PictureSize shown, const ConvertChoices& choices,
                      bool srgb) {
    const PictureSize written = scaledSize(shown.width, shown.height, choices.size);
    if (written != shown && !metadata.exif.empty())
        matchPixelDimensions(metadata.exif, uint32_t(written.width), uint32_t(written.height));
    applyMetadataChoice(metadata, choices.metadata);
    if (srgb)
        metadata.icc = srgbProfile();
}

} // namespace heifconvert
