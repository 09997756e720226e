// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace heifconvert {

// Reads a list of input names byte by byte up to a chosen end byte, and picks one shard's inputs
// by hashing each one's stable name, so that separate runs agree on the split without exchanging
// anything.
std::optional<std::string> readNameList(const std::string& path, bool nulSeparated,
                                        std::vector<std::string>& names) {
    const bool standardInput = path == "-";
    std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rbe");
    if (!f)
        return std::string(std::strerror(errno));
    const int end = nulSeparated ? '\0' : '\n';
    std::string name;
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c != end) {
            name += char(c);
        } else if (!name.empty()) {
            names.push_back(std::move(name));
            name.clear();
        }
    }
    const bool failed = std::ferror(f);
    // Kept before fclose, which may set errno itself and hide why the read failed.
    const int error = errno;
    if (!name.empty())
        names.push_back(std::move(name)); // the last name without its end
    if (!standardInput)
        std::fclose(f);
    if (failed)
        return std::string(std::strerror(error));
    return std::nullopt;
}

std::uint64_t stableHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool inShard(const InputFile& input, int index, int count) {
    // With count 3, a hash that leaves remainder 2 belongs to index 3. A count of 1 or less takes
    // every input without hashing.
    return count <= 1 ||
           stableHash(input.stableName) % std::uint64_t(count) == std::uint64_t(index - 1);
}

} // namespace heifconvert
