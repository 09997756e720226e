// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats, one row each: the extensions that choose it and the entry points that
// write it. formatOfPath reads the extensions, a conversion the entry points; a new format is a
// new row (and its value in OutputFormat).
//
// Threads: constant data.
#pragma once

#include "choices.h"
#include "picture.h"
#include "reading/band_source.h"
#include "reading/grid_stream.h"
#include "reading/heif_input.h"
#include "writing/avif_writer.h"
#include "writing/hdr_jpeg.h"
#include "writing/image_writers.h"
#include "writing/output_paths.h"
#include "writing/ultrahdr_writer.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace heifconvert {

struct OutputFormatRow {
    OutputFormat format;
    // Lower case, without the dot (the second empty for a format with one).
    std::array<std::string_view, 2> extensions;
    // The picture as this format's writer takes it: whole, or in bands (null when the image is
    // not a grid that streams).
    Picture (*decode)(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options);
    std::unique_ptr<BandSource> (*decodeBands)(heif_context* ctx, heif_image_handle* h,
                                               const DecodeOptions& options);
    // The writer, for the whole picture or its bands (null where decodeBands never gives any),
    // with the choices that concern it.
    void (*write)(FILE* out, Picture& picture, const EncodeChoices& choices,
                  const Metadata& metadata);
    void (*writeBands)(FILE* out, BandSource& bands, const EncodeChoices& choices,
                       const Metadata& metadata);
    // A PQ or HLG picture is written as its SDR rendition (tone-mapped), with a gain map where
    // the format keeps one. False: such pictures are written as the others are.
    bool writesHdrAsSdr;
    // The picture written by `primary` with the file's gain map beside it. Null: the format
    // keeps no gain map.
    void (*writeWithGainMap)(FILE* out, const PrimaryJpegWriter& primary,
                             const EncodeChoices& choices, const Metadata& metadata, GainMap& map);
    // Every image written this format's own way, decoded by the writer itself (which then
    // needs none of the entry points above and follows every choice). Null: the entry points
    // above write it.
    void (*writeImage)(heif_context* ctx, heif_image_handle* h, const DecodeOptions& options,
                       const ConvertChoices& choices, FILE* out);
};

inline constexpr OutputFormatRow kOutputFormats[] = {
    {OutputFormat::jpeg,
     {"jpg", "jpeg"},
     decodeForJpeg,
     gridBandsForJpeg,
     [](FILE* out, Picture& picture, const EncodeChoices& choices, const Metadata& metadata) {
         writeJpeg(out, picture, choices.quality, choices.progressive, metadata);
     },
     [](FILE* out, BandSource& bands, const EncodeChoices& choices, const Metadata& metadata) {
         writeJpeg(out, bands, choices.quality, choices.progressive, metadata);
     },
     true,
     [](FILE* out, const PrimaryJpegWriter& primary, const EncodeChoices& choices,
        const Metadata& metadata,
        GainMap& map) { writeJpegWithGainMap(out, primary, choices.quality, metadata, map); },
     nullptr},
    {OutputFormat::png,
     {"png", ""},
     decodeForPng,
     gridBandsForPng,
     [](FILE* out, Picture& picture, const EncodeChoices& choices, const Metadata& metadata) {
         writePng(out, picture, choices.smallerPng, metadata);
     },
     [](FILE* out, BandSource& bands, const EncodeChoices& choices, const Metadata& metadata) {
         writePng(out, bands, choices.smallerPng, metadata);
     },
     false,
     nullptr,
     nullptr},
    {OutputFormat::webp,
     {"webp", ""},
     // The planes as the JPEG writer takes them: BT.601 YCbCr goes to the encoder as it is.
     decodeForJpeg,
     // libwebp takes the whole picture: a grid is decoded whole, on every core.
     [](heif_context*, heif_image_handle*, const DecodeOptions&) -> std::unique_ptr<BandSource> {
         return nullptr;
     },
     [](FILE* out, Picture& picture, const EncodeChoices& choices, const Metadata& metadata) {
         writeWebp(out, picture, choices.quality, choices.lossless, metadata);
     },
     nullptr,
     true,
     nullptr,
     nullptr},
    {OutputFormat::avif,
     {"avif", ""},
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     false,
     nullptr,
     writeAvif},
};

// One extension of the table and its format.
struct OutputExtension {
    std::string_view extension;
    OutputFormat format = OutputFormat::unknown;
};

// The extension column alone, made while compiling. formatOfPath reads this, not the rows, so
// lumaport-convert and the program, which take it with the output names and none of the
// writers, do not link the entry points.
constexpr auto outputExtensions() {
    std::array<OutputExtension, std::size(kOutputFormats) * 2> column{};
    std::size_t n = 0;
    for (const OutputFormatRow& row : kOutputFormats)
        for (std::string_view extension : row.extensions)
            if (!extension.empty())
                column[n++] = {extension, row.format};
    return column;
}

// The row of `format`, or null for unknown.
inline const OutputFormatRow* outputFormatRow(OutputFormat format) {
    for (const OutputFormatRow& row : kOutputFormats)
        if (row.format == format)
            return &row;
    return nullptr;
}

} // namespace heifconvert
