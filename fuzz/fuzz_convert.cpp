// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: converting a file held in memory to JPEG or PNG, on one core or on all (the last
// input byte chooses both: the threaded grid decode is only taken with cores to spare), checking
// that a failed one-image file leaves no output, and no call leaves a temporary file.
#include <heifconvert/heifconvert.h>

#include "fuzz_input_file.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    holdLibheifForTheRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    const std::string input = folder.write("input.heic", data, size);
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    const bool png = last & 1;
    const int flags = last & 2 ? HEIFCONVERT_SPARE_CORES : 0;
    const std::string output = folder.file(png ? "out.png" : "out.jpg");
    const int rc = convertimage(input.c_str(), output.c_str(), 75, flags, 0);
    struct stat st {};
    const bool present = stat(output.c_str(), &st) == 0;
    if (rc != HEIFCONVERT_OK && present)
        std::abort(); // a failure must not leave an output behind
    // Several images go to out-1, out-2, ...; no temporary file may be left.
    if (folder.removeAllBut("input.heic") != 0)
        std::abort();
    return 0;
}
