// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/avif_reader.h"
#include <QCoreApplication>

// Offers AVIF as the one format, replacing whatever the caller's list held with a constant table.
bool AvifReader::getFormats(FormatList& formats) {
    static const FormatList table = {
        {QStringLiteral(QT_TRANSLATE_NOOP("ImageReader", "AVIF Files")), QStringLiteral(".avif")}};
    formats = table;
    return true;
}
