// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_rules.h"

#include "writing/output_paths.h"
#include <heifconvert/heifconvert.h>

#include <filesystem>
#include <system_error>

namespace heifconvert {

namespace {

// Settles what becomes of an output whose name is already in use. outputExists looks for such a
// file, actionForTaken and placeFlags turn the user's choice into an action or into library flags,
// and renamedOutput counts up to a free name. renameStart takes such a number off again, so that
// counting can restart from the input's own stem.
std::filesystem::path fileSystemPath(const std::string& path) {
#if defined(_WIN32)
    // The char8_t string makes the path read the bytes as UTF-8; a plain string would be read in
    // the system's narrow encoding.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::path(path);
#endif
}

// Anything there but a folder, links followed.
bool isFile(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(fileSystemPath(path), error);
    // A status that cannot be read, or a link whose target is gone, counts as no file.
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace

std::optional<std::string> makeOutputFolder(const std::string& path) {
    std::error_code error;
    const std::filesystem::path folder = fileSystemPath(path);
    std::filesystem::create_directories(folder, error);
    // A folder made by another run in between is no failure; anything else there is.
    if (std::filesystem::is_directory(folder))
        return std::nullopt;
    if (error)
        return error.message();
    return std::string("not a folder");
}

bool outputExists(const std::string& path) {
    // For "a.jpg" this also finds "a-1.jpg", the first name used when a file holds several images.
    return isFile(path) || isFile(outputPaths(path, 2).front());
}

std::string renamedOutput(const std::string& path,
                          const std::function<bool(const std::string&)>& taken) {
    const auto dot = path.rfind('.');
    const std::string stem = path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    // There is no upper limit: the loop ends only once `taken` returns false.
    for (int i = 1;; ++i) {
        std::string candidate = stem + '_' + std::to_string(i) + ext;
        if (!taken(candidate))
            return candidate;
    }
}

std::string renameStart(const std::string& output, const std::string& input) {
    const auto stemOf = [](const std::string& name) { return name.substr(0, name.rfind('.')); };
    const std::string name = nameOf(output);
    const std::string stem = stemOf(name);
    const std::string inputStem = stemOf(nameOf(input));
    // The two extra characters are the '_' and at least one digit, so `number` below is never
    // empty. With input "IMG.heic", "out/IMG_3.jpg" becomes "out/IMG.jpg".
    if (stem == inputStem || stem.size() < inputStem.size() + 2 ||
        stem.compare(0, inputStem.size(), inputStem) != 0 || stem[inputStem.size()] != '_')
        return output;
    const std::string number = stem.substr(inputStem.size() + 1);
    if (number.find_first_not_of("0123456789") != std::string::npos)
        return output;
    return folderOf(output) + inputStem + name.substr(stem.size());
}

TakenOutput actionForTaken(ExistingOutput choice) {
    switch (choice) {
    case ExistingOutput::skip:
        return TakenOutput::skip;
    case ExistingOutput::ask:
        return TakenOutput::ask;
    case ExistingOutput::rename:
        return TakenOutput::rename;
    case ExistingOutput::overwrite:
        break;
    }
    return TakenOutput::write;
}

int placeFlags(ExistingOutput choice) {
    switch (actionForTaken(choice)) {
    case TakenOutput::skip:
        return HEIFCONVERT_KEEP_EXISTING;
    case TakenOutput::rename:
        return HEIFCONVERT_RENAME_IF_TAKEN;
    case TakenOutput::write:
    // Asking gives the same 0 as writing, so the flags alone cannot tell them apart.
    case TakenOutput::ask:
        break;
    }
    return 0;
}

} // namespace heifconvert
