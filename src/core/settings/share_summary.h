// SPDX-License-Identifier: GPL-3.0-or-later
// The words the main window shows for the choices of photos to share (core decides the text,
// the window shows it).
//
// Threads: a pure function.
#pragma once

#include <QString>

struct Settings;

// The short line of the choices that differ from the defaults, in the order size, metadata,
// colours, joined by a middle dot ("Longest side 2048 px · location removed · sRGB"); empty
// when every choice is its default.
QString shareSummary(const Settings& settings);
