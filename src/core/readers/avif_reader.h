// SPDX-License-Identifier: GPL-3.0-or-later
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
