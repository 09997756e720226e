// The reader class registered for .heif and .heic.
//
// Threads: as THEICReader.
#pragma once

#include "formats/libheif_reader.h"

class THEIFReader : public THEICReader {
public:
    using THEICReader::THEICReader;
    static bool GetFormats(TFormats& formats);
};
