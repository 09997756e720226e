// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-convert: the conversion library from the command line, one file (INPUT OUTPUT) or a
// batch of files and folders (cli_options.h has both forms, --help their options).
// One file exits with the library's result code (0 on success); a batch with 0 or 1
// (batch_run.h); a wrong command line with 64.
#include "batch_child.h"
#include "batch_run.h"
#include "cli_options.h"
#include "conversion_library.h"
#include "conversion_memory.h"
#include "output_rules.h"
#include "printable_text.h"
#if defined(LUMAPORT_CONVERT_TEST_FAULTS)
#include "writing/output_paths.h"
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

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

#if defined(LUMAPORT_CONVERT_TEST_FAULTS)
// The crash-test build, on an input whose name holds "crash-here", dies after leaving a
// temporary output as a conversion killed mid-way does; on one whose name holds "hang-here",
// it leaves that temporary output and waits until a signal ends it.
void failOnMarkedInput(const std::string& input, const std::string& output) {
    const bool crash = input.find("crash-here") != std::string::npos;
    const bool hang = input.find("hang-here") != std::string::npos;
    if (!crash && !hang)
        return;
    const std::string staged =
        heifconvert::folderOf(output) +
        heifconvert::stagedName(heifconvert::nameOf(output), static_cast<unsigned long>(::getpid()),
                                "0123abcd4567");
    if (std::FILE* f = std::fopen(staged.c_str(), "wb")) {
        std::fputs("half a picture", f);
        std::fclose(f);
    }
    if (crash)
        std::abort();
    for (;;)
        ::pause();
}
#endif

// The library's options for the command's choices: the one place where an option of the
// command line becomes a choice of the conversion.
heifconvert_options libraryOptions(const heifconvert::CommandLine& cmd,
                                   const heifconvert::ConversionEntries& lib) {
    heifconvert_options options;
    lib.initOptions(&options);
    options.quality = cmd.quality;
    options.flags = (cmd.oneCore ? 0 : HEIFCONVERT_SPARE_CORES) |
                    (cmd.noGainMap ? HEIFCONVERT_NO_GAIN_MAP : 0) |
                    heifconvert::placeFlags(cmd.existing);
    options.resize = cmd.resize;
    options.resize_value = cmd.resizeValue;
    options.metadata = cmd.metadata;
    options.colour = cmd.srgb ? HEIFCONVERT_COLOUR_SRGB : HEIFCONVERT_COLOUR_KEEP;
    options.jpeg_progressive = cmd.progressive ? 1 : 0;
    options.png_compression = cmd.smallerPng ? HEIFCONVERT_PNG_SMALLER : HEIFCONVERT_PNG_FAST;
    options.webp_lossless = cmd.lossless ? 1 : 0;
    options.avif_speed = cmd.speed;
    return options;
}

int convertOne(const heifconvert::CommandLine& cmd) {
    const char* input = cmd.inputs.front().c_str();
    const char* output = cmd.output.c_str();
    // A batch's child: the batch has ended before this one began.
    if (!heifconvert::followBatchParent(output))
        return 128 + SIGTERM;
#if defined(LUMAPORT_CONVERT_TEST_FAULTS)
    failOnMarkedInput(input, output);
#endif
    // Loaded only now, after the start again with the memory settings: linked, the library and
    // libavcodec's libraries were loaded twice, which cost 40-50 ms a file.
    const heifconvert::ConversionEntries& lib = heifconvert::conversionLibrary();
    if (!lib.loaded()) {
        std::fprintf(stderr, "lumaport-convert: %s\n", heifconvert::printable(lib.error).c_str());
        return HEIFCONVERT_INTERNAL_ERROR;
    }
    char detail[4096] = {};
    const heifconvert_options options = libraryOptions(cmd, lib);
    const int code = lib.convertWithOptions(input, output, &options, detail, sizeof detail);
    if (code == HEIFCONVERT_OK) {
        // --rename: the library says which name it took.
        heifconvert::tellBatchOutputUsed(output, detail);
        std::printf("Converted %s to %s\n", heifconvert::printable(input).c_str(),
                    heifconvert::printable(detail[0] ? detail : output).c_str());
        return 0;
    }
    std::fprintf(stderr, "lumaport-convert: %s: %s (code %d)%s%s\n",
                 heifconvert::printable(input).c_str(), lib.resultText(code), code,
                 detail[0] ? "\n  " : "", heifconvert::printable(detail).c_str());
    struct stat st;
    if (code == HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN && ::stat(output, &st) == 0 &&
        S_ISDIR(st.st_mode))
        std::fprintf(stderr,
                     "lumaport-convert: %s is a folder: give it with -o to convert into "
                     "it\n",
                     heifconvert::printable(output).c_str());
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
        std::fprintf(stderr, "lumaport-convert: %s\n%s", heifconvert::printable(cmd.error).c_str(),
                     heifconvert::usageSynopsis());
        return heifconvert::kExitUsage;
    case Action::convertOne:
        return convertOne(cmd);
    case Action::convertMany:
        break;
    }
    return heifconvert::runBatch(cmd, selfPath(argv[0]));
}
