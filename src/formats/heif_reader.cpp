/*
 * Both rows share one description, so FilterEntries joins them into one entry covering
 * "*.heif;*.heic".
 */
#include "formats/heif_reader.h"

bool THEIFReader::GetFormats(TFormats& formats) {
    static const TFormats table = {{QStringLiteral("HEIF Files"), QStringLiteral(".heif")},
                                   {QStringLiteral("HEIF Files"), QStringLiteral(".heic")}};
    formats = table;
    return true;
}
