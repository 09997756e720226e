#include "output_plan.h"

#include "writing/output_paths.h"

#include <cstdlib>
#include <sys/stat.h>

namespace heifconvert {

namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// One output named two ways ("a/x.jpg", "./a/x.jpg") is one output.
std::string outputKey(const std::string& path) {
    const std::string folder = folderOf(path);
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real)
        return path;
    std::string key = std::string(real) + '/' + nameOf(path);
    std::free(real);
    return key;
}

} // namespace

bool outputExists(const std::string& path) {
    return isFile(path) || isFile(outputPaths(path, 2).front());
}

std::string renamedOutput(const std::string& path,
                          const std::function<bool(const std::string&)>& taken) {
    const auto dot = path.rfind('.');
    const std::string stem = path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    for (int i = 1;; ++i) {
        std::string candidate = stem + '_' + std::to_string(i) + ext;
        if (!taken(candidate))
            return candidate;
    }
}

OutputPlanner::OutputPlanner(std::string folder, std::string ext, ExistingOutput rule,
                             bool keepStructure)
    : folder_(std::move(folder)), ext_(std::move(ext)), rule_(rule), keepStructure_(keepStructure) {
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

std::string OutputPlanner::planned(const std::string& path) const {
    const auto it = planned_.find(outputKey(path));
    return it == planned_.end() ? std::string() : it->second;
}

PlannedOutput OutputPlanner::plan(const InputFile& input) {
    const std::string source =
        folder_.empty()
            ? input.path
            : folder_ + (keepStructure_ ? input.subfolder : std::string()) + nameOf(input.path);
    PlannedOutput out;
    out.path = replaceExtension(source, ext_);
    const std::string earlier = planned(out.path);
    if (rule_ == ExistingOutput::rename) {
        if (!earlier.empty() || outputExists(out.path))
            out.path = renamedOutput(out.path, [this](const std::string& p) {
                return !planned(p).empty() || outputExists(p);
            });
    } else if (!earlier.empty()) {
        out.action = PlannedOutput::Action::clash;
        out.clashWith = earlier;
        return out;
    } else if (rule_ == ExistingOutput::skip && outputExists(out.path)) {
        out.action = PlannedOutput::Action::skip;
        return out;
    }
    planned_.emplace(outputKey(out.path), input.path);
    return out;
}

} // namespace heifconvert
