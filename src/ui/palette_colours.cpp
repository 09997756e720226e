// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/palette_colours.h"

#include <cmath>

namespace {
// Chooses drawing colours by measured contrast. Each colour is reduced to a relative luminance,
// contrastRatio compares two of these, and a fixed colour is kept when its ratio reaches
// kReadable; otherwise a palette colour or the caller's fallback replaces it. Top-level property
// rows skip the test and use a fixed pair of colours.
double channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c) {
    // The weights add up to 1, so white gives 1 and black 0; alpha plays no part.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Body text wants 4.5:1 (WCAG AA).
constexpr double kReadable = 4.5;
} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    // Larger over smaller makes the argument order irrelevant, and 0.05 keeps the divisor above
    // zero: white on black gives 1.05 / 0.05 = 21.
    return (qMax(x, y) + 0.05) / (qMin(x, y) + 0.05);
}

QColor fixedOrRole(const QColor& fixed, const QPalette& palette, QPalette::ColorRole role) {
    return contrastRatio(fixed, palette.color(QPalette::Text)) >= kReadable ? fixed
                                                                            : palette.color(role);
}

QColor textColourOn(const QColor& fixed, const QColor& background, const QColor& fallback) {
    return contrastRatio(fixed, background) >= kReadable ? fixed : fallback;
}

QColor listShadeColour(const QPalette& palette) {
    return fixedOrRole(QColor(245, 245, 245), palette, QPalette::AlternateBase);
}

QColor listGridColour(const QPalette& palette) {
    const QColor fixed(224, 224, 224);
    if (contrastRatio(fixed, palette.color(QPalette::Text)) >= kReadable)
        return fixed;
    // A line a little apart from the base, on the text's side.
    const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
    // The weights add up to 1, so each channel stays in range: base 0.1 with text 0.9 gives 0.08 +
    // 0.18 = 0.26.
    return QColor::fromRgbF(base.redF() * 0.8f + text.redF() * 0.2f,
                            base.greenF() * 0.8f + text.greenF() * 0.2f,
                            base.blueF() * 0.8f + text.blueF() * 0.2f);
}

QColor propertyRowColour(const QPalette& palette, bool topLevel, int siblingIndex) {
    if (topLevel)
        return QColor(65, 108, 153);
    return siblingIndex % 2 == 0
               ? fixedOrRole(QColor(Qt::white), palette, QPalette::Base)
               : fixedOrRole(QColor(250, 250, 225), palette, QPalette::AlternateBase);
}

// Pass the same topLevel as to propertyRowColour, since the white text here is meant for its blue
// row.
QColor propertyTextColour(const QPalette& palette, bool topLevel) {
    if (topLevel)
        return QColor(Qt::white);
    // Black where the classic light rows are kept, the palette's text on its own rows.
    return contrastRatio(QColor(Qt::white), palette.color(QPalette::Text)) >= kReadable
               ? QColor(Qt::black)
               : palette.color(QPalette::Text);
}
