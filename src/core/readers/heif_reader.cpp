#include "core/readers/heif_reader.h"

bool HeifReader::getFormats(FormatList& formats) {
    // .hif: the name Sony and Canon cameras give their HEIF files.
    static const FormatList table = {{QStringLiteral("HEIF Files"), QStringLiteral(".heif")},
                                     {QStringLiteral("HEIF Files"), QStringLiteral(".heic")},
                                     {QStringLiteral("HEIF Files"), QStringLiteral(".hif")}};
    formats = table;
    return true;
}
