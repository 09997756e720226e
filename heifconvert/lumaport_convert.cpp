// lumaport-convert INPUT OUTPUT [--quality N]: the conversion library from the command line.
// Exits with the library's result code (0 on success), 64 for a wrong command line.
#include "conversion_memory.h"
#include "heifconvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kUsageError = 64;

int usage(const char* why) {
    if (why)
        std::fprintf(stderr, "lumaport-convert: %s\n", why);
    std::fprintf(stderr,
                 "Usage: lumaport-convert INPUT OUTPUT [--quality N]\n"
                 "Converts every image of a HEIF, HEIC or AVIF file to JPEG (.jpg, .jpeg) or PNG "
                 "(.png).\nSeveral images go to OUTPUT's name with -1, -2, ... before the "
                 "extension.\nN: JPEG quality 1..100, default 90.\n"
                 "PNG files are deflated with libdeflate at level 1 and an adaptive row filter.\n");
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    heifconvert::useConversionMemorySettings(argv);
    const char* input = nullptr;
    const char* output = nullptr;
    int quality = 90;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            usage(nullptr);
            return 0;
        }
        if (std::strcmp(a, "--quality") == 0 || std::strncmp(a, "--quality=", 10) == 0) {
            const char* value = a[9] == '=' ? a + 10 : (i + 1 < argc ? argv[++i] : nullptr);
            char* end = nullptr;
            const long q = value ? std::strtol(value, &end, 10) : 0;
            if (!value || *end || end == value || q < 1 || q > 100)
                return usage("--quality takes a number from 1 to 100");
            quality = int(q);
        } else if (std::strncmp(a, "--", 2) == 0 && a[2]) {
            return usage((std::string("unknown option ") + a).c_str());
        } else if (!input) {
            input = a;
        } else if (!output) {
            output = a;
        } else {
            return usage("too many arguments");
        }
    }
    if (!input || !output)
        return usage("an input and an output file are needed");

    char detail[1024] = {};
    const int code = convertimage_detailed(input, output, quality, detail, sizeof detail);
    if (code == HEIFCONVERT_OK) {
        std::printf("Converted %s to %s\n", input, output);
        return 0;
    }
    std::fprintf(stderr, "lumaport-convert: %s: %s (code %d)%s%s\n", input,
                 convertimage_result_text(code), code, detail[0] ? "\n  " : "", detail);
    return code;
}
