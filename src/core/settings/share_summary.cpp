// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/share_summary.h"

#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The lookup happens at each call, so the words follow the translators installed at that moment.
QString text(const char* source) {
    return QCoreApplication::translate("ShareChoices", source);
}

} // namespace

QString shareSummary(const Settings& settings) {
    QStringList parts;
    // Only the chosen mode's number is read; those kept for the other modes never show. The full
    // size adds no part.
    switch (settings.resizemode) {
    case ResizeMode::longestSide:
        parts << text("Longest side %1 px").arg(settings.resizepixels);
        break;
    case ResizeMode::percent:
        parts << text("%1 %").arg(settings.resizepercent);
        break;
    case ResizeMode::megapixels:
        parts << text("At most %1 MP").arg(settings.resizemegapixels);
        break;
    default:
        break;
    }
    switch (settings.metadatamode) {
    case MetadataMode::noLocation:
        parts << text("location removed");
        break;
    case MetadataMode::none:
        parts << text("metadata removed");
        break;
    default:
        break;
    }
    if (settings.srgb)
        parts << text("sRGB");
    // Percent at 50 with sRGB gives "50 % · sRGB"; a single part gets no dot.
    return parts.join(QStringLiteral(" \u00b7 "));
}
