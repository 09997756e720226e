// SPDX-License-Identifier: GPL-3.0-or-later
#include "writing/output_formats.h"

#include <algorithm>
#include <cctype>

namespace heifconvert {

namespace {

// The table's extensions (its empty places have no format).
constexpr auto kExtensionColumn = outputExtensions();

} // namespace

OutputFormat formatOfPath(const std::string& path) {
    std::string ext = extensionOf(path);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const OutputExtension& known : kExtensionColumn)
        if (known.extension == ext)
            return known.format;
    return OutputFormat::unknown;
}

} // namespace heifconvert
