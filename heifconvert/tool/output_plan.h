// SPDX-License-Identifier: GPL-3.0-or-later
// Where each output of a lumaport-convert batch goes, and what happens when it is there
// already: the program's rules (output_rules.h), applied to a whole run known in advance.
#pragma once

#include "input_walk.h"

#include <existing_output.h>
#include <map>
#include <string>

namespace heifconvert {

struct PlannedOutput {
    enum class Action { convert, skip, clash };
    Action action = Action::convert;
    std::string path;      // the output (convert), the one that is there (skip, clash)
    std::string clashWith; // clash: the input of this run that writes `path`
};

class OutputPlanner {
public:
    // folder: -o DIR, empty for beside each input; ext: "jpg" or "png".
    OutputPlanner(std::string folder, std::string ext, ExistingOutput rule, bool keepStructure);

    // Call once per input, in the run's order. Two inputs of a run never get one output: the
    // later one is renamed under --rename and otherwise clashes (neither overwriting nor
    // skipping would be what the user asked for).
    PlannedOutput plan(const InputFile& input);
    // Forgets a planned output once it is written or failed: a watch that runs for months keeps
    // no list of all it converted, and the output on disk answers for it from then on.
    void release(const std::string& output);

private:
    std::string planned(const std::string& path) const;

    std::string folder_;
    std::string ext_;
    ExistingOutput rule_;
    bool keepStructure_;
    std::map<std::string, std::string> planned_; // output, as the system names it -> input
};

} // namespace heifconvert
