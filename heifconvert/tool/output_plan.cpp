// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_plan.h"

#include "writing/output_paths.h"

#include <cstdlib>
#include <output_rules.h>

namespace heifconvert {

namespace {

// One output named two ways ("a/x.jpg", "./a/x.jpg") is one output.
std::string outputKey(const std::string& path) {
    // Only the folder is resolved: the output itself need not exist yet, and realpath fails on a
    // missing file. When the folder does not resolve either, the path as written is the key.
    const std::string folder = folderOf(path);
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real)
        return path;
    std::string key = std::string(real) + '/' + nameOf(path);
    std::free(real);
    return key;
}

} // namespace

OutputPlanner::OutputPlanner(std::string folder, std::string ext, ExistingOutput rule,
                             bool keepStructure)
    : folder_(std::move(folder)), ext_(std::move(ext)), rule_(rule), keepStructure_(keepStructure) {
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

// Gives the input that holds this output, or an empty string when none in the run does.
std::string OutputPlanner::planned(const std::string& path) const {
    const auto it = planned_.find(outputKey(path));
    return it == planned_.end() ? std::string() : it->second;
}

PlannedOutput OutputPlanner::plan(const InputFile& input) {
    // With folder "out/", the input in/x/a.heic gives out/x/a.heic when the structure is kept and
    // out/a.heic when not; the extension is replaced after that.
    const std::string source =
        folder_.empty()
            ? input.path
            : folder_ + (keepStructure_ ? input.subfolder : std::string()) + nameOf(input.path);
    PlannedOutput out;
    out.path = replaceExtension(source, ext_);
    const std::string earlier = planned(out.path);
    const TakenOutput action = actionForTaken(rule_);
    if (action == TakenOutput::rename) {
        // The disk alone is not enough: an output planned earlier in the run may not be written
        // yet.
        if (!earlier.empty() || outputExists(out.path))
            out.path = renamedOutput(out.path, [this](const std::string& p) {
                return !planned(p).empty() || outputExists(p);
            });
    } else if (!earlier.empty()) {
        out.action = PlannedOutput::Action::clash;
        out.clashWith = earlier;
        return out;
    } else if (action == TakenOutput::skip && outputExists(out.path)) {
        out.action = PlannedOutput::Action::skip;
        return out;
    }
    planned_.emplace(outputKey(out.path), input.path);
    return out;
}

// Only for a path that plan() returned as convert: a clash carries the earlier input's path, and
// releasing it would drop that input's claim.
void OutputPlanner::release(const std::string& output) {
    planned_.erase(outputKey(output));
}

} // namespace heifconvert
