// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF as HEIF stores it, turned into the TIFF block that JPEG and PNG carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace heifconvert {

// HEIF prefixes the TIFF data with a 4-byte big-endian offset to the TIFF header. Returns
// the block from the TIFF header on ("II*\0" or "MM\0*"), or nothing when none is found.
std::vector<uint8_t> tiffFromHeifExif(const uint8_t* data, std::size_t size);

// Whether the block is TIFF with an IFD0 inside it.
bool readableTiff(const std::vector<uint8_t>& tiff);

// Sets the Orientation tag of IFD0 to 1 (for pixels written turned already). A block without
// the tag is left as it is. Returns false when the block is not valid TIFF.
bool resetOrientation(std::vector<uint8_t>& tiff);

// Sets the Exif IFD's PixelXDimension and PixelYDimension (ExifImageWidth/Height, SHORT or
// LONG) to the size of the picture written, where the block has them and they say otherwise
// (the file's own rotation turned the picture, or its crop cut it). Rewritten in place: a SHORT
// that cannot hold the size becomes a LONG in the same entry. Returns false when the block is
// not valid TIFF.
bool matchPixelDimensions(std::vector<uint8_t>& tiff, uint32_t width, uint32_t height);

// Reads IFD0's Orientation; 0 when absent or unreadable (for tests and diagnostics).
int orientationOf(const std::vector<uint8_t>& tiff);

// Removes the GPS IFD, its values and IFD0's pointer to it, and moves what lay after them up
// with every offset that points past them rewritten, so that no byte of the location stays
// behind and the block stays valid TIFF. A block without GPS is left as it is. Returns false
// when the block is not valid TIFF.
bool removeGps(std::vector<uint8_t>& tiff);

// Whether IFD0 points to a GPS IFD.
bool hasGps(const std::vector<uint8_t>& tiff);

// Whether IFD0 points to a GPS IFD that holds a position (a latitude or a longitude); a GPS IFD
// with only a time or a version says nothing of where the photo was taken.
bool hasGpsPosition(const std::vector<uint8_t>& tiff);

// Makes the block fit in `maxSize` bytes without losing a tag: first by cutting bytes after
// the last data any IFD points to, then by dropping the thumbnail IFD when it lies last.
// Returns false when it still does not fit.
bool fitExif(std::vector<uint8_t>& tiff, std::size_t maxSize);

} // namespace heifconvert
