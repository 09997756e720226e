// SPDX-License-Identifier: GPL-3.0-or-later
// How a gain map turns the SDR picture into its HDR rendition, and the forms that description
// takes in files: the ISO 21496-1 binary record (a HEIF 'tmap' item, a JPEG APP2 segment), the
// Adobe/Google `hdrgm` XMP properties, and Apple's headroom (maker note, XMP).
//
// Threads: plain values and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace heifconvert {

// Per channel (one value repeated for a single-channel map), all in log2 units as both ISO
// 21496-1 and `hdrgm` keep them: HDR = (SDR + offsetSdr) * 2^(gain) - offsetHdr, where gain runs
// from gainMapMin to gainMapMax over the map's samples after the gamma.
struct GainMapMetadata {
    double gainMapMin[3] = {0, 0, 0};
    double gainMapMax[3] = {1, 1, 1};
    double gamma[3] = {1, 1, 1};
    double offsetSdr[3] = {1.0 / 64, 1.0 / 64, 1.0 / 64};
    double offsetHdr[3] = {1.0 / 64, 1.0 / 64, 1.0 / 64};
    double baseHeadroom = 0;      // log2; HDRCapacityMin
    double alternateHeadroom = 1; // log2; HDRCapacityMax
    bool multichannel = false;
    bool useBaseColourSpace = true;
};

// The ISO 21496-1 record from its minimum_version field on (a 'tmap' item holds one more byte in
// front: its own version, 0). Nothing when the record is short, of a version we do not know, or
// holds a zero denominator.
std::optional<GainMapMetadata> parseIsoGainMap(const uint8_t* data, std::size_t size);

// The record as a writer of version 0 lays it out (no common denominator).
std::vector<uint8_t> isoGainMapRecord(const GainMapMetadata& m);

// The `hdrgm` properties of an XMP packet (attribute or element form, single values or rdf:Seq
// of three); nothing without hdrgm:GainMapMax.
std::optional<GainMapMetadata> parseHdrgmXmp(const std::string& xmp);

// An XMP packet with the `hdrgm` properties of a gain map image, each a single value in
// attribute form, as every reader takes them (libultrahdr's rejects a packet whose GainMapMax is
// a sequence). A three-channel map's packet holds its first channel's values, as libultrahdr
// writes it: such maps' channels differ by little (a few hundredths of a stop), and the ISO
// record beside the packet keeps each channel's own, which readers of both take first.
std::string hdrgmXmp(const GainMapMetadata& m);

// Apple's headroom (linear, >= 1) from the maker note values 33 and 48 as Apple documents it.
double appleHeadroomFromMakerValues(double maker33, double maker48);

// The headroom from the maker note values 33 and 48 of an Apple EXIF block (TIFF from its header
// on); nothing when the block has no Apple maker note with value 33 (48 may be missing: 0).
std::optional<double> appleHeadroomFromExif(const std::vector<uint8_t>& tiff);

// HDRGainMap:HDRGainMapHeadroom of an Apple gain map's XMP (iOS 18 and later), when present.
std::optional<double> appleHeadroomFromXmp(const std::string& xmp);

// Whether the XMP carries HDRGainMap:HDRGainMapVersion (Apple's mark of a valid gain map).
bool hasAppleGainMapVersion(const std::string& xmp);

// Apple stores the map with the BT.709 curve and applies it linearly:
// HDR = SDR * (1 + (headroom - 1) * map). That is re-expressed exactly in the ISO model with
// gamma 1 and no offsets by re-coding each sample: `table` maps an Apple sample to the sample of
// a map whose gain runs from 0 to log2(headroom).
GainMapMetadata appleAsIso(double headroom);
void appleSampleTable(double headroom, uint8_t table[256]);

} // namespace heifconvert
