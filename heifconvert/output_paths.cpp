/*
 * Output names are worked out here as plain strings, without touching the file system: the format,
 * the numbered names of several images and the temporary names. One helper finds the extension's
 * dot, so numbering, replacing and matching split a name alike. stagedName builds a temporary name
 * and isStagedOutputOf takes it apart again, so a change to its layout must reach both.
 */
#include "output_paths.h"

#include <algorithm>
#include <cctype>

namespace heifconvert {

namespace {

// Temporary names keep this much of the output's name, so a long name still gives a valid one.
constexpr std::string::size_type kStagedNameKept = 180;
constexpr char kStagedEnding[] = ".tmp";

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

// The digits' place must hold at least one character, which also keeps stem and extension from
// overlapping: for out.png, out-12.png matches and out-.png does not.
bool isMultiImageName(const std::string& name, const std::string& outputName) {
    const auto dot = extensionDot(outputName);
    const std::string stem = outputName.substr(0, dot) + "-";
    const std::string ext = dot == std::string::npos ? std::string() : outputName.substr(dot);
    if (name.size() <= stem.size() + ext.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const auto digits = name.substr(stem.size(), name.size() - stem.size() - ext.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](unsigned char c) { return std::isdigit(c); });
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
    // A negative count must not turn into a huge size; zero or less gives an empty list.
    paths.reserve(std::size_t(std::max(count, 0)));
    for (int i = 1; i <= count; ++i)
        paths.push_back(stem + "-" + std::to_string(i) + ext);
    return paths;
}

// Without an extension the dot is npos, and substr then keeps the entire path.
std::string replaceExtension(const std::string& path, const std::string& ext) {
    return path.substr(0, extensionDot(path)) + "." + ext;
}

// For out.png and 77 this gives .out.png.77.tmp. isStagedOutputOf splits at the last dot before
// the ending, so unique must hold none.
std::string stagedName(const std::string& finalName, const std::string& unique) {
    std::string name(1, '.');
    name.append(finalName, 0, kStagedNameKept);
    name.append(1, '.').append(unique).append(kStagedEnding);
    return name;
}

bool isStagedOutputOf(const std::string& entryName, const std::string& outputName) {
    const std::string ending = kStagedEnding;
    if (entryName.size() < 1 + ending.size() || entryName[0] != '.' ||
        entryName.compare(entryName.size() - ending.size(), ending.size(), ending) != 0)
        return false;
    const std::string inner = entryName.substr(1, entryName.size() - 1 - ending.size());
    const auto uniqueDot = inner.rfind('.');
    if (uniqueDot == std::string::npos)
        return false;
    const std::string kept = inner.substr(0, uniqueDot);
    // Below the limit nothing was cut off, so the name must match exactly; at the limit it may be
    // only the start of a longer one.
    if (kept.size() < kStagedNameKept)
        return kept == outputName || isMultiImageName(kept, outputName);
    // A cut name: it names this output when it starts as the output's name or its stem-N does.
    const std::string stemDash = outputName.substr(0, extensionDot(outputName)) + "-";
    // The kept part can end inside a long stem, so just the length both have is compared.
    const auto n = std::min(kept.size(), stemDash.size());
    return outputName.compare(0, kept.size(), kept) == 0 || kept.compare(0, n, stemDash, 0, n) == 0;
}

} // namespace heifconvert
