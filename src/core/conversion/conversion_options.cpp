#include "core/conversion/conversion_options.h"

#include "core/settings/settings.h"

#include <default_options.h>

heifconvert_options conversionOptions(const Settings& settings) {
    heifconvert_options options = heifconvert::defaultOptions();
    options.quality = settings.jpgquality;
    options.flags = settings.jpggainmap ? 0 : HEIFCONVERT_NO_GAIN_MAP;
    return options;
}
