// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_walk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace heifconvert {

namespace {

// Turns the named files and folders into one list of files to convert and a list of problems.
// collectInputs hands each argument to a single Walker, which takes a file at once and walks a
// folder, calling itself for sub-folders. Two sets of resolved paths last across all arguments:
// one holds the folders on the way down to the current one, to stop link loops, the other the
// files taken so far, to drop duplicates.
std::string realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}

class Walker {
public:
    Walker(bool recursive, CollectedInputs& out) : recursive_(recursive), out_(out) {}

    void named(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            problem(path, errno == ENOENT ? "no such file or folder" : std::strerror(errno));
            return;
        }
        if (S_ISDIR(st.st_mode))
            folder(path, "");
        else if (S_ISREG(st.st_mode))
            take(path, "", path);
        else // a FIFO would keep its conversion waiting for a writer
            problem(path, "not a regular file");
    }

private:
    void folder(const std::string& path, const std::string& subfolder) {
        const std::string real = realPathOf(path);
        if (real.empty() || !walking_.insert(real).second)
            return; // gone meanwhile, or a link back into a folder being walked
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            problem(path, std::string("cannot read the folder: ") + std::strerror(errno));
            walking_.erase(real);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        }
        ::closedir(dir);
        // The file system's order is no order at all: sorted, a run is the same every time.
        std::sort(names.begin(), names.end());
        // "in" and "in/" both give "in/a.heic". The path is not empty here, since stat fails on an
        // empty name.
        const std::string base = path.back() == '/' ? path : path + '/';
        for (const std::string& name : names) {
            const std::string child = base + name;
            struct stat st;
            if (::stat(child.c_str(), &st) != 0)
                continue; // a dangling link
            if (S_ISDIR(st.st_mode)) {
                if (recursive_)
                    folder(child, subfolder + name + '/');
            } else if (S_ISREG(st.st_mode) && isHeifFamilyName(name)) {
                // For in/x/a.heic under the named folder "in", the subfolder is "x/" and the
                // stable name "x/a.heic": where "in" lies does not enter into it.
                take(child, subfolder, subfolder + name);
            }
        }
        // Only folders still being walked stay in the set, so one reached again later by another
        // link is walked again, and take() drops the files it has seen.
        walking_.erase(real);
    }

    void take(const std::string& path, const std::string& subfolder, std::string stableName) {
        // A file named twice, or named and inside a named folder, is converted once.
        const std::string real = realPathOf(path);
        // A path that no longer resolves is its own key, so the file is still listed. The first
        // name a file comes by is the one kept.
        if (!taken_.insert(real.empty() ? path : real).second)
            return;
        out_.files.push_back({path, subfolder, std::move(stableName)});
    }

    void problem(const std::string& path, std::string reason) {
        out_.problems.push_back({path, std::move(reason)});
    }

    const bool recursive_;
    CollectedInputs& out_;
    std::set<std::string> walking_;
    std::set<std::string> taken_;
};

} // namespace

bool isHeifFamilyName(std::string_view name) {
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "a.heic/b" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "heic" || ext == "heif" || ext == "hif" || ext == "avif";
}

CollectedInputs collectInputs(const std::vector<std::string>& args, bool recursive) {
    CollectedInputs out;
    Walker walker(recursive, out);
    for (const std::string& arg : args)
        walker.named(arg);
    return out;
}

} // namespace heifconvert
