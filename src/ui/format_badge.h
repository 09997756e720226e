// SPDX-License-Identifier: GPL-3.0-or-later
// The format badge: a pill with a short bold name, drawn anti-aliased, and the layout of one
// entry of the output format box (badge on the left, description beside it).
//
// Threads: the layout functions are pure and run anywhere; drawing runs on the UI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;
class QFont;

// Integer a*b/c rounded to the nearest, halves away from zero; 0 when c is 0.
int mulDiv(int a, int b, int c);

// "JPG - JPEG Encoder" -> badge "JPG", description "JPEG Encoder". Without "-" the badge is
// empty and the description is the whole text (not trimmed).
struct FormatEntryText {
    QString badge;
    QString description;
};
FormatEntryText splitFormatEntry(const QString& text);

// Where an entry's parts go: `slotWidth` is twice the width of "FLAC" in the box's font.
struct FormatEntryGeometry {
    QRect descriptionRect;
    QRect badgeRect;
};
FormatEntryGeometry formatEntryGeometry(const QRect& entry, int slotWidth);

// Diameter of the corner arcs for a badge of this height (100 percent: half circles).
int badgeCornerDiameter(int cornerPercent, int height);
// Font size in points for a badge of this height on a screen of `dpi`.
int badgeFontPoints(int textPercent, int height, int dpi);
// The family to draw with: the one asked for when installed, else "Arial".
QString badgeFontFamily(const QString& wanted);

// The badge as an ARGB32 image of `size` logical pixels (times `ratio` device pixels).
QImage renderBadge(const QSize& size, const QString& text, const QColor& fill, int cornerPercent,
                   int textPercent, const QColor& textColor, const QString& fontName, int dpi,
                   qreal ratio = 1.0);
void drawBadge(QPainter* painter, const QRect& rect, const QString& text, const QColor& fill,
               int cornerPercent, int textPercent, const QColor& textColor, const QString& fontName,
               int dpi);

// Draws one entry of the format box: background, description and badge.
void drawFormatEntry(QPainter* painter, const QRect& rect, const QString& text, bool selected,
                     const QPalette& palette, const QFont& font, int dpi);
