// SPDX-License-Identifier: GPL-3.0-or-later
// The choices that make photos ready to share (smaller, with less metadata, in sRGB), kept in
// the settings under "resizemode" and "metadatamode" with these numbers, which are the conversion
// library's heifconvert_resize and heifconvert_metadata.
//
// Threads: plain values.
#pragma once

enum class ResizeMode : int {
    full = 0,        // the picture's own size
    longestSide = 1, // the longest side at most "resizepixels" pixels
    percent = 2,     // each side at "resizepercent" percent
    megapixels = 3,  // at most "resizemegapixels" million pixels
};

enum class MetadataMode : int {
    keep = 0,       // every EXIF and XMP field
    noLocation = 1, // all but where the photo was taken
    none = 2,       // no EXIF and no XMP; the colour profile stays
};
