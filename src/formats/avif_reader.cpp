/*
 * Ties .avif to its reader by overwriting formats with a one-row table.
 */
#include "formats/avif_reader.h"

bool TAVIFReader::GetFormats(TFormats& formats) {
    static const TFormats table = {{QStringLiteral("AVIF Files"), QStringLiteral(".avif")}};
    formats = table;
    return true;
}
