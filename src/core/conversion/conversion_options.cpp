#include "core/conversion/conversion_options.h"

#include "core/settings/settings.h"

#include <default_options.h>
#include <output_rules.h>

heifconvert_options conversionOptions(const Settings& settings) {
    heifconvert_options options = heifconvert::defaultOptions();
    options.quality = settings.jpgquality;
    // The overwrite rule decides again when the output is put in place (output_rules.h).
    options.flags = (settings.jpggainmap ? 0 : HEIFCONVERT_NO_GAIN_MAP) |
                    heifconvert::placeFlags(settings.overwrite);
    options.jpeg_progressive = settings.jpgprogressive ? 1 : 0;
    options.png_compression = settings.pngsmaller ? HEIFCONVERT_PNG_SMALLER : HEIFCONVERT_PNG_FAST;
    return options;
}
