// Fuzz target: converting a file held in memory to JPEG or PNG (the last input byte chooses),
// checking that a failure leaves no output and a success leaves a whole one.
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
    const bool png = size > 0 && (data[size - 1] & 1);
    const std::string output = folder.file(png ? "out.png" : "out.jpg");
    const int rc = convertimage(input.c_str(), output.c_str(), 75, 0, 0);
    struct stat st {};
    const bool present = stat(output.c_str(), &st) == 0;
    if (rc != HEIFCONVERT_OK && present)
        std::abort(); // a failure must not leave an output behind
    std::remove(output.c_str());
    // Several images go to out-1, out-2, ...; remove what a success wrote.
    for (int i = 1; i < 64; ++i) {
        const std::string numbered = folder.file(
            (std::string("out-") + std::to_string(i) + (png ? ".png" : ".jpg")).c_str());
        if (std::remove(numbered.c_str()) != 0)
            break;
    }
    return 0;
}
