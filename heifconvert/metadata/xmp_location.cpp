// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/xmp_location.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace heifconvert {

namespace {

// One property that says where a photo was taken, keyed by namespace URI and local name, since the
// prefix is the packet's own choice.
struct LocationProperty {
    std::string_view uri;
    std::string_view name;
    bool prefix = false; // every name that starts with `name`
};

// With the flag set, GPS covers exif:GPSLatitude and whatever else starts the same; the other
// names must match whole, so CountryCode needs its own entry beside Country. A new name must also
// contain one of the words in mayNameLocation, or an unreadable packet that holds it would be
// kept.
constexpr LocationProperty kLocation[] = {
    {"http://ns.adobe.com/exif/1.0/", "GPS", true},
    {"http://cipa.jp/exif/1.0/", "GPS", true},
    {"http://ns.adobe.com/photoshop/1.0/", "City"},
    {"http://ns.adobe.com/photoshop/1.0/", "State"},
    {"http://ns.adobe.com/photoshop/1.0/", "Country"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Location"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CountryCode"},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "LocationCreated"},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "LocationShown"},
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar(char c) {
    return !isSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

// One tag of the packet: a start tag (with its attributes), an end tag, or one that closes
// itself.
struct Tag {
    std::size_t begin = 0, end = 0; // '<' .. after '>'
    std::string name;
    bool closing = false, empty = false;
    struct Attribute {
        std::size_t begin = 0, end = 0; // the name .. after the closing quote
        std::string name, value;
    };
    std::vector<Attribute> attributes;
};

// The packet's tags in order, or nothing when it is not well-formed enough to read.
std::optional<std::vector<Tag>> tagsOf(std::string_view x) {
    std::vector<Tag> tags;
    std::size_t i = 0;
    while ((i = x.find('<', i)) != std::string_view::npos) {
        auto skipTo = [&](std::string_view end) {
            const std::size_t e = x.find(end, i);
            if (e == std::string_view::npos)
                return false;
            i = e + end.size();
            return true;
        };
        // Comments and CDATA come before the general <! case, since their content may hold a >
        // that would end the skip too early, and tags inside them must not be counted.
        if (x.substr(i, 4) == "<!--") {
            if (!skipTo("-->"))
                return std::nullopt;
            continue;
        }
        if (x.substr(i, 9) == "<![CDATA[") {
            if (!skipTo("]]>"))
                return std::nullopt;
            continue;
        }
        if (x.substr(i, 2) == "<?" || x.substr(i, 2) == "<!") {
            if (!skipTo(">"))
                return std::nullopt;
            continue;
        }
        Tag tag;
        tag.begin = i++;
        if (i < x.size() && x[i] == '/') {
            tag.closing = true;
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < x.size() && isNameChar(x[i]))
            ++i;
        tag.name = std::string(x.substr(nameStart, i - nameStart));
        if (tag.name.empty())
            return std::nullopt;
        for (;;) {
            while (i < x.size() && isSpace(x[i]))
                ++i;
            if (i >= x.size())
                return std::nullopt;
            if (x[i] == '>') {
                ++i;
                break;
            }
            if (x[i] == '/' && i + 1 < x.size() && x[i + 1] == '>') {
                tag.empty = true;
                i += 2;
                break;
            }
            Tag::Attribute a;
            a.begin = i;
            while (i < x.size() && isNameChar(x[i]))
                ++i;
            a.name = std::string(x.substr(a.begin, i - a.begin));
            while (i < x.size() && isSpace(x[i]))
                ++i;
            // An attribute without a value, or a slash not followed by >, makes the whole packet
            // unreadable instead of guessing where the tag ends.
            if (a.name.empty() || i >= x.size() || x[i] != '=')
                return std::nullopt;
            ++i;
            while (i < x.size() && isSpace(x[i]))
                ++i;
            if (i >= x.size() || (x[i] != '"' && x[i] != '\''))
                return std::nullopt;
            // The value ends at the same kind of quote that opened it, so a > or the other quote
            // inside it does not end the tag.
            const std::size_t close = x.find(x[i], i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            a.value = std::string(x.substr(i + 1, close - i - 1));
            i = close + 1;
            a.end = i;
            tag.attributes.push_back(std::move(a));
        }
        tag.end = i;
        tags.push_back(std::move(tag));
    }
    return tags;
}

// Whether `qualified` (prefix:name) is a location property under the packet's prefixes.
bool isLocation(const std::string& qualified,
                const std::multimap<std::string, std::string>& prefixesOfUri) {
    const std::size_t colon = qualified.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string_view prefix = std::string_view(qualified).substr(0, colon);
    const std::string_view name = std::string_view(qualified).substr(colon + 1);
    for (const LocationProperty& p : kLocation) {
        if (!(p.prefix ? name.substr(0, p.name.size()) == p.name : name == p.name))
            continue;
        // One URI may be bound to several prefixes, and any of them may match. Bindings hold for
        // the entire packet, wherever they were declared.
        const auto [from, to] = prefixesOfUri.equal_range(std::string(p.uri));
        for (auto it = from; it != to; ++it)
            if (it->second == prefix)
                return true;
    }
    return false;
}

struct Cut {
    std::size_t begin, end;
};

// The places to take out, or nothing when the packet cannot be read.
std::optional<std::vector<Cut>> locationCuts(std::string_view x) {
    const std::optional<std::vector<Tag>> tags = tagsOf(x);
    if (!tags)
        return std::nullopt;
    // The declarations are gathered before any name is tested, because an attribute may stand
    // ahead of the xmlns that binds its prefix in the same tag.
    std::multimap<std::string, std::string> prefixesOfUri;
    for (const Tag& t : *tags)
        for (const Tag::Attribute& a : t.attributes)
            if (a.name.rfind("xmlns:", 0) == 0)
                prefixesOfUri.emplace(a.value, a.name.substr(6));
    // White space before a cut goes with it, so that no empty line is left behind.
    auto withSpaceBefore = [&x](std::size_t begin) {
        while (begin > 0 && isSpace(x[begin - 1]))
            --begin;
        return begin;
    };
    // Cuts come out in ascending order and never overlap: tags are visited in packet order, cut
    // elements are jumped over, and the white space walk stops at the quote or bracket that ends
    // the previous cut. xmpWithoutLocation relies on this.
    std::vector<Cut> cuts;
    for (std::size_t k = 0; k < tags->size(); ++k) {
        const Tag& t = (*tags)[k];
        if (t.closing)
            continue;
        if (isLocation(t.name, prefixesOfUri)) {
            std::size_t end = t.end;
            if (!t.empty) {
                // Counts only tags of the same name, so an inner element of that name does not end
                // the cut early: for open, open, close, close the depth runs 1, 2, 1, 0, and j
                // stops one past the last.
                int depth = 1;
                std::size_t j = k + 1;
                for (; j < tags->size() && depth > 0; ++j) {
                    const Tag& u = (*tags)[j];
                    if (u.name == t.name && !u.empty)
                        depth += u.closing ? -1 : 1;
                }
                // Without its end tag the element's extent is unknown, so the packet counts as
                // unreadable; the element's own name then makes mayNameLocation true.
                if (depth != 0)
                    return std::nullopt;
                end = (*tags)[j - 1].end;
                k = j - 1;
            }
            cuts.push_back({withSpaceBefore(t.begin), end});
            continue;
        }
        for (const Tag::Attribute& a : t.attributes)
            if (isLocation(a.name, prefixesOfUri))
                cuts.push_back({withSpaceBefore(a.begin), a.end});
    }
    return cuts;
}

// The view borrows the vector's bytes, and trimming happens only at the end, so an offset in the
// view is the same offset in the vector.
std::string_view textOf(const std::vector<uint8_t>& xmp) {
    // The packet may end in a NUL, which is no part of its XML.
    std::size_t n = xmp.size();
    while (n > 0 && xmp[n - 1] == 0)
        --n;
    return {reinterpret_cast<const char*>(xmp.data()), n};
}

// Whether a packet that cannot be read names a location anywhere at all.
bool mayNameLocation(std::string_view x) {
    for (std::string_view word : {"GPS", "City", "State", "Country", "Location"})
        if (x.find(word) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

bool xmpHasLocation(const std::vector<uint8_t>& xmp) {
    const std::string_view x = textOf(xmp);
    const std::optional<std::vector<Cut>> cuts = locationCuts(x);
    // An unreadable packet falls back to a plain word search, which may say yes for a caption that
    // mentions a City but errs towards reporting.
    return cuts ? !cuts->empty() : mayNameLocation(x);
}

std::vector<uint8_t> xmpWithoutLocation(const std::vector<uint8_t>& xmp) {
    const std::string_view x = textOf(xmp);
    const std::optional<std::vector<Cut>> cuts = locationCuts(x);
    if (!cuts)
        return mayNameLocation(x) ? std::vector<uint8_t>() : xmp;
    std::vector<uint8_t> out;
    out.reserve(xmp.size());
    std::size_t from = 0;
    for (const Cut& c : *cuts) {
        out.insert(out.end(), xmp.begin() + std::ptrdiff_t(from),
                   xmp.begin() + std::ptrdiff_t(c.begin));
        from = c.end;
    }
    // The tail runs to the end of the vector, not of the view, so trailing NULs are kept; with no
    // cuts this copies the whole packet.
    out.insert(out.end(), xmp.begin() + std::ptrdiff_t(from), xmp.end());
    return out;
}

} // namespace heifconvert
