// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversion/conversion_options.h"

#include "core/settings/settings.h"

#include <default_options.h>
#include <output_rules.h>

#include <algorithm>

heifconvert_options conversionOptions(const Settings& settings) {
    heifconvert_options options = heifconvert::defaultOptions();
    // The overwrite rule decides again when the output is put in place (output_rules.h).
    options.flags = (settings.jpggainmap ? 0 : HEIFCONVERT_NO_GAIN_MAP) |
                    heifconvert::placeFlags(settings.overwrite);
    options.jpeg_progressive = settings.jpgprogressive ? 1 : 0;
    options.png_compression = settings.pngsmaller ? HEIFCONVERT_PNG_SMALLER : HEIFCONVERT_PNG_FAST;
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
