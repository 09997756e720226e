// SPDX-License-Identifier: GPL-3.0-or-later
#include "writing/ultrahdr_writer.h"

#include "convert_error.h"
#include "metadata/container_xmp.h"
#include "writing/big_endian.h"
#include "writing/image_writers.h"
#include <heifconvert/heifconvert.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace heifconvert {

const char kIsoGainMapNamespace[28] = "urn:iso:std:iso:ts:21496:-1";

namespace {

// A JPEG encoded into memory, for the sizes and offsets the index needs before it is written.
std::vector<uint8_t> encodeToMemory(const PrimaryJpegWriter& write, const Metadata& metadata) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (!memory)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the JPEG");
    struct Closer {
        FILE*& f;
        char*& b;
        ~Closer() {
            if (f)
                std::fclose(f);
            std::free(b);
        }
    } closer{memory, buffer};
    write(memory, metadata);
    if (std::fclose(memory) != 0)
        throw ConvertError(HEIFCONVERT_LIMITS_EXCEEDED, "no memory for the JPEG");
    memory = nullptr;
    return std::vector<uint8_t>(buffer, buffer + size);
}

std::vector<uint8_t> withNamespace(const std::vector<uint8_t>& record) {
    std::vector<uint8_t> out;
    out.reserve(sizeof kIsoGainMapNamespace + record.size());
    for (char c : kIsoGainMapNamespace)
        out.push_back(uint8_t(c));
    for (uint8_t b : record)
        out.push_back(b);
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Where the MPF segment's TIFF index starts in an encoded JPEG (after "MPF\0"); 0 when absent.
std::size_t mpfIndexStart(const std::vector<uint8_t>& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xDA || length < 2)
            break;
        if (marker == 0xE2 && length >= 6 && at + 8 <= jpeg.size() &&
            std::memcmp(&jpeg[at + 4], "MPF", 4) == 0)
            return at + 8;
        at += 2 + length;
    }
    return 0;
}

void writeAll(FILE* out, const std::vector<uint8_t>& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        throw ConvertError(HEIFCONVERT_OUTPUT_NOT_WRITABLE,
                           std::string("cannot write the output: ") + std::strerror(errno));
}

} // namespace

std::vector<uint8_t> mpfSegment(uint32_t primarySize, uint32_t secondSize, uint32_t indexStart) {
    std::vector<uint8_t> out = {'M', 'P', 'F', 0, 'M', 'M', 0, 42};
    put32(out, 8); // the first IFD follows the header
    put16(out, 3);
    const uint32_t entriesAt = 8 + 2 + 3 * 12 + 4;
    // MPFVersion "0100", NumberOfImages 2, MPEntry (16 bytes per image) after the IFD.
    put16(out, 0xB000), put16(out, 7), put32(out, 4), out.insert(out.end(), {'0', '1', '0', '0'});
    put16(out, 0xB001), put16(out, 4), put32(out, 1), put32(out, 2);
    put16(out, 0xB002), put16(out, 7), put32(out, 32), put32(out, entriesAt);
    put32(out, 0); // no next IFD
    // The primary: representative, baseline MP primary image, at offset 0.
    put32(out, 0x20030000), put32(out, primarySize), put32(out, 0), put16(out, 0), put16(out, 0);
    // The gain map: offset from the index's start.
    put32(out, 0), put32(out, secondSize), put32(out, primarySize - indexStart), put16(out, 0),
        put16(out, 0);
    return out;
}

void writeJpegWithGainMap(FILE* out, const PrimaryJpegWriter& primaryWriter, int quality,
                          const Metadata& metadata, GainMap& map) {
    Metadata mapMetadata;
    mapMetadata.xmp = bytesOf(hdrgmXmp(map.metadata));
    mapMetadata.app2.push_back(withNamespace(isoGainMapRecord(map.metadata)));
    Picture mapPicture = map.picture();
    const std::vector<uint8_t> second = encodeToMemory(
        [&](FILE* memory, const Metadata& m) { writeJpeg(memory, mapPicture, quality, false, m); },
        mapMetadata);

    // Readers of ISO 21496-1 find the map through the MPF index and the ISO record; readers of
    // Ultra HDR v1.0 through the primary's XMP, which names the version and lists both images.
    Metadata primaryMetadata = metadata;
    const std::string sourceXmp(metadata.xmp.begin(), metadata.xmp.end());
    primaryMetadata.xmp = bytesOf(withGainMapDirectory(sourceXmp, second.size()));
    // The version-only record tells an ISO reader to look for the gain map's own.
    primaryMetadata.app2.push_back(withNamespace({0, 0, 0, 0}));
    primaryMetadata.app2.push_back(mpfSegment(0, 0, 0));
    std::vector<uint8_t> primary = encodeToMemory(primaryWriter, primaryMetadata);

    const std::size_t indexStart = mpfIndexStart(primary);
    if (!indexStart || primary.size() + second.size() > 0xFFFFFFFFu)
        throw ConvertError(HEIFCONVERT_INTERNAL_ERROR, "the gain map index was not written");
    const std::vector<uint8_t> index =
        mpfSegment(uint32_t(primary.size()), uint32_t(second.size()), uint32_t(indexStart));
    std::memcpy(&primary[indexStart - 4], index.data(), index.size());
    writeAll(out, primary);
    writeAll(out, second);
}

} // namespace heifconvert
