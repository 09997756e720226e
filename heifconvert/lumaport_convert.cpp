// lumaport-convert: the conversion library from the command line, one file (INPUT OUTPUT) or a
// batch of files and folders (cli_options.h has both forms, --help their options).
// One file exits with the library's result code (0 on success); a batch with 0 or 1
// (batch_run.h); a wrong command line with 64.
#include "batch_run.h"
#include "cli_options.h"
#include "conversion_memory.h"
#include <heifconvert/heifconvert.h>
#if defined(LUMAPORT_CONVERT_TEST_FAULTS)
#include "output_paths.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#if defined(__linux__) && defined(__GLIBC__)
#include <dlfcn.h>
#define LUMAPORT_CONVERT_LOADS_LATE 1
#endif

namespace {

// This program's own path, to start it again for each file of a batch.
std::string selfPath(const char* argv0) {
#if defined(__linux__)
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n > 0) {
        path.resize(std::size_t(n));
        return path;
    }
#endif
    return argv0;
}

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

#if defined(LUMAPORT_CONVERT_TEST_FAULTS)
// The crash-test build dies on an input whose name holds "crash-here", after leaving a
// temporary output as a conversion killed mid-way does.
void crashOnMarkedInput(const std::string& input, const std::string& output) {
    if (input.find("crash-here") == std::string::npos)
        return;
    const std::string staged =
        heifconvert::folderOf(output) +
        heifconvert::stagedName(heifconvert::nameOf(output), static_cast<unsigned long>(::getpid()),
                                "0123abcd4567");
    if (std::FILE* f = std::fopen(staged.c_str(), "wb")) {
        std::fputs("half a picture", f);
        std::fclose(f);
    }
    std::abort();
}
#endif

int convertOne(const heifconvert::CommandLine& cmd) {
    const char* input = cmd.inputs.front().c_str();
    const char* output = cmd.output.c_str();
#if defined(LUMAPORT_CONVERT_TEST_FAULTS)
    crashOnMarkedInput(input, output);
#endif
    Library lib;
    if (!loadLibrary(lib))
        return HEIFCONVERT_INTERNAL_ERROR;
    char detail[1024] = {};
    const int flags = cmd.oneCore ? 0 : HEIFCONVERT_SPARE_CORES;
    const int code = lib.convert(input, output, cmd.quality, flags, detail, sizeof detail);
    if (code == HEIFCONVERT_OK) {
        std::printf("Converted %s to %s\n", input, output);
        return 0;
    }
    std::fprintf(stderr, "lumaport-convert: %s: %s (code %d)%s%s\n", input, lib.resultText(code),
                 code, detail[0] ? "\n  " : "", detail);
    struct stat st;
    if (code == HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN && ::stat(output, &st) == 0 &&
        S_ISDIR(st.st_mode))
        std::fprintf(stderr,
                     "lumaport-convert: %s is a folder: give it with -o to convert into "
                     "it\n",
                     output);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    heifconvert::useConversionMemorySettings(argv);
    using Action = heifconvert::CommandLine::Action;
    const heifconvert::CommandLine cmd = heifconvert::parseCommandLine(argc, argv);
    switch (cmd.action) {
    case Action::help:
        std::fputs(heifconvert::helpText(), stdout);
        return 0;
    case Action::version:
        std::printf("lumaport-convert %s\n", LUMAPORT_VERSION);
        return 0;
    case Action::usageError:
        std::fprintf(stderr, "lumaport-convert: %s\n%s", cmd.error.c_str(),
                     heifconvert::usageSynopsis());
        return heifconvert::kExitUsage;
    case Action::convertOne:
        return convertOne(cmd);
    case Action::convertMany:
        break;
    }
    return heifconvert::runBatch(cmd, selfPath(argv[0]));
}
