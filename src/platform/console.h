// SPDX-License-Identifier: GPL-3.0-or-later
// The program's standard streams, for a script or a person reading them when the program runs
// by itself, and what tells whether anyone can answer a question.
//
// Threads: any thread; each line is written whole.
#pragma once

#include <QString>

// Writes text as one line (its line breaks become spaces) to standard error or output.
void writeErrorLine(const QString& text);
void writeOutputLine(const QString& text);

// True when standard input is a terminal, so a person may be there to answer.
bool standardInputIsTerminal();
// True when the environment names a display to show windows on (DISPLAY or WAYLAND_DISPLAY).
bool environmentNamesDisplay();
