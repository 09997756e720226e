// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/gain_map_metadata.h"

#include "writing/big_endian.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace heifconvert {

namespace {

// parseIsoGainMap understands all three bits. isoGainMapRecord does not set the common denominator
// bit, because putFraction writes a denominator after each numerator.
constexpr uint8_t kMultichannel = 0x80, kBaseColourSpace = 0x40, kCommonDenominator = 0x08;
constexpr uint32_t kDenominator = 1000000;

// A big-endian cursor over memory it does not own. Each read checks the remaining length first; a
// read that fails returns false and leaves both the position and the output as they were.
class Reader {
public:
    Reader(const uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool u8(uint8_t& v) {
        if (pos_ + 1 > n_)
            return false;
        v = d_[pos_++];
        return true;
    }
    bool u16(uint16_t& v) {
        if (pos_ + 2 > n_)
            return false;
        v = uint16_t(d_[pos_] << 8 | d_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (pos_ + 4 > n_)
            return false;
        // The bytes are widened before the shift, because a byte of 0x80 or more shifted left by
        // 24 does not fit in an int.
        v = uint32_t(d_[pos_]) << 24 | uint32_t(d_[pos_ + 1]) << 16 | uint32_t(d_[pos_ + 2]) << 8 |
            d_[pos_ + 3];
        pos_ += 4;
        return true;
    }

private:
    const uint8_t* d_;
    std::size_t n_, pos_ = 0;
};

// Rounds to the nearest millionth and clamps before the cast, since converting a double outside
// the target's range is undefined. Signed values are stored in two's complement: -0.5 becomes
// -500000, written as 0xFFF85EE0. A negative value in an unsigned field becomes 0.
void putFraction(std::vector<uint8_t>& out, double v, bool isSigned) {
    const double scaled = std::round(v * kDenominator);
    const double lo = isSigned ? -2147483648.0 : 0.0, hi = isSigned ? 2147483647.0 : 4294967295.0;
    const double clamped = std::clamp(scaled, lo, hi);
    put32(out, isSigned ? uint32_t(int32_t(clamped)) : uint32_t(clamped));
    put32(out, kDenominator);
}

// The value of a property in attribute form (name="v") or element form (<name>v</name>), or
// the rdf:li values of an element holding a sequence.
std::vector<double> xmpValues(const std::string& xmp, const std::string& name) {
    std::vector<double> values;
    // The attribute form wins and yields one value. The added 2 skips the equals sign and the
    // quote, and strtod stops at the closing quote. Text that is not a number reads as 0.
    std::size_t at = xmp.find(name + "=\"");
    if (at != std::string::npos) {
        values.push_back(std::strtod(xmp.c_str() + at + name.size() + 2, nullptr));
        return values;
    }
    at = xmp.find("<" + name + ">");
    if (at == std::string::npos)
        return values;
    // Without a closing tag the body runs to the end of the packet.
    const std::size_t end = xmp.find("</" + name + ">", at);
    const std::string body =
        xmp.substr(at + name.size() + 2,
                   end == std::string::npos ? std::string::npos : end - at - name.size() - 2);
    std::size_t li = body.find("<rdf:li");
    if (li == std::string::npos) {
        values.push_back(std::strtod(body.c_str(), nullptr));
        return values;
    }
    // Stops at three values, one per channel. Reading starts after the '>' of each item, so
    // attributes on the rdf:li tag do no harm.
    while (li != std::string::npos && values.size() < 3) {
        const std::size_t close = body.find('>', li);
        if (close == std::string::npos)
            break;
        values.push_back(std::strtod(body.c_str() + close + 1, nullptr));
        li = body.find("<rdf:li", close);
    }
    return values;
}

// With no values it returns false and leaves the field alone, so defaults set beforehand stand.
// The last value fills the channels that are missing: one value goes to all three, and two values
// a, b give a, b, b. `multichannel` can be set here but not cleared, so one flag can be passed
// through several calls.
bool fill(double (&field)[3], const std::vector<double>& values, bool& multichannel) {
    if (values.empty())
        return false;
    for (int c = 0; c < 3; ++c)
        field[c] = values[std::min<std::size_t>(std::size_t(c), values.size() - 1)];
    multichannel |= values.size() >= 3;
    return true;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// One property as an attribute, of the first channel (libultrahdr writes its three-channel maps'
// packets so).
void hdrgmProperty(std::string& attributes, const char* name, const double (&field)[3]) {
    attributes += std::string("\n    hdrgm:") + name + "=\"" + number(field[0]) + "\"";
}

// A small big- or little-endian TIFF walker for the maker note.
struct Tiff {
    // A reference, so the vector must outlive the walker.
    const std::vector<uint8_t>& d;
    bool big = false;
    std::size_t base = 0; // offsets count from here
    // Reads past the end give 0 instead of failing. An IFD out of range therefore looks empty to
    // entry(), and a fraction out of range has a denominator of 0, which number() refuses.
    uint32_t u16(std::size_t at) const {
        if (at + 2 > d.size())
            return 0;
        return big ? uint32_t(d[at] << 8 | d[at + 1]) : uint32_t(d[at] | d[at + 1] << 8);
    }
    uint32_t u32(std::size_t at) const {
        if (at + 4 > d.size())
            return 0;
        return big ? uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 |
                         d[at + 3]
                   : uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                         uint32_t(d[at + 3]) << 24;
    }
    // The entry of `tag` in the IFD at `ifd` (absolute), or 0.
    std::size_t entry(std::size_t ifd, uint32_t tag) const {
        // An IFD is a 2-byte count followed by 12-byte entries: with the IFD at 8, the third entry
        // is at 8 + 2 + 24 = 34. The count comes from the file, so the loop is capped at 1000.
        const uint32_t count = u16(ifd);
        for (uint32_t i = 0; i < count && i < 1000; ++i) {
            const std::size_t e = ifd + 2 + 12 * std::size_t(i);
            if (e + 12 > d.size())
                return 0;
            if (u16(e) == tag)
                return e;
        }
        return 0;
    }
    // Takes the result of entry() directly, 0 for a missing tag included. The type is at byte 2 of
    // the entry and the value at byte 8.
    std::optional<double> number(std::size_t e) const {
        if (!e)
            return std::nullopt;
        const uint32_t type = u16(e + 2);
        // Used by the two fraction types alone: their eight bytes do not fit in the entry, which
        // holds an offset from `base` instead. The other types are read from the entry itself.
        const std::size_t value = base + u32(e + 8);
        switch (type) {
        case 3:
            return double(u16(e + 8));
        case 4:
            return double(u32(e + 8));
        case 9:
            return double(int32_t(u32(e + 8)));
        case 5:
        case 10: {
            const uint32_t den = u32(value + 4);
            if (den == 0 || value + 8 > d.size())
                return std::nullopt;
            return type == 5 ? double(u32(value)) / den
                             : double(int32_t(u32(value))) / double(int32_t(den));
        }
        case 11: {
            const uint32_t bits = u32(e + 8);
            float f;
            // u32 has already dealt with the byte order, so the bits can be copied as they are:
            // 0x3F800000 gives 1.0.
            std::memcpy(&f, &bits, 4);
            return double(f);
        }
        default:
            return std::nullopt;
        }
    }
};

} // namespace

// Gives nothing when the data ends early, the minimum version is not 0, a denominator is 0 or a
// gamma is not positive. The writer version is read to step over it and is not checked. Bytes
// after the record are ignored.
std::optional<GainMapMetadata> parseIsoGainMap(const uint8_t* data, std::size_t size) {
    Reader r(data, size);
    uint16_t minimumVersion = 0, writerVersion = 0;
    uint8_t flags = 0;
    if (!r.u16(minimumVersion) || !r.u16(writerVersion) || minimumVersion != 0 || !r.u8(flags))
        return std::nullopt;
    GainMapMetadata m;
    m.multichannel = (flags & kMultichannel) != 0;
    m.useBaseColourSpace = (flags & kBaseColourSpace) != 0;
    const bool common = (flags & kCommonDenominator) != 0;
    uint32_t commonDenominator = 0;
    if (common && (!r.u32(commonDenominator) || commonDenominator == 0))
        return std::nullopt;
    bool ok = true;
    // A failure sticks: once `ok` is false, later calls read nothing and return 0, so one check
    // after the loop covers every fraction. With a common denominator only the numerator is read.
    // The denominator is unsigned even when the numerator is signed.
    auto fraction = [&](bool isSigned) {
        uint32_t n = 0, d = commonDenominator;
        ok = ok && r.u32(n) && (common || r.u32(d)) && d != 0;
        if (!ok)
            return 0.0;
        return (isSigned ? double(int32_t(n)) : double(n)) / double(d);
    };
    m.baseHeadroom = fraction(false);
    m.alternateHeadroom = fraction(false);
    const int channels = m.multichannel ? 3 : 1;
    // The order of these calls is the order of the record: all five fractions of one channel, then
    // those of the next. isoGainMapRecord must keep the same order.
    for (int c = 0; c < channels; ++c) {
        m.gainMapMin[c] = fraction(true);
        m.gainMapMax[c] = fraction(true);
        m.gamma[c] = fraction(false);
        m.offsetSdr[c] = fraction(true);
        m.offsetHdr[c] = fraction(true);
    }
    if (!ok)
        return std::nullopt;
    // A single-channel record fills all three channels, so users of the metadata can index any of
    // them.
    for (int c = channels; c < 3; ++c) {
        m.gainMapMin[c] = m.gainMapMin[0];
        m.gainMapMax[c] = m.gainMapMax[0];
        m.gamma[c] = m.gamma[0];
        m.offsetSdr[c] = m.offsetSdr[0];
        m.offsetHdr[c] = m.offsetHdr[0];
    }
    for (double g : m.gamma)
        if (!(g > 0))
            return std::nullopt;
    return m;
}

// Writes the form parseIsoGainMap reads, without the version byte that findGainMap skips in front
// of an item's record. The size is 5 + 2 * 8 + 5 * 8 = 61 bytes for one channel and 5 + 16 + 120 =
// 141 for three.
std::vector<uint8_t> isoGainMapRecord(const GainMapMetadata& m) {
    std::vector<uint8_t> out;
    put16(out, 0); // minimum_version
    put16(out, 0); // writer_version
    out.push_back(uint8_t((m.multichannel ? kMultichannel : 0) |
                          (m.useBaseColourSpace ? kBaseColourSpace : 0)));
    putFraction(out, m.baseHeadroom, false);
    putFraction(out, m.alternateHeadroom, false);
    for (int c = 0; c < (m.multichannel ? 3 : 1); ++c) {
        putFraction(out, m.gainMapMin[c], true);
        putFraction(out, m.gainMapMax[c], true);
        putFraction(out, m.gamma[c], false);
        putFraction(out, m.offsetSdr[c], true);
        putFraction(out, m.offsetHdr[c], true);
    }
    return out;
}

// GainMapMax is the one property that must be there. Minimum and gamma get their defaults, 0 and
// 1, before fill() is called, so an absent property keeps them; absent offsets keep the values
// GainMapMetadata starts with.
std::optional<GainMapMetadata> parseHdrgmXmp(const std::string& xmp) {
    GainMapMetadata m;
    bool multi = false;
    if (!fill(m.gainMapMax, xmpValues(xmp, "hdrgm:GainMapMax"), multi))
        return std::nullopt;
    for (double& v : m.gainMapMin)
        v = 0;
    for (int c = 0; c < 3; ++c)
        m.gamma[c] = 1;
    fill(m.gainMapMin, xmpValues(xmp, "hdrgm:GainMapMin"), multi);
    fill(m.gamma, xmpValues(xmp, "hdrgm:Gamma"), multi);
    fill(m.offsetSdr, xmpValues(xmp, "hdrgm:OffsetSDR"), multi);
    fill(m.offsetHdr, xmpValues(xmp, "hdrgm:OffsetHDR"), multi);
    const std::vector<double> capMin = xmpValues(xmp, "hdrgm:HDRCapacityMin");
    const std::vector<double> capMax = xmpValues(xmp, "hdrgm:HDRCapacityMax");
    m.baseHeadroom = capMin.empty() ? 0 : capMin[0];
    // Without a stated capacity the map's own maximum serves: a GainMapMax of 2.3 alone gives a
    // base headroom of 0 and an alternate headroom of 2.3.
    m.alternateHeadroom = capMax.empty() ? m.gainMapMax[0] : capMax[0];
    m.multichannel = multi;
    // Written as a negation so that NaN, which strtod can return, is refused along with zero and
    // negative values.
    for (double g : m.gamma)
        if (!(g > 0))
            return std::nullopt;
    return m;
}

// The base rendition counts as HDR when its headroom is the larger one: a base of 0 with an
// alternate of 2 writes "False".
std::string hdrgmXmp(const GainMapMetadata& m) {
    std::string attributes;
    hdrgmProperty(attributes, "GainMapMin", m.gainMapMin);
    hdrgmProperty(attributes, "GainMapMax", m.gainMapMax);
    hdrgmProperty(attributes, "Gamma", m.gamma);
    hdrgmProperty(attributes, "OffsetSDR", m.offsetSdr);
    hdrgmProperty(attributes, "OffsetHDR", m.offsetHdr);
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
           "    hdrgm:Version=\"1.0\"" +
           attributes + "\n    hdrgm:HDRCapacityMin=\"" + number(m.baseHeadroom) +
           "\"\n    hdrgm:HDRCapacityMax=\"" + number(m.alternateHeadroom) +
           "\"\n    hdrgm:BaseRenditionIsHDR=\"" +
           (m.baseHeadroom > m.alternateHeadroom ? "True" : "False") + "\"/>" +
           "\n </rdf:RDF>\n</x:xmpmeta>";
}

// Maker note tag 33 picks a pair of lines and tag 48 the line within it; the lines of a pair
// nearly meet at 0.01. With 33 = 1 and 48 = 0 the result is 3 stops, a headroom of 8; with 33 =
// 0.5 and 48 = 0.01 it is 1.6 stops, about 3.03.
double appleHeadroomFromMakerValues(double maker33, double maker48) {
    double stops;
    if (maker33 < 1.0)
        stops = maker48 <= 0.01 ? -20.0 * maker48 + 1.8 : -0.101 * maker48 + 1.601;
    else
        stops = maker48 <= 0.01 ? -70.0 * maker48 + 3.0 : -0.303 * maker48 + 2.303;
    // Large values of tag 48 would take the stops below zero; the headroom stays at 1 or more.
    return std::pow(2.0, std::max(stops, 0.0));
}

// Follows IFD0 to the Exif IFD (0x8769), to the maker note (0x927c), to its tags 33 and 48. A
// missing link on the way, or a missing tag 33, gives nothing.
std::optional<double> appleHeadroomFromExif(const std::vector<uint8_t>& tiff) {
    if (tiff.size() < 8)
        return std::nullopt;
    Tiff t{tiff};
    t.big = tiff[0] == 'M';
    const std::size_t exifEntry = t.entry(t.u32(4), 0x8769);
    if (!exifEntry)
        return std::nullopt;
    const std::size_t noteEntry = t.entry(t.u32(exifEntry + 8), 0x927c);
    if (!noteEntry)
        return std::nullopt;
    const std::size_t note = t.u32(noteEntry + 8);
    static const char kApple[] = "Apple iOS";
    // The length is checked before the comparison and also covers the byte order at 12 and the
    // entry count at 14, both read below.
    if (note + 16 > tiff.size() || std::memcmp(&tiff[note], kApple, sizeof kApple - 1) != 0)
        return std::nullopt;
    // "Apple iOS\0", a version, the byte order, then the IFD; offsets count from the note.
    Tiff maker{tiff};
    // The note states its own byte order, which need not be that of the block around it. Its IFD
    // starts at 14: ten bytes of name with the zero, two of version, two of byte order.
    maker.big = tiff[note + 12] == 'M';
    maker.base = note;
    const std::optional<double> m33 = maker.number(maker.entry(note + 14, 33));
    const std::optional<double> m48 = maker.number(maker.entry(note + 14, 48));
    if (!m33)
        return std::nullopt;
    // iOS 16 writes 33 alone; its maps are applied as with no attenuation (48 = 0).
    return appleHeadroomFromMakerValues(*m33, m48.value_or(0.0));
}

// Refuses values below 1, NaN and infinity. Text that is not a number reads as 0 and is refused
// too, after which findGainMap turns to the maker note.
std::optional<double> appleHeadroomFromXmp(const std::string& xmp) {
    const std::vector<double> v = xmpValues(xmp, "HDRGainMap:HDRGainMapHeadroom");
    if (v.empty() || !(v[0] >= 1.0) || !std::isfinite(v[0]))
        return std::nullopt;
    return v[0];
}

// Looks for the bare name, so the attribute and element forms both match, whatever the prefix. The
// value is not examined.
bool hasAppleGainMapVersion(const std::string& xmp) {
    return xmp.find("HDRGainMapVersion") != std::string::npos;
}

// With a minimum of 0, a gamma of 1 and no offsets, a sample from 0 to 1 stands for 0 to `stops`
// in log2 steps. A headroom of 4 gives a maximum of 2. This holds for samples that went through
// appleSampleTable with the same headroom.
GainMapMetadata appleAsIso(double headroom) {
    GainMapMetadata m;
    const double stops = std::log2(std::max(headroom, 1.0));
    for (int c = 0; c < 3; ++c) {
        m.gainMapMin[c] = 0;
        m.gainMapMax[c] = stops;
        m.gamma[c] = 1;
        m.offsetSdr[c] = 0;
        m.offsetHdr[c] = 0;
    }
    m.baseHeadroom = 0;
    m.alternateHeadroom = stops;
    return m;
}

void appleSampleTable(double headroom, uint8_t table[256]) {
    const double stops = std::log2(std::max(headroom, 1.0));
    for (int v = 0; v < 256; ++v) {
        const double e = v / 255.0;
        const double linear = e < 0.081 ? e / 4.5 : std::pow((e + 0.099) / 1.099, 1 / 0.45);
        // A headroom of 1 or less leaves no stops to divide by, so the whole table is 0.
        const double gain = stops > 0 ? std::log2(1 + (headroom - 1) * linear) / stops : 0;
        table[v] = uint8_t(std::lround(std::clamp(gain, 0.0, 1.0) * 255));
    }
}

} // namespace heifconvert
