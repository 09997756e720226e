// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/format_badge.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

// Draws a format entry as a pill-shaped badge followed by a description. drawFormatEntry splits
// the text, lays out the two parts and has drawBadge paint the pill, which renderBadge first
// builds as an image at the device's pixel ratio. Sizes are derived from percentages of the badge
// height, with mulDiv rounding halves away from zero and giving 0 for a zero divisor.
int mulDiv(int a, int b, int c) {
    if (c == 0)
        return 0;
    const double v = double(a) * double(b) / double(c);
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Splits at the first hyphen only, so "A - b - c" gives the badge "A" and the description "b - c".
// Without a hyphen the whole text is the description and the badge is empty.
FormatEntryText splitFormatEntry(const QString& text) {
    const qsizetype p = text.indexOf(u'-');
    if (p < 0)
        return {QString(), text};
    return {text.left(p).trimmed(), text.mid(p + 1).trimmed()};
}

// For an entry at x = 0 and a slot of 60, the badge covers x = 1 to 55 and the description starts
// at 60, which leaves a gap of 4 pixels.
FormatEntryGeometry formatEntryGeometry(const QRect& entry, int slotWidth) {
    FormatEntryGeometry g;
    g.descriptionRect = entry.adjusted(slotWidth, 1, 0, 0);
    g.badgeRect = QRect(entry.left() + 1, entry.top(), slotWidth - 5, entry.height());
    return g;
}

// Measured against height - 1, the path's height in renderBadge: 100 percent of a 20-pixel badge
// gives 19, so the ends are full half circles.
int badgeCornerDiameter(int cornerPercent, int height) {
    return int(std::lround(double(cornerPercent) * double(height - 1) / 100.0));
}

// The percentage is cut to whole pixels, then converted to points. 45 percent of 20 is 9, which
// gives 9 points at 96 dpi and 5 (4.5 rounded) at 192.
int badgeFontPoints(int textPercent, int height, int dpi) {
    return mulDiv((textPercent * height) / 100, 96, dpi);
}

QString badgeFontFamily(const QString& wanted) {
    return QFontDatabase::hasFamily(wanted) ? wanted : QStringLiteral("Arial");
}

QImage renderBadge(const QSize& size, const QString& text, const QColor& fill, int cornerPercent,
                   int textPercent, const QColor& textColor, const QString& fontName, int dpi,
                   qreal ratio) {
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    QImage image(QSize(qRound(w * ratio), qRound(h * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    // Points on the image mean what they mean on the screen: the painter scales logical pixels
    // by the ratio itself, so the resolution is the screen's logical one (times the ratio, the
    // text came out twice too large at scale 2 and overflowed its pill).
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);

    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    const qreal right = w - 1, bottom = h - 1;
    const qreal d = badgeCornerDiameter(cornerPercent, h);
    QPainterPath path;
    // The outline runs clockwise from the left end of the top left arc; arcTo adds the straight
    // edges between the corners.
    path.arcMoveTo(QRectF(0, 0, d, d), 180);
    path.arcTo(QRectF(0, 0, d, d), 180, -90);
    path.arcTo(QRectF(right - d, 0, d, d), 90, -90);
    path.arcTo(QRectF(right - d, bottom - d, d, d), 0, -90);
    path.arcTo(QRectF(0, bottom - d, d, d), 270, -90);
    path.closeSubpath();
    QColor solid = fill;
    solid.setAlpha(255);
    p.fillPath(path, solid);

    QFont font(badgeFontFamily(fontName));
    font.setBold(true);
    // setPointSize needs a positive size, and a tiny badge or a dpi of 0 can compute to 0.
    font.setPointSize(qMax(1, badgeFontPoints(textPercent, h, dpi)));
    p.setFont(font);
    // A long name, or a font wider than the one the sizes were made for, gets smaller points
    // rather than running over the rounded ends.
    const qreal room = w - qMax<qreal>(2, d * 0.6);
    // Ends at 1 point even if the text is still too wide. A badge 55 by 20 with full corners has
    // 43.6 pixels of room (55 - 0.6 * 19).
    while (font.pointSize() > 1 && p.fontMetrics().horizontalAdvance(text) > room) {
        font.setPointSize(font.pointSize() - 1);
        p.setFont(font);
    }
    QColor ink = textColor;
    ink.setAlpha(255);
    p.setPen(ink);
    p.drawText(QRectF(1, 1, w - 1, h - 1), Qt::AlignCenter | Qt::TextShowMnemonic, text);
    p.end();
    return image;
}

void drawBadge(QPainter* painter, const QRect& rect, const QString& text, const QColor& fill,
               int cornerPercent, int textPercent, const QColor& textColor, const QString& fontName,
               int dpi) {
    // Rendering at the device's ratio keeps the badge sharp on scaled screens, while the image
    // still covers rect in logical pixels.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage image = renderBadge(rect.size(), text, fill, cornerPercent, textPercent, textColor,
                                     fontName, dpi, ratio);
    if (!image.isNull())
        painter->drawImage(rect.topLeft(), image);
}

void drawFormatEntry(QPainter* painter, const QRect& rect, const QString& text, bool selected,
                     const QPalette& palette, const QFont& font, int dpi) {
    const FormatEntryText parts = splitFormatEntry(text);
    painter->save();
    painter->fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    const QFontMetrics fm(font);
    // The slot depends on the font, not on this entry's badge, so descriptions line up across
    // entries drawn in the same font.
    const int slot = 2 * fm.horizontalAdvance(QStringLiteral("FLAC"));
    const FormatEntryGeometry g = formatEntryGeometry(rect, slot);
    painter->setFont(font);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(g.descriptionRect, Qt::AlignLeft | Qt::AlignVCenter, parts.description);
    drawBadge(painter, g.badgeRect, parts.badge, palette.color(QPalette::Highlight), 100, 45,
              Qt::white, QStringLiteral("Tahoma"), dpi);
    painter->restore();
}
