// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: describing a file with the HEIF/AVIF reader, as a folder scan does.
#include "core/readers/in_process_heif_service.h"
#include "core/readers/libheif_reader.h"

#include "fuzz_input_file.h"

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    holdLibheifForTheRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    // Read in this process, as the helper does: a crash here is one the helper would have.
    static const InProcessHeifService heif;
    const std::string path = folder.write("input.heic", data, size);
    try {
        LibheifReader reader(QString::fromStdString(path), heif);
        for (const ImageInfo& info : reader.images())
            if (info.width < 0 || info.height < 0)
                std::abort(); // a size the list would show as negative
    } catch (const ReaderError&) {
    }
    return 0;
}
