// SPDX-License-Identifier: GPL-3.0-or-later
// A walk over a file's top-level boxes, done before libheif sees the file: libheif 1.19 aborts
// the process (a failed assertion, not an error) on some boxes whose declared size does not fit
// the file. Header-only, shared by the reader and the conversion library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// What is wrong with a file's top-level boxes in a way that makes libheif 1.19 abort.
struct HeifBoxFault {
    enum Kind { None, PastEnd, ShorterThanHeader };
    Kind kind = None;
    std::string type; // the box's four characters, as found
    explicit operator bool() const { return kind != None; }
    // The type for a message: bytes that are not printable ASCII become '?'.
    std::string printableType() const {
        std::string text = type;
        for (char& c : text)
            c = (c >= 0x20 && c < 0x7f) ? c : '?';
        return text;
    }
};

// The first top-level box that libheif would abort on: one other than 'mdat' declared longer
// than the file; an 'mdat' declared longer than the file before the 'meta' box (libheif has to
// step over it to find the metadata; after 'meta' it is a file cut short, which libheif reports
// itself); a box whose size is smaller than its own header, before 'meta'. No fault when every
// box fits, when the file cannot be read or when it does not start with 'ftyp' (libheif then
// reports that itself).
// readAt(offset, buffer, count) reads exactly count bytes at offset or returns false.
template <class ReadAt> HeifBoxFault heifBoxFaultAt(ReadAt readAt, uint64_t fileSize) {
    uint64_t offset = 0;
    bool metaSeen = false;
    for (int boxes = 0; boxes < 100000 && offset + 8 <= fileSize; ++boxes) {
        unsigned char header[16];
        if (!readAt(offset, header, 8))
            return {};
        uint64_t size = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 |
                        uint64_t(header[2]) << 8 | uint64_t(header[3]);
        std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (offset == 0 && type != "ftyp")
            return {}; // not a HEIF file at all: libheif says so itself
        uint64_t headerSize = 8;
        if (size == 1) {
            if (offset + 16 > fileSize)
                return {HeifBoxFault::PastEnd, std::move(type)};
            if (!readAt(offset + 8, header + 8, 8))
                return {};
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | header[i];
            headerSize = 16;
        } else if (size == 0) {
            return {}; // the box runs to the end of the file
        }
        if (size < headerSize)
            return metaSeen ? HeifBoxFault{}
                            : HeifBoxFault{HeifBoxFault::ShorterThanHeader, std::move(type)};
        if (size > fileSize - offset)
            return type == "mdat" && metaSeen
                       ? HeifBoxFault{}
                       : HeifBoxFault{HeifBoxFault::PastEnd, std::move(type)};
        metaSeen = metaSeen || type == "meta";
        offset += size;
    }
    return {};
}

inline HeifBoxFault heifBoxFault(std::FILE* file, uint64_t fileSize) {
    return heifBoxFaultAt(
        [file](uint64_t offset, unsigned char* buffer, size_t count) {
            return fseeko(file, off_t(offset), SEEK_SET) == 0 &&
                   std::fread(buffer, 1, count, file) == count;
        },
        fileSize);
}
