// A walk over a file's top-level boxes, done before libheif sees the file: libheif 1.19 aborts
// the process (a failed assertion, not an error) on a box other than 'mdat' that is declared
// longer than the file. Header-only, shared by the reader and the conversion library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The type of the first top-level box, other than 'mdat', that runs past the end of the file;
// empty when every box fits, or when the file cannot be read or does not start with 'ftyp'
// (libheif then reports that itself).
// readAt(offset, buffer, count) reads exactly count bytes at offset or returns false.
template <class ReadAt> std::string heifBoxCutShortAt(ReadAt readAt, uint64_t fileSize) {
    uint64_t offset = 0;
    for (int boxes = 0; boxes < 100000 && offset + 8 <= fileSize; ++boxes) {
        unsigned char header[16];
        if (!readAt(offset, header, 8))
            return {};
        uint64_t size = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 |
                        uint64_t(header[2]) << 8 | uint64_t(header[3]);
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (offset == 0 && type != "ftyp")
            return {}; // not a HEIF file at all: libheif says so itself
        if (size == 1) {
            if (offset + 16 > fileSize)
                return type;
            if (!readAt(offset + 8, header + 8, 8))
                return {};
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | header[i];
        } else if (size == 0) {
            return {}; // the box runs to the end of the file
        }
        if (size < 8)
            return {}; // a broken size: libheif refuses it with an error of its own
        if (size > fileSize - offset)
            return type == "mdat" ? std::string() : type;
        offset += size;
    }
    return {};
}

inline std::string heifBoxCutShort(std::FILE* file, uint64_t fileSize) {
    return heifBoxCutShortAt(
        [file](uint64_t offset, unsigned char* buffer, size_t count) {
            return fseeko(file, off_t(offset), SEEK_SET) == 0 &&
                   std::fread(buffer, 1, count, file) == count;
        },
        fileSize);
}

inline std::string heifBoxCutShort(const uint8_t* data, size_t size) {
    return heifBoxCutShortAt(
        [data, size](uint64_t offset, unsigned char* buffer, size_t count) {
            if (offset > size || count > size - offset)
                return false;
            std::memcpy(buffer, data + offset, count);
            return true;
        },
        uint64_t(size));
}
