// The writer interface: the facts about one output format that the program needs. Writers
// are stateless; the program holds one constant instance per writer class and uses it as the
// class itself (no writer object is ever made per file).
//
// Threads: every operation returns constants and may run on any thread, except ShowOptions
// (UI thread).
#pragma once

#include <QString>

class QWidget;

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Extension of output files, without the dot.
    virtual QString extension() const = 0;
    // Save dialog filter, "description|mask".
    virtual QString saveFilter() const = 0;
    // Whether the format has an options dialog.
    virtual bool hasOptions() const { return true; }
    // Text of the format box entry: short name, " - ", description.
    virtual QString displayName() const = 0;
    // Shows the options dialog modally and returns its result; writers without one return 0.
    virtual int showOptions(QWidget* /*owner*/) const { return 0; }
};

// A writer class as the registry holds it.
using WriterClass = const ImageWriter*;
