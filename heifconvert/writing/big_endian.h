// SPDX-License-Identifier: GPL-3.0-or-later
// Appending big-endian integers to a byte buffer, as the PNG chunks, the MPF index and the
// ISO 21496-1 record lay them out.
//
// Threads: pure functions over the caller's buffer.
#pragma once

#include <cstdint>
#include <vector>

namespace heifconvert {

inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

} // namespace heifconvert
