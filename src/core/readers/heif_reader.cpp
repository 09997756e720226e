#include "core/readers/heif_reader.h"

bool HeifReader::getFormats(FormatList& formats) {
    static const FormatList table = {{QStringLiteral("HEIF Files"), QStringLiteral(".heif")},
                                     {QStringLiteral("HEIF Files"), QStringLiteral(".heic")}};
    formats = table;
    return true;
}
