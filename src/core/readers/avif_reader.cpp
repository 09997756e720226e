#include "core/readers/avif_reader.h"

bool AvifReader::getFormats(FormatList& formats) {
    static const FormatList table = {{QStringLiteral("AVIF Files"), QStringLiteral(".avif")}};
    formats = table;
    return true;
}
