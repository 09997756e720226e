// Fuzz target: describing a file with the HEIF/AVIF reader, as a folder scan does.
#include "formats/heif_library.h"
#include "formats/libheif_reader.h"

#include "fuzz_input_file.h"

#include <QString>

// Held for the whole run, as the program holds it: libheif's plugins stay loaded instead of
// being loaded and unloaded for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static THeifLibrary* library = new THeifLibrary; // never freed: unloading the plugins at exit
    (void)library;                                   // would turn their memory into false leaks
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    const std::string path = folder.write("input.heic", data, size);
    try {
        THEICReader reader(QString::fromStdString(path));
        for (const TImageInfo& info : reader.images())
            if (info.Width < 0 || info.Height < 0)
                std::abort(); // a size the list would show as negative
    } catch (const TReaderError&) {
    }
    return 0;
}
