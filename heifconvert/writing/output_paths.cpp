// SPDX-License-Identifier: GPL-3.0-or-later
#include "writing/output_paths.h"

#include <algorithm>
#include <dirent.h>
#include <unistd.h>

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

} // namespace

std::string extensionOf(const std::string& path) {
    const auto dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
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

std::string replaceExtension(const std::string& path, const std::string& ext) {
    return path.substr(0, extensionDot(path)) + "." + ext;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    return path.substr(folderOf(path).size());
}

std::string stagedName(const std::string& finalName, unsigned long pid, const std::string& unique) {
    // Cut short enough that a long output name still gives a valid file name.
    std::string name(1, '.');
    name.append(finalName, 0, kStagedNameKept).append(1, '.').append(std::to_string(pid));
    return name.append(1, '-').append(unique).append(kStagedEnding);
}

bool isStagedOutputName(const std::string& name, const std::string& outputPath, unsigned long pid) {
    // Take the unique part back out of the name and make the name again from each output.
    const std::string ending = kStagedEnding;
    if (name.size() <= ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        return false;
    const auto dash = name.rfind('-', name.size() - ending.size() - 1);
    if (dash == std::string::npos)
        return false;
    const std::string unique = name.substr(dash + 1, name.size() - ending.size() - dash - 1);
    if (stagedName(nameOf(outputPath), pid, unique) == name)
        return true;
    // stem-N.ext: the two first names tell the text around N.
    const std::vector<std::string> two = outputPaths(outputPath, 2);
    const std::string first = nameOf(two[0]), second = nameOf(two[1]);
    const auto at =
        std::size_t(std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first -
                    first.begin());
    const std::string before = first.substr(0, at), after = first.substr(at + 1);
    // N as the name has it (none when the name was cut short before it: any N gives that name).
    std::size_t digits = 1 + before.size();
    unsigned long n = 0;
    while (digits < name.size() && n < 100000000ul && name[digits] >= '0' && name[digits] <= '9')
        n = n * 10 + unsigned(name[digits++] - '0');
    return stagedName(before + std::to_string(n > 0 ? n : 1) + after, pid, unique) == name;
}

int removeStagedOutputs(const std::string& outputPath, unsigned long pid) {
    const std::string folder = folderOf(outputPath);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return -1;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (isStagedOutputName(name, outputPath, pid) && ::unlink((folder + name).c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace heifconvert
