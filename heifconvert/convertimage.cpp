// SPDX-License-Identifier: GPL-3.0-or-later
// The exported functions: one conversion from input file to output file(s), with every
// failure turned into a result code at this boundary.
#include <heifconvert/heifconvert.h>

#include "choices.h"
#include "chosen_output.h"
#include "convert_error.h"
#include "default_options.h"
#include "metadata/exif_block.h"
#include "metadata/gain_map.h"
#include "metadata/metadata_filter.h"
#include "output_rules.h"
#include "pixels/picture_bands.h"
#include "pixels/picture_scaler.h"
#include "pixels/scaled_bands.h"
#include "reading/heif_input.h"
#include "reading/hevc_decoder.h"
#include "writing/hdr_jpeg.h"
#include "writing/output_formats.h"
#include "writing/output_paths.h"
#include "writing/staged_file.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace heifconvert {
namespace {

constexpr const char* kNoMemory = "not enough memory for this image";
// How many times smaller a picture must become to decode without the in-loop filters
// (DecodeOptions::reduced): a 12-megapixel photo to 2048 pixels (1.97 times) is one.
constexpr double kLeastReduction = 1.9;

// Writes the picture that `primary` writes to `file`, with `gainMap` beside it when there is
// one, and finishes the file.
void writeOutput(const HeifInput& source, const OutputFormatRow& format,
                 const EncodeChoices& choices, StagedFile& file, const PrimaryJpegWriter& primary,
                 const Metadata& metadata, std::optional<GainMap>& gainMap) {
    if (gainMap)
        format.writeWithGainMap(file.stream(), primary, choices, metadata, *gainMap);
    else
        primary(file.stream(), metadata);
    file.finish(&source.modificationTime());
}

// The metadata of the picture as the user chose to share it (chosen_output.h).
Metadata sharedMetadata(const HeifInput& source, heif_image_handle* h, bool grey,
                        const ConvertChoices& choices, bool srgb) {
    Metadata metadata = metadataOf(source.context(), h, grey);
    metadataAsChosen(metadata, {displayWidth(h), displayHeight(h)}, choices, srgb);
    return metadata;
}

// Whether the format's writer takes `picture`'s layout in bands: JPEG YCbCr planes, PNG RGB
// without alpha (the layouts grids stream in).
bool takesBands(const OutputFormatRow& format, const Picture& picture) {
    if (!format.writeBands)
        return false;
    if (format.format == OutputFormat::jpeg)
        return picture.layout == Picture::Layout::ycbcr;
    if (format.format == OutputFormat::png)
        return picture.layout == Picture::Layout::interleaved && !picture.alpha;
    return false;
}

// Decodes image `index` of `source` and writes it to `file`, at the chosen size, with the
// chosen metadata, in sRGB when asked.
void convertImage(const HeifInput& source, int index, const OutputFormatRow& format,
                  const ConvertChoices& choices, StagedFile& file) try {
    const EncodeChoices& encode = choices.encode;
    HandlePtr handle = source.handle(index);
    if (format.writeImage) {
        format.writeImage(source.context(), handle.get(), source.options(), choices, file.stream());
        file.finish(&source.modificationTime());
        return;
    }
    const PictureSize shown{displayWidth(handle.get()), displayHeight(handle.get())};
    // A PQ or HLG picture is written as its SDR rendition (with a gain map where the format
    // keeps one), then as the user chose, as any other.
    if (format.writesHdrAsSdr)
        if (std::optional<SdrRendition> sdr =
                sdrRenditionOf(source.context(), handle.get(), source.options(),
                               format.writeWithGainMap && source.options().keepGainMap)) {
            Picture& picture = sdr->sdr.picture;
            const bool inSrgb = toSrgbAsChosen(picture, sdr->metadata.icc, choices);
            scaleToChoice(picture, choices.size, sdr->sdr.gainMap ? &*sdr->sdr.gainMap : nullptr);
            metadataAsChosen(sdr->metadata, shown, choices, inSrgb);
            writeOutput(
                source, format, encode, file,
                [&](FILE* out, const Metadata& m) { format.write(out, picture, encode, m); },
                sdr->metadata, sdr->sdr.gainMap);
            return;
        }
    // Written at about half its size or less, the picture (and its gain map) decodes without
    // HEVC's in-loop filters.
    const PictureSize target = scaledSize(shown.width, shown.height, choices.size);
    DecodeOptions decoding = source.options();
    decoding.reduced = target.width * kLeastReduction <= shown.width &&
                       target.height * kLeastReduction <= shown.height;
    std::optional<GainMap> gainMap;
    if (format.writeWithGainMap && source.options().keepGainMap)
        gainMap = readGainMap(source.context(), handle.get(), decoding);
    // The gain map follows the size of the picture as shown, once, whichever way the picture
    // then comes.
    if (gainMap && target != shown)
        scaleGainMap(*gainMap, shown, target);
    // sRGB is made of RGB samples: the picture is decoded as PNG takes it, whole.
    const bool toSrgb = choices.colour == ColourChoice::srgb;
    // A grid goes band by band; should a band fail, the whole picture is decoded after all,
    // which says why.
    if (!toSrgb)
        if (std::unique_ptr<BandSource> bands =
                format.decodeBands(source.context(), handle.get(), decoding)) {
            bands = scaledToChoice(std::move(bands), choices.size, nullptr);
            try {
                const Metadata metadata =
                    sharedMetadata(source, handle.get(), false, choices, false);
                writeOutput(
                    source, format, encode, file,
                    [&](FILE* out, const Metadata& m) {
                        format.writeBands(out, *bands, encode, m);
                    },
                    metadata, gainMap);
                return;
            } catch (const BandsBroken&) {
                file.restart();
            }
        }
    Picture picture = toSrgb ? decodeForPng(source.context(), handle.get(), decoding)
                             : format.decode(source.context(), handle.get(), decoding);
    const bool grey = picture.layout == Picture::Layout::grey;
    // Read once: its profile says what sRGB is converted from, then it goes out as chosen.
    Metadata metadata = metadataOf(source.context(), handle.get(), grey);
    const bool inSrgb = toSrgbAsChosen(picture, metadata.icc, choices);
    metadataAsChosen(metadata, shown, choices, inSrgb);
    const PictureSize whole{picture.width, picture.height};
    const PictureSize smaller = scaledSize(whole.width, whole.height, choices.size);
    if (smaller != whole && takesBands(format, picture)) {
        // Made smaller as the writer takes it: the smaller picture is never whole in memory
        // beside the source.
        ScaledBands bands(std::make_unique<PictureBands>(picture), smaller);
        writeOutput(
            source, format, encode, file,
            [&](FILE* out, const Metadata& m) { format.writeBands(out, bands, encode, m); },
            metadata, gainMap);
        return;
    }
    scaleToChoice(picture, choices.size, nullptr);
    writeOutput(
        source, format, encode, file,
        [&](FILE* out, const Metadata& m) { format.write(out, picture, encode, m); }, metadata,
        gainMap);
} catch (const std::bad_alloc&) {
    throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, kNoMemory);
}

// "image 2 of 3 failed (the rest were written)", "images 2, 5 of 6 failed (...)", "every
// image failed"; the numbers count from 1 in the file's order, as the output names do.
std::string failedImages(const std::vector<int>& failed, int count) {
    if (int(failed.size()) == count)
        return "every image of " + std::to_string(count) + " failed";
    std::string text = failed.size() == 1 ? "image " : "images ";
    for (std::size_t k = 0; k < failed.size(); ++k)
        text += (k ? ", " : "") + std::to_string(failed[k]);
    return text + " of " + std::to_string(count) + " failed (the rest were written)";
}

// Returns the output path used: `output`, or the name PlaceRule::renameIfTaken took instead.
std::string convertFile(const char* input, const char* output, const ConvertChoices& choices,
                        PlaceRule place) {
    if (!output || !*output)
        throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE, "no output path");
    const OutputFormatRow* format = outputFormatRow(formatOfPath(output));
    if (!format)
        throw ConvertError(HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN,
                           std::string("no JPEG, PNG, WebP or AVIF extension: ") + output);
    if (!input || !*input)
        throw ConvertError(HEIFCONVERT_INPUT_UNREADABLE, "no input path");

    HeifInput source(input, choices.decode);
    const int count = source.imageCount();
    StagedSet outputs(output, count);
    // In a file of several images, one that does not decode costs only itself: the others are
    // written under their own numbers and the first failure is reported. A file that cannot be
    // written ends it all.
    std::optional<ConvertError> firstFailure;
    std::vector<int> failed;
    for (int i = 0; i < count; ++i) {
        // The file first: an output folder that takes nothing fails before a long decode.
        StagedFile& file = outputs.add(i);
        try {
            convertImage(source, i, *format, choices, file);
        } catch (const ConvertError& e) {
            // A file that could not be read to its end, or was rewritten meanwhile, fails as
            // that, not as a damaged picture.
            source.checkIntact();
            if (count == 1 || e.code() == HEIFCONVERT_OUTPUT_NOT_WRITABLE)
                throw;
            outputs.discard(file);
            if (!firstFailure)
                firstFailure = e;
            failed.push_back(i + 1);
        }
    }
    // The file is read as it is decoded, not whole at the start: outputs made of a file that
    // was rewritten meanwhile are not put in place.
    source.checkIntact();
    const std::string used = outputs.commitAll(place, renameStart(output, input));
    if (firstFailure)
        throw ConvertError(firstFailure->code(),
                           failedImages(failed, count) +
                               (used == output ? "" : "; the rest took the name " + used) + ": " +
                               firstFailure->what());
    return used;
}

PlaceRule placeRule(int flags) {
    if (flags & HEIFCONVERT_RENAME_IF_TAKEN)
        return PlaceRule::renameIfTaken;
    if (flags & HEIFCONVERT_KEEP_EXISTING)
        return PlaceRule::keepExisting;
    return PlaceRule::replace;
}

// The options of the older entry points, which take only these two.
heifconvert_options optionsOf(int quality, int flags) {
    heifconvert_options options = defaultOptions();
    options.quality = quality;
    options.flags = flags;
    return options;
}

int run(const char* input, const char* output, const heifconvert_options& options,
        std::string& detail) noexcept {
    try {
        const std::string used =
            convertFile(input, output, choicesOf(options), placeRule(options.flags));
        // The caller planned a name and needs to know when another was taken.
        if (options.flags & HEIFCONVERT_RENAME_IF_TAKEN)
            detail = used;
        return HEIFCONVERT_OK;
    } catch (const ConvertError& e) {
        detail = e.what();
        return e.code();
    } catch (const std::bad_alloc&) {
        detail = kNoMemory;
        return HEIFCONVERT_LIMITS_EXCEEDED;
    } catch (const std::exception& e) {
        detail = e.what();
        return HEIFCONVERT_INTERNAL_ERROR;
    } catch (...) {
        detail = "unexpected failure";
        return HEIFCONVERT_INTERNAL_ERROR;
    }
}

// run, with its explanation written into the caller's `detail` buffer.
int runDetailed(const char* input, const char* output, const heifconvert_options& options,
                char* detail, int detail_size) {
    std::string text;
    const int code = run(input, output, options, text);
    if (detail && detail_size > 0)
        std::snprintf(detail, std::size_t(detail_size), "%s", text.c_str());
    return code;
}

} // namespace
} // namespace heifconvert

extern "C" HEIFCONVERT_API int HEIFCONVERT_CALL convertimage(const char* input_utf8,
                                                             const char* output_utf8, int quality,
                                                             int flags, int) {
    try {
        std::string detail;
        return heifconvert::run(input_utf8, output_utf8, heifconvert::optionsOf(quality, flags),
                                detail);
    } catch (...) { // the detail string itself could not be made
        return HEIFCONVERT_INTERNAL_ERROR;
    }
}

extern "C" HEIFCONVERT_API int HEIFCONVERT_CALL convertimage_detailed(const char* input_utf8,
                                                                      const char* output_utf8,
                                                                      int quality, int flags,
                                                                      char* detail,
                                                                      int detail_size) {
    try {
        return heifconvert::runDetailed(
            input_utf8, output_utf8, heifconvert::optionsOf(quality, flags), detail, detail_size);
    } catch (...) {
        return HEIFCONVERT_INTERNAL_ERROR;
    }
}

extern "C" HEIFCONVERT_API void HEIFCONVERT_CALL
heifconvert_options_init(heifconvert_options* options) {
    if (options)
        *options = heifconvert::defaultOptions();
}

extern "C" HEIFCONVERT_API int HEIFCONVERT_CALL
convertimage_with_options(const char* input_utf8, const char* output_utf8,
                          const heifconvert_options* options, char* detail, int detail_size) {
    try {
        return heifconvert::runDetailed(input_utf8, output_utf8,
                                        options ? *options : heifconvert::defaultOptions(), detail,
                                        detail_size);
    } catch (...) {
        return HEIFCONVERT_INTERNAL_ERROR;
    }
}

extern "C" HEIFCONVERT_API int HEIFCONVERT_CALL
heifconvert_remove_staged(const char* output_utf8, unsigned long process_id) {
    if (!output_utf8 || !*output_utf8)
        return 0;
    try {
        return heifconvert::removeStagedOutputs(output_utf8, process_id);
    } catch (...) {
        return -1;
    }
}

extern "C" HEIFCONVERT_API const char* HEIFCONVERT_CALL heifconvert_hevc_decoder(void) {
    return heifconvert::hevcDecoderId();
}

extern "C" HEIFCONVERT_API const char* HEIFCONVERT_CALL convertimage_result_text(int code) {
    switch (code) {
    case HEIFCONVERT_OK:
        return "Converted";
    case HEIFCONVERT_INPUT_UNREADABLE:
        return "The input file cannot be read or is not a HEIF, HEIC or AVIF file";
    case HEIFCONVERT_NO_IMAGE:
        return "The input file holds no still image";
    case HEIFCONVERT_DECODE_FAILED:
        return "The input file is damaged or an image in it cannot be decoded";
    case HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN:
        return "The output file name does not end in .jpg, .jpeg, .png, .webp or .avif";
    case HEIFCONVERT_OUTPUT_NOT_WRITABLE:
        return "The output file cannot be written";
    case HEIFCONVERT_LIMITS_EXCEEDED:
        return "The file exceeds a safety limit: an image too large, or too many images or tiles";
    case HEIFCONVERT_INTERNAL_ERROR:
        return "The conversion failed because of an internal error";
    case HEIFCONVERT_HELPER_CRASHED:
        return "The helper process converting the file died on it";
    case HEIFCONVERT_OUTPUT_EXISTS:
        return "An output file is there already; nothing was written";
    default:
        return "Unknown result code";
    }
}
