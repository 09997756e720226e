// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/exif_block.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace heifconvert {

namespace {

bool isTiffHeader(const uint8_t* p, std::size_t avail) {
    // Eight bytes are the whole header: byte order, the number 42 and IFD0's offset, which ifd0()
    // reads at 4.
    return avail >= 8 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                          (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42));
}

// Bounds-checked reader of a TIFF block; every offset comes from the file and is distrusted.
// Made from a block it may change, it writes too.
class Tiff {
public:
    // Keeps a reference and no copy, so the vector must outlive the reader. The byte order comes
    // from the first byte alone; valid() checks the whole header.
    explicit Tiff(const std::vector<uint8_t>& d) : d_(d), le_(d.size() >= 2 && d[0] == 'I') {}
    // Sets the pointer that put16 and put32 write through; it stays null in a reader made from a
    // const block, which must not call them.
    explicit Tiff(std::vector<uint8_t>& d) : Tiff(std::as_const(d)) { w_ = &d; }
    bool valid() const { return isTiffHeader(d_.data(), d_.size()); }
    std::size_t size() const { return d_.size(); }
    bool has(std::size_t off, std::size_t len) const {
        // Testing `off` first keeps the subtraction from wrapping, and no sum of two values from
        // the file is formed that could overflow.
        return off <= d_.size() && len <= d_.size() - off;
    }
    // The reads and writes below check no bounds; a caller must have established the range with
    // has() or ifdFits().
    uint16_t u16(std::size_t o) const {
        return le_ ? uint16_t(d_[o] | d_[o + 1] << 8) : uint16_t(d_[o] << 8 | d_[o + 1]);
    }
    uint32_t u32(std::size_t o) const {
        return le_ ? uint32_t(d_[o]) | uint32_t(d_[o + 1]) << 8 | uint32_t(d_[o + 2]) << 16 |
                         uint32_t(d_[o + 3]) << 24
                   : uint32_t(d_[o]) << 24 | uint32_t(d_[o + 1]) << 16 | uint32_t(d_[o + 2]) << 8 |
                         uint32_t(d_[o + 3]);
    }
    // Writes in the block's own byte order: the value 1 becomes 01 00 in an "II" block and 00 01
    // in an "MM" one.
    void put16(std::size_t o, uint16_t v) {
        (*w_)[o] = uint8_t(le_ ? v : v >> 8);
        (*w_)[o + 1] = uint8_t(le_ ? v >> 8 : v);
    }
    void put32(std::size_t o, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            (*w_)[o + std::size_t(i)] = uint8_t(le_ ? v >> (8 * i) : v >> (8 * (3 - i)));
    }

    // Offset of IFD `off`'s entry count, with its entries and next pointer inside the block.
    bool ifdFits(std::size_t off) const {
        if (!has(off, 2))
            return false;
        // An IFD is a 2-byte count, 12 bytes for each entry and a 4-byte next pointer. With 3
        // entries at offset 8 it takes 42 bytes, so the block must have at least 50.
        return has(off + 2, std::size_t(u16(off)) * 12 + 4);
    }
    // IFD0's offset, or 0 when the block is not TIFF or IFD0 does not fit in it.
    std::size_t ifd0() const {
        if (!valid())
            return 0;
        const std::size_t off = u32(4);
        // Offset 0 is the header itself and cannot be a table, which leaves 0 free to mean
        // failure.
        return off != 0 && ifdFits(off) ? off : 0;
    }

private:
    const std::vector<uint8_t>& d_;
    std::vector<uint8_t>* w_ = nullptr;
    bool le_;
};

// Bytes of one element of a TIFF field type. Multiplied by the entry's count it tells where the
// value is: up to 4 bytes lie in the entry, more lie at the offset the entry holds. Three elements
// of type 5 take 24 bytes and so lie elsewhere. Types not listed count as one byte.
std::size_t typeSize(uint16_t type) {
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

// The end of everything an IFD tree points to: IFD tables, values, sub-IFDs, the thumbnail.
void extentOf(Tiff& t, std::size_t ifd, std::set<std::size_t>& seen, std::size_t& end,
              bool followNext) {
    // `seen` is shared with the recursive calls, so a chain or a sub-IFD pointer that leads back
    // to a table already visited ends the walk instead of looping.
    while (ifd != 0 && t.ifdFits(ifd) && seen.insert(ifd).second) {
        const std::size_t n = t.u16(ifd);
        end = std::max(end, ifd + 2 + n * 12 + 4);
        std::size_t thumbOff = 0, thumbLen = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t e = ifd + 2 + i * 12;
            const uint16_t tag = t.u16(e);
            const std::size_t bytes = typeSize(t.u16(e + 2)) * std::size_t(t.u32(e + 4));
            // A value said to reach beyond the block is left out of the extent.
            if (bytes > 4 && t.has(t.u32(e + 8), bytes))
                end = std::max(end, std::size_t(t.u32(e + 8)) + bytes);
            // These tags hold offsets of further IFDs. Their own next pointers are not followed.
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005)
                extentOf(t, t.u32(e + 8), seen, end, false);
            if (tag == 0x0201)
                thumbOff = t.u32(e + 8);
            if (tag == 0x0202)
                thumbLen = t.u32(e + 8);
        }
        // Offset and length of the thumbnail are two separate entries, so they can be joined only
        // after the whole table is read.
        if (thumbLen && t.has(thumbOff, thumbLen))
            end = std::max(end, thumbOff + thumbLen);
        if (!followNext)
            return;
        ifd = t.u32(ifd + 2 + n * 12);
    }
}

} // namespace

std::vector<uint8_t> tiffFromHeifExif(const uint8_t* data, std::size_t size) {
    if (!data || size < 4)
        return {};
    // The block starts with a big-endian count of the bytes between these four and the TIFF
    // header. With a 6-byte "Exif\0\0" marker in between it is 6, and the header is at data + 10.
    const std::size_t offset = std::size_t(data[0]) << 24 | std::size_t(data[1]) << 16 |
                               std::size_t(data[2]) << 8 | std::size_t(data[3]);
    // The first test also keeps the subtraction in the second from wrapping.
    if (offset < size - 4 && isTiffHeader(data + 4 + offset, size - 4 - offset))
        return {data + 4 + offset, data + size};
    // Some writers get the offset wrong; the header is then found right after it or after an
    // "Exif\0\0" marker.
    for (std::size_t i = 0; i + 8 <= size && i < 64; ++i)
        if (isTiffHeader(data + i, size - i))
            return {data + i, data + size};
    // An empty result means that no header starts within the first 64 bytes.
    return {};
}

// Checks the header and IFD0's table; values and sub-IFDs may still point outside the block.
bool readableTiff(const std::vector<uint8_t>& block) {
    return Tiff(block).ifd0() != 0;
}

// Works in place and without changing the size. True means that IFD0 could be read, even if it has
// no orientation entry. The thumbnail's IFD is not touched.
bool resetOrientation(std::vector<uint8_t>& block) {
    Tiff t(block);
    const std::size_t ifd = t.ifd0();
    if (ifd == 0)
        return false;
    const std::size_t n = t.u16(ifd);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t e = ifd + 2 + i * 12;
        if (t.u16(e) != 0x0112)
            continue;
        if (t.u16(e + 2) == 3) // SHORT, stored in the entry itself
            t.put16(e + 8, 1);
        else if (t.u16(e + 2) == 4)
            t.put32(e + 8, 1);
    }
    return true;
}

bool matchPixelDimensions(std::vector<uint8_t>& block, uint32_t width, uint32_t height) {
    Tiff t(block);
    const std::size_t ifd0 = t.ifd0();
    if (ifd0 == 0)
        return false;
    std::size_t exif = 0;
    for (std::size_t i = 0, n = t.u16(ifd0); i < n; ++i) {
        const std::size_t e = ifd0 + 2 + i * 12;
        // The pointer is taken only as a single LONG, the form in which the entry's value field is
        // the offset itself.
        if (t.u16(e) == 0x8769 && t.u16(e + 2) == 4 && t.u32(e + 4) == 1)
            exif = t.u32(e + 8);
    }
    // Without a usable Exif IFD there are no dimensions to correct, which counts as success.
    if (exif == 0 || exif == ifd0 || !t.ifdFits(exif))
        return true;
    for (std::size_t i = 0, n = t.u16(exif); i < n; ++i) {
        const std::size_t e = exif + 2 + i * 12;
        const uint16_t tag = t.u16(e);
        const uint16_t type = t.u16(e + 2);
        if ((tag != 0xA002 && tag != 0xA003) || (type != 3 && type != 4) || t.u32(e + 4) != 1)
            continue;
        const uint32_t value = tag == 0xA002 ? width : height;
        // A SHORT entry stays one while the value fits. A width of 70000 does not, so the entry
        // becomes a LONG; its 4-byte value field has room for that, and no offset in the block has
        // to move.
        if (type == 3 && value <= 0xffff) {
            t.put16(e + 8, uint16_t(value));
            // Clears the two bytes of the value field that a SHORT leaves unused.
            t.put16(e + 10, 0);
        } else {
            t.put16(e + 2, 4);
            t.put32(e + 8, value);
        }
    }
    return true;
}

// Returns the value of IFD0's first orientation entry without checking its range; 0 means an
// unreadable block or no such entry.
int orientationOf(const std::vector<uint8_t>& block) {
    const Tiff t(block);
    const std::size_t ifd = t.ifd0();
    if (ifd == 0)
        return 0;
    for (std::size_t i = 0, n = t.u16(ifd); i < n; ++i) {
        const std::size_t e = ifd + 2 + i * 12;
        if (t.u16(e) == 0x0112)
            return t.u16(e + 2) == 4 ? int(t.u32(e + 8)) : t.u16(e + 8);
    }
    return 0;
}

namespace {

constexpr uint16_t kGpsPointer = 0x8825;
// In the GPS IFD: where the photo was taken (the other tags say when, how high, how exact).
constexpr uint16_t kGpsLatitude = 0x0002;
constexpr uint16_t kGpsLongitude = 0x0004;

// A range of byte offsets in the block, `end` not included.
struct Span {
    std::size_t begin = 0, end = 0;
};

// What a TIFF tree is made of: the bytes it uses and the places that hold offsets into it.
struct TiffLayout {
    std::vector<Span> kept;                   // tables and values that stay
    std::vector<Span> removed;                // the GPS IFD's tables and values
    // Keyed by place, so a field noted twice is rewritten once. The values are offsets in the
    // block before anything is cut.
    std::map<std::size_t, uint32_t> pointers; // offset fields that stay: place -> value
    // Zero can mean "none" because the TIFF header lies there.
    std::size_t gpsEntry = 0;                 // IFD0's entry that points to the GPS IFD, or 0
};

// Sorts what a tree uses into `kept` or, with `gps` set, `removed`. `first` marks IFD0, where the
// GPS pointer is looked for; `followNext` is set for the main chain and not for sub-IFDs. As
// `seen` is common to the whole walk, a table reached by two ways is counted for the first.
void walkIfd(const Tiff& t, std::size_t ifd, bool gps, bool followNext, TiffLayout& layout,
             std::set<std::size_t>& seen, bool first) {
    while (ifd != 0 && t.ifdFits(ifd) && seen.insert(ifd).second) {
        const std::size_t n = t.u16(ifd);
        std::vector<Span>& spans = gps ? layout.removed : layout.kept;
        spans.push_back({ifd, ifd + 2 + n * 12 + 4});
        std::size_t thumbOff = 0, thumbLen = 0, thumbField = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t e = ifd + 2 + i * 12;
            const uint16_t tag = t.u16(e);
            const std::size_t bytes = typeSize(t.u16(e + 2)) * std::size_t(t.u32(e + 4));
            if (first && tag == kGpsPointer && !gps) {
                layout.gpsEntry = e;
                walkIfd(t, t.u32(e + 8), true, false, layout, seen, false);
                // The entry is cut out later, so its offset field must not be noted among those to
                // rewrite.
                continue;
            }
            if (bytes > 4 && t.has(t.u32(e + 8), bytes)) {
                spans.push_back({t.u32(e + 8), t.u32(e + 8) + bytes});
                // Offset fields inside the GPS tables need no new value, as those tables go.
                if (!gps)
                    layout.pointers[e + 8] = t.u32(e + 8);
            }
            if (tag == 0x8769 || tag == 0xA005) {
                if (!gps)
                    layout.pointers[e + 8] = t.u32(e + 8);
                walkIfd(t, t.u32(e + 8), gps, false, layout, seen, false);
            }
            if (tag == 0x0201) {
                thumbOff = t.u32(e + 8);
                thumbField = e + 8;
            }
            if (tag == 0x0202)
                thumbLen = t.u32(e + 8);
        }
        if (thumbLen && t.has(thumbOff, thumbLen) && !gps) {
            layout.kept.push_back({thumbOff, thumbOff + thumbLen});
            // The offset is noted only together with a thumbnail that lies inside the block.
            layout.pointers[thumbField] = uint32_t(thumbOff);
        }
        const std::size_t next = ifd + 2 + n * 12;
        if (!followNext)
            return;
        // A zero marks the end of the chain and has to stay zero, so it is not noted for
        // rewriting.
        if (t.u32(next) != 0)
            layout.pointers[next] = t.u32(next);
        ifd = t.u32(next);
        first = false;
    }
}

// Sorted, joined spans.
std::vector<Span> joined(std::vector<Span> spans) {
    // Ordering by start lets one pass compare each span with just the last one written. Spans that
    // touch are joined too: {8,20}, {20,30} and {28,40} become {8,40}.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> out;
    for (const Span& s : spans) {
        if (s.end <= s.begin)
            continue;
        if (!out.empty() && s.begin <= out.back().end)
            out.back().end = std::max(out.back().end, s.end);
        else
            out.push_back(s);
    }
    return out;
}

} // namespace

// Tells whether IFD0 has a GPS pointer, without looking at whether the IFD it points to is
// readable.
bool hasGps(const std::vector<uint8_t>& block) {
    const Tiff t(block);
    const std::size_t ifd = t.ifd0();
    if (ifd == 0)
        return false;
    for (std::size_t i = 0, n = t.u16(ifd); i < n; ++i)
        if (t.u16(ifd + 2 + i * 12) == kGpsPointer)
            return true;
    return false;
}

bool hasGpsPosition(const std::vector<uint8_t>& block) {
    const Tiff t(block);
    const std::size_t ifd = t.ifd0();
    if (ifd == 0)
        return false;
    for (std::size_t i = 0, n = t.u16(ifd); i < n; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (t.u16(entry) != kGpsPointer)
            continue;
        const std::size_t gps = t.u32(entry + 8);
        // A GPS pointer that leads to no readable table gives no position, even though hasGps()
        // reports it.
        if (gps == 0 || !t.ifdFits(gps))
            return false;
        for (std::size_t k = 0, m = t.u16(gps); k < m; ++k) {
            const uint16_t tag = t.u16(gps + 2 + k * 12);
            if (tag == kGpsLatitude || tag == kGpsLongitude)
                return true;
        }
        return false;
    }
    return false;
}

// Plans on the unchanged block what to cut, clears and rewrites a copy of the same size, and
// closes the gaps last. `block` is replaced at the end, so a false result leaves it as it was.
bool removeGps(std::vector<uint8_t>& block) {
    const Tiff t(block);
    const std::size_t ifd0 = t.ifd0();
    if (ifd0 == 0)
        return false;
    TiffLayout layout;
    std::set<std::size_t> seen;
    // The header's own field for IFD0's offset is a pointer like the others: IFD0 moves if bytes
    // before it are cut.
    layout.pointers[4] = uint32_t(ifd0);
    layout.kept.push_back({0, 8});
    walkIfd(t, ifd0, false, true, layout, seen, true);
    if (layout.gpsEntry == 0)
        return true;
    // Bytes that something kept uses are never taken out, whatever the GPS IFD claims.
    const std::vector<Span> kept = joined(layout.kept);
    std::vector<Span> cut;
    for (Span s : joined(layout.removed)) {
        // Subtracts the kept spans, which are sorted and disjoint, so one forward pass is enough.
        // Removed {100,200} with {120,150} kept gives the cuts {100,120} and {150,200}.
        for (const Span& k : kept) {
            if (k.end <= s.begin || k.begin >= s.end)
                continue;
            if (k.begin > s.begin)
                cut.push_back({s.begin, k.begin});
            s.begin = std::max(s.begin, k.end);
            if (s.begin >= s.end)
                break;
        }
        if (s.begin < s.end)
            cut.push_back(s);
    }
    // IFD0's entry lies in IFD0's table, which stays.
    cut.push_back({layout.gpsEntry, layout.gpsEntry + 12});
    // Joined again because the entry was appended out of order; the shifts and the copying below
    // need sorted cuts that do not overlap.
    cut = joined(cut);
    // TIFF wants its offsets even: an odd cut leaves one byte (cleared) behind.
    std::vector<uint8_t> out = block;
    for (Span& s : cut) {
        // Clears the full span before it is shortened, so the byte left behind holds no GPS data.
        // Of a 25-byte cut, 25 bytes are cleared and 24 removed.
        std::fill(out.begin() + std::ptrdiff_t(s.begin), out.begin() + std::ptrdiff_t(s.end), 0);
        if ((s.end - s.begin) % 2)
            --s.end;
    }
    // Translates an old offset into its place after the cuts by subtracting the bytes cut before
    // it. With cuts {46,58} and {300,400}, offset 200 becomes 188 and 500 becomes 388. An offset
    // inside a cut maps to where that cut closes up.
    auto moved = [&cut](std::size_t at) {
        std::size_t shift = 0;
        for (const Span& s : cut)
            if (s.end <= at)
                shift += s.end - s.begin;
            else if (s.begin < at)
                shift += at - s.begin;
        return at - shift;
    };
    // IFD0 has one entry less.
    Tiff w(out);
    // Reads the count from the untouched block and writes the copy. This and the pointer rewrite
    // must come before the gaps are closed, while the fields are still at their old places.
    w.put16(ifd0, uint16_t(t.u16(ifd0) - 1));
    for (const auto& [field, value] : layout.pointers)
        w.put32(field, uint32_t(moved(value)));
    std::vector<uint8_t> compact;
    compact.reserve(out.size());
    std::size_t from = 0;
    // Copies what lies between the cuts; the part after the last one follows below the loop.
    for (const Span& s : cut) {
        compact.insert(compact.end(), out.begin() + std::ptrdiff_t(from),
                       out.begin() + std::ptrdiff_t(s.begin));
        from = s.end;
    }
    compact.insert(compact.end(), out.begin() + std::ptrdiff_t(from), out.end());
    block = std::move(compact);
    return true;
}

// Tries the mildest step first: cutting unused bytes off the end, then dropping the thumbnail's
// IFD. The block is changed only once a step is known to suffice, so a false result leaves it
// intact.
bool fitExif(std::vector<uint8_t>& block, std::size_t maxSize) {
    if (block.size() <= maxSize)
        return true;
    Tiff t(block);
    const std::size_t ifd0 = t.ifd0();
    if (ifd0 == 0)
        return false;
    std::set<std::size_t> seen;
    std::size_t end = 8;
    extentOf(t, ifd0, seen, end, true);
    // If a 70000-byte block uses just its first 30000 bytes and 65000 are allowed, the tail goes
    // and every offset stays valid.
    if (end <= maxSize) {
        block.resize(std::max<std::size_t>(end, 8));
        return true;
    }
    // Without IFD1 (the thumbnail), as long as nothing else lies after its start.
    const std::size_t next = ifd0 + 2 + std::size_t(t.u16(ifd0)) * 12;
    const std::size_t ifd1 = t.u32(next);
    if (ifd1 == 0 || !t.ifdFits(ifd1))
        return false;
    // The first walk has marked IFD0 as seen; without clearing, the second would stop at once and
    // mainEnd would stay 8.
    seen.clear();
    std::size_t mainEnd = 8;
    extentOf(t, ifd0, seen, mainEnd, false);
    // Becomes the lowest offset used by IFD1: its table, its values stored outside the entries, or
    // the thumbnail's data.
    std::size_t thumbStart = ifd1;
    for (std::size_t i = 0, n = t.u16(ifd1); i < n; ++i) {
        const std::size_t e = ifd1 + 2 + i * 12;
        const std::size_t bytes = typeSize(t.u16(e + 2)) * std::size_t(t.u32(e + 4));
        if (bytes > 4)
            thumbStart = std::min<std::size_t>(thumbStart, t.u32(e + 8));
        if (t.u16(e) == 0x0201)
            thumbStart = std::min<std::size_t>(thumbStart, t.u32(e + 8));
    }
    // Cutting at mainEnd drops IFD1 cleanly only if all that IFD0 and its sub-IFDs use ends at or
    // before the thumbnail part's start.
    if (mainEnd > thumbStart || mainEnd > maxSize)
        return false;
    // Ends the chain at IFD0, since the old offset would point past the shortened block.
    t.put32(next, 0);
    block.resize(mainEnd);
    return true;
}

} // namespace heifconvert
