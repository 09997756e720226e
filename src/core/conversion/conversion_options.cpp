// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversion/conversion_options.h"

#include "core/settings/settings.h"

#include <default_options.h>
#include <output_rules.h>
#include <resize_limits.h>

#include <algorithm>

// The stored numbers are the library's own.
static_assert(int(ResizeMode::full) == HEIFCONVERT_RESIZE_NONE &&
              int(ResizeMode::longestSide) == HEIFCONVERT_RESIZE_LONGEST_SIDE &&
              int(ResizeMode::percent) == HEIFCONVERT_RESIZE_PERCENT &&
              int(ResizeMode::megapixels) == HEIFCONVERT_RESIZE_MEGAPIXELS);
static_assert(int(MetadataMode::keep) == HEIFCONVERT_METADATA_KEEP &&
              int(MetadataMode::noLocation) == HEIFCONVERT_METADATA_NO_LOCATION &&
              int(MetadataMode::none) == HEIFCONVERT_METADATA_NONE);

namespace {

// The size choice and its number. Loading has replaced a stored value outside its range by the
// default; the clamps keep a hand-made record from failing every file.
void setSize(const Settings& settings, heifconvert_options& options) {
    const auto limited = [](qint32 value, heifconvert::ResizeLimits limits) {
        return std::clamp(int(value), limits.min, limits.max);
    };
    switch (settings.resizemode) {
    case ResizeMode::longestSide:
        options.resize = HEIFCONVERT_RESIZE_LONGEST_SIDE;
        options.resize_value = limited(settings.resizepixels, heifconvert::kLongestSideLimits);
        break;
    case ResizeMode::percent:
        options.resize = HEIFCONVERT_RESIZE_PERCENT;
        options.resize_value = limited(settings.resizepercent, heifconvert::kPercentLimits);
        break;
    case ResizeMode::megapixels:
        options.resize = HEIFCONVERT_RESIZE_MEGAPIXELS;
        options.resize_value = limited(settings.resizemegapixels, heifconvert::kMegapixelLimits);
        break;
    default: // full size, and a mode no version wrote
        break;
    }
}

} // namespace

heifconvert_options conversionOptions(const Settings& settings) {
    heifconvert_options options = heifconvert::defaultOptions();
    // The overwrite rule decides again when the output is put in place (output_rules.h).
    options.flags = (settings.jpggainmap ? 0 : HEIFCONVERT_NO_GAIN_MAP) |
                    heifconvert::placeFlags(settings.overwrite);
    options.jpeg_progressive = settings.jpgprogressive ? 1 : 0;
    options.png_compression = settings.pngsmaller ? HEIFCONVERT_PNG_SMALLER : HEIFCONVERT_PNG_FAST;
    setSize(settings, options);
    options.metadata = std::clamp(int(settings.metadatamode), int(HEIFCONVERT_METADATA_KEEP),
                                  int(HEIFCONVERT_METADATA_NONE));
    options.colour = settings.srgb ? HEIFCONVERT_COLOUR_SRGB : HEIFCONVERT_COLOUR_KEEP;
    // The format the run writes, whose own options apply (loading has already replaced a
    // stored number outside the formats by the default; the clamp keeps a hand-made record safe).
    switch (OutputFormat(std::clamp(int(settings.codec), 0, int(OutputFormat::avif)))) {
    case OutputFormat::webp:
        options.quality = settings.webpquality;
        options.webp_lossless = settings.webplossless ? 1 : 0;
        break;
    case OutputFormat::avif:
        options.quality = settings.avifquality;
        options.avif_speed = settings.avifspeed;
        break;
    default:
        options.quality = settings.jpgquality;
        break;
    }
    return options;
}
