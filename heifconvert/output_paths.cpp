#include "output_paths.h"

#include <algorithm>
#include <cctype>

namespace heifconvert {

namespace {

// Position of the extension's dot in the file-name part, or npos.
std::string::size_type extensionDot(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    if (dot ==
        (slash == std::string::npos ? 0 : slash + 1)) // ".png" alone is a name, not an extension
        return std::string::npos;
    return dot;
}

} // namespace

OutputFormat formatOfPath(const std::string& path) {
    const auto dot = extensionDot(path);
    if (dot == std::string::npos)
        return OutputFormat::unknown;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "jpg" || ext == "jpeg")
        return OutputFormat::jpeg;
    if (ext == "png")
        return OutputFormat::png;
    return OutputFormat::unknown;
}

std::vector<std::string> outputPaths(const std::string& path, int count) {
    if (count == 1)
        return {path};
    const auto dot = extensionDot(path);
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    std::vector<std::string> paths;
    paths.reserve(std::size_t(std::max(count, 0)));
    for (int i = 1; i <= count; ++i)
        paths.push_back(stem + "-" + std::to_string(i) + ext);
    return paths;
}

} // namespace heifconvert
