// The reader class registered for .avif.
//
// Threads: as LibheifReader.
#pragma once

#include "core/readers/libheif_reader.h"

class AvifReader : public LibheifReader {
public:
    using LibheifReader::LibheifReader;
    static bool getFormats(FormatList& formats);
};
