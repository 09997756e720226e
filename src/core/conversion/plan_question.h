// SPDX-License-Identifier: GPL-3.0-or-later
// A question that planning an output needs the user to answer, and the answer that goes back to
// the planner. The planner returns the question as a value; the window asks it.
#pragma once

#include <QString>

// What the user chose for an output that is there already.
enum class OverwriteChoice {
    none,      // not asked yet in this run
    overwrite, // "Yes"
    skip,      // "No"
    newName,   // "Enter new name"
};

struct PlanQuestion {
    enum class Kind {
        overwrite, // the output is there: overwrite it, skip the file, or enter a new name?
        saveAs,    // the new name, picked in a save dialog
    };
    Kind kind = Kind::overwrite;
    // saveAs: where the dialog starts, its filter ("Description|*.ext") and default suffix.
    QString folder;
    QString filter;
    QString extension;
    // overwrite: the output that is there already and the photo it would be made from, so that
    // the user knows which file is meant while several workers run.
    QString outputPath;
    QString sourcePath;
};

struct PlanAnswer {
    // overwrite: the choice made; none when the question closed without one.
    OverwriteChoice choice = OverwriteChoice::none;
    // overwrite: the question's "Apply action to the all files" box.
    bool applyToAll = false;
    // saveAs: the picked path; empty when the dialog was cancelled.
    QString path;
};
