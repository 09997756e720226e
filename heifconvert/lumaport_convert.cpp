// lumaport-convert INPUT OUTPUT [--quality N] [--one-core]: the conversion library from the
// command line.
// Exits with the library's result code (0 on success), 64 for a wrong command line.
#include "conversion_memory.h"
#include <heifconvert/heifconvert.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <dlfcn.h>
#define LUMAPORT_CONVERT_LOADS_LATE 1
#endif

namespace {

constexpr int kUsageError = 64;

struct Library {
    decltype(&convertimage_detailed) convert = nullptr;
    decltype(&convertimage_result_text) resultText = nullptr;
};

// The conversion library. On Linux it is loaded only now, after the start again with the memory
// settings: linked to the program, it and the hundred libraries FFmpeg's libavcodec brings along
// were loaded twice, which cost 40-50 ms a file, more than converting a small picture.
// It is found by its SONAME through this program's RUNPATH, as the loader finds it for our other
// programs: beside it in the build tree, in the private library folder when installed.
bool loadLibrary(Library& lib) {
#if defined(LUMAPORT_CONVERT_LOADS_LATE)
    const char* path = HEIFCONVERT_SONAME;
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "lumaport-convert: cannot load the conversion library: %s\n",
                     ::dlerror());
        return false;
    }
    lib.convert = reinterpret_cast<decltype(lib.convert)>(::dlsym(handle, "convertimage_detailed"));
    lib.resultText =
        reinterpret_cast<decltype(lib.resultText)>(::dlsym(handle, "convertimage_result_text"));
    if (!lib.convert || !lib.resultText) {
        std::fprintf(stderr, "lumaport-convert: %s is not the conversion library\n", path);
        return false;
    }
#else
    lib.convert = &convertimage_detailed;
    lib.resultText = &convertimage_result_text;
#endif
    return true;
}

int usage(const char* why) {
    if (why)
        std::fprintf(stderr, "lumaport-convert: %s\n", why);
    std::fprintf(stderr,
                 "Usage: lumaport-convert INPUT OUTPUT [--quality N] [--one-core]\n"
                 "Converts every image of a HEIF, HEIC or AVIF file to JPEG (.jpg, .jpeg) or PNG "
                 "(.png).\nSeveral images go to OUTPUT's name with -1, -2, ... before the "
                 "extension.\nN: JPEG quality 1..100, default 90.\n"
                 "The picture is decoded on every core where its file allows; --one-core keeps it "
                 "on one,\nfor scripts that already run one conversion per core.\n"
                 "PNG files are deflated with libdeflate at level 1 and an adaptive row filter.\n");
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    heifconvert::useConversionMemorySettings(argv);
    const char* input = nullptr;
    const char* output = nullptr;
    int quality = 90;
    int flags = HEIFCONVERT_SPARE_CORES;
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
        } else if (std::strcmp(a, "--one-core") == 0) {
            flags = 0;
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

    Library lib;
    if (!loadLibrary(lib))
        return HEIFCONVERT_INTERNAL_ERROR;
    char detail[1024] = {};
    const int code = lib.convert(input, output, quality, flags, detail, sizeof detail);
    if (code == HEIFCONVERT_OK) {
        std::printf("Converted %s to %s\n", input, output);
        return 0;
    }
    std::fprintf(stderr, "lumaport-convert: %s: %s (code %d)%s%s\n", input, lib.resultText(code),
                 code, detail[0] ? "\n  " : "", detail);
    return code;
}
