// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_reader.h"
#include <QCoreApplication>

bool HeifReader::getFormats(FormatList& formats) {
    // .hif: the name Sony and Canon cameras give their HEIF files.
    // Descriptions in English; the open dialog's filter translates them.
    static const QString heif = QStringLiteral(QT_TRANSLATE_NOOP("ImageReader", "HEIF Files"));
    static const FormatList table = {{heif, QStringLiteral(".heif")},
                                     {heif, QStringLiteral(".heic")},
                                     {heif, QStringLiteral(".hif")}};
    formats = table;
    return true;
}
