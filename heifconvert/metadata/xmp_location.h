// SPDX-License-Identifier: GPL-3.0-or-later
// Where a photo was taken, as XMP says it: the EXIF GPS properties, the city, state and
// country, and the IPTC locations (shown and created). Found by their namespaces, whatever
// prefixes the packet binds them to.
#pragma once

#include <cstdint>
#include <vector>

namespace heifconvert {

// Whether the packet holds any of those properties (one that cannot be read as XML: whether
// their names appear in it at all).
bool xmpHasLocation(const std::vector<uint8_t>& xmp);

// The packet without them (each property as an attribute or an element with everything in it,
// and the white space before it); every other byte as it was. A packet that cannot be read as
// XML is dropped whole (empty) when their names appear in it, since what it says cannot be told
// apart, and kept as it is when they do not.
std::vector<uint8_t> xmpWithoutLocation(const std::vector<uint8_t>& xmp);

} // namespace heifconvert
