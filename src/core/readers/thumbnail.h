// SPDX-License-Identifier: GPL-3.0-or-later
// A small picture of a file's primary image for the conversion list and the properties window:
// the thumbnail the file carries when it has one, otherwise the image decoded and scaled down,
// turned, mirrored and cropped as the file says, so that it stands as the converted output
// will.
//
// Threads: plain functions and values; each call opens its own libheif context.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct Thumbnail {
    qint32 width = 0;
    qint32 height = 0;
    QByteArray rgba;       // width * height pixels of 4 bytes (R, G, B, A), rows without padding
    bool embedded = false; // the file's own thumbnail rather than a decoded downscale
};

// Images larger than this many pixels are never decoded whole into RGBA for a thumbnail (a
// 200-megapixel photo would take 800 MB): a grid is decoded tile by tile, one coded picture in
// its own 8-bit planes, each made small at once and then turned as the file says.
constexpr qint64 kThumbnailDecodeLimit = 64'000'000;

// Where a process has an HEVC decoder of its own besides libheif's (the helper: the conversion
// library's, on libavcodec: a 12 MP grid in 40% less CPU time than libheif's default), the
// function that registers it with libheif and returns its id (null when it cannot).
// Thumbnails of HEVC pictures are decoded with it from then on, with libheif's default where
// it fails; null (the default): libheif's default alone. Set before the first thumbnail.
using HevcDecoderFunction = const char* (*)();
void setThumbnailHevcDecoder(HevcDecoderFunction decoder);

// A thumbnail whose longer side is at most `maxEdge`, read with libheif in this process (the
// program asks its HeifService, heif_service.h); nothing when the file cannot be read or decoded.
std::optional<Thumbnail> readThumbnail(const QString& path, int maxEdge);

// The image itself decoded and scaled down, never the file's own thumbnail.
std::optional<Thumbnail> readDecodedThumbnail(const QString& path, int maxEdge);

// Scales an RGBA picture down to fit in `maxEdge` by averaging the source pixels each target
// pixel covers (no aliasing from skipped pixels); a picture that fits is returned as it is.
Thumbnail scaleDown(const uchar* rgba, int width, int height, int stride, int maxEdge);
