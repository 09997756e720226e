// SPDX-License-Identifier: GPL-3.0-or-later
// Colours of our own drawing that follow the desktop's palette: the program's classic colours
// (light grey row shading, cream and white property rows, the grid) where they read well with
// the palette's text, the palette's own roles where they would not (a dark theme would show
// its light text on them).
//
// Threads: pure functions; any thread.
#pragma once

#include <QColor>
#include <QPalette>

// WCAG contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// `fixed` when the palette's text reads well on it, else the palette's `role`.
QColor fixedOrRole(const QColor& fixed, const QPalette& palette, QPalette::ColorRole role);

// Text in `fixed` where it reads on `background`, else in `fallback` (the about page's navy name
// and blue links on a dark window).
QColor textColourOn(const QColor& fixed, const QColor& background, const QColor& fallback);

// The conversion list's shaded rows (the 1st, 3rd, ...) and its grid lines.
QColor listShadeColour(const QPalette& palette);
QColor listGridColour(const QPalette& palette);

// A property row of the properties window: group rows keep their blue with white text on every
// palette; other rows alternate between two shades that suit the palette's text.
QColor propertyRowColour(const QPalette& palette, bool topLevel, int siblingIndex);
QColor propertyTextColour(const QPalette& palette, bool topLevel);
