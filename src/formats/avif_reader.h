// The reader class registered for .avif.
//
// Threads: as THEICReader.
#pragma once

#include "formats/libheif_reader.h"

class TAVIFReader : public THEICReader {
public:
    using THEICReader::THEICReader;
    static bool GetFormats(TFormats& formats);
};
