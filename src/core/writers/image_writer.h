// SPDX-License-Identifier: GPL-3.0-or-later
// The writer interface: the facts about one output format that the program needs. Writers
// are stateless; the program holds one constant instance per writer class and uses it as the
// class itself (no writer object is ever made per file).
//
// Threads: every operation returns constants and may run on any thread.
#pragma once

#include <QString>

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Extension of output files, without the dot.
    virtual QString extension() const = 0;
    // Save dialog filter, "description (*.ext)|*.ext": only the description is translated, so
    // that no translation can change which files the dialog shows.
    QString saveFilter() const {
        return QStringLiteral("%1 (*.%2)|*.%2").arg(filesDescription(), extension());
    }
    // What the save dialog calls these files ("JPEG files").
    virtual QString filesDescription() const = 0;
    // Whether the format has an options dialog (the window side holds the dialogs).
    virtual bool hasOptions() const { return true; }
    // Text of the format box entry: short name, " - ", description.
    virtual QString displayName() const = 0;
};

// A writer class as the registry holds it.
using WriterClass = const ImageWriter*;
