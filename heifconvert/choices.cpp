// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"

#include "convert_error.h"

#include <algorithm>
#include <string>

namespace heifconvert {
namespace {

// `value` as an enum of `count` choices; throws naming `field` when it is none of them.
template <typename Enum> Enum choiceOf(int value, int count, const char* field) {
    // The range is tested on the int, before the cast, so an unlisted number never becomes an
    // Enum: with a count of 4, 0 to 3 pass while -1 and 4 throw.
    if (value < 0 || value >= count)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                           std::string("options: ") + field +
                               " out of range: " + std::to_string(value));
    return Enum(value);
}

} // namespace

ConvertChoices choicesOf(const heifconvert_options& options) {
    // Checked before any other field is read, since the version says how to read them.
    if (options.version < 1 || options.version > HEIFCONVERT_OPTIONS_VERSION)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR,
                           "options: unknown version " + std::to_string(options.version));
    ConvertChoices choices;
    // Quality is clamped, not refused: 0 becomes 1 and 250 becomes 100. The enumerated choices
    // below throw instead.
    choices.encode.quality = std::clamp(options.quality, 1, 100);
    choices.encode.progressive = options.jpeg_progressive != 0;
    choices.encode.lossless = options.webp_lossless != 0;
    choices.encode.speed = options.avif_speed;
    choices.encode.smallerPng =
        choiceOf<int>(options.png_compression, 2, "png_compression") == HEIFCONVERT_PNG_SMALLER;
    // The cast relies on ResizeMode listing its modes in the order of the caller's numbers;
    // reordering the enum would silently pick another mode.
    choices.size.mode = choiceOf<ResizeMode>(options.resize, 4, "resize");
    choices.size.value = options.resize_value;
    // The value matters only with a mode: with none, 0 or a negative number passes.
    if (choices.size.mode != ResizeMode::none && choices.size.value <= 0)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "options: resize_value must be positive: " +
                                                           std::to_string(options.resize_value));
    choices.metadata = choiceOf<MetadataChoice>(options.metadata, 3, "metadata");
    choices.colour = choiceOf<ColourChoice>(options.colour, 2, "colour");
    const int flags = options.flags;
    choices.decode.reference = (flags & HEIFCONVERT_REFERENCE_PATH) != 0;
    choices.decode.spareCores = (flags & HEIFCONVERT_SPARE_CORES) != 0;
    // This flag switches something off, so its test is inverted: a clear bit keeps the gain map.
    choices.decode.keepGainMap = (flags & HEIFCONVERT_NO_GAIN_MAP) == 0;
    choices.decode.wholePicture = (flags & HEIFCONVERT_WHOLE_PICTURE) != 0;
    return choices;
}

} // namespace heifconvert
