// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-heifhost: the helper process that reads and converts files for the program, so that
// a file that makes libheif abort or crash costs only this process.
#include "core/readers/heif_helper_host.h"
#include "core/readers/thumbnail.h"

#include "conversion_memory.h"

#include <libheif/heif.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifdef LUMAPORT_HEIFHOST_TEST_FAULTS
#include <QFile>
#include <csignal>
#include <cstdlib>

// The test helper fails on purpose on files that carry a marker, the way a damaged file makes
// libheif abort while parsing or crash while decoding.
static void failOnMarker(HeifHostWork work, const QString& input) {
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (bytes.contains("LUMAPORT-TEST-ABORT"))
        std::abort();
    if (work == HeifHostWork::Convert && bytes.contains("LUMAPORT-TEST-CRASH-ON-DECODE"))
        std::raise(SIGSEGV);
}
#endif

// libheif loads every plugin it finds at its first initialisation: encoders this process never
// uses, and the FFmpeg and AOM decoders with their libraries, which cost four times the start of
// libheif itself (0.168 s against 0.039 s, 20 MB against 12). The helper decodes HEVC with the
// conversion library's own decoder and falls back on libheif's default, libde265; AV1 goes to
// libheif's default, dav1d: it loads those two alone, from where libheif would have found them.
// Where either is missing, libheif keeps its own way.
static void loadOnlyTheDecodersUsed() {
    std::vector<std::string> plugins;
    const char* const* dirs = heif_get_plugin_directories();
    for (const char* name : {"libheif-libde265.so", "libheif-dav1d.so"})
        for (const char* const* dir = dirs; dir && *dir; ++dir) {
            const std::string path = std::string(*dir) + "/" + name;
            struct stat st;
            if (::stat(path.c_str(), &st) == 0) {
                plugins.push_back(path);
                break;
            }
        }
    heif_free_plugin_directories(dirs);
    if (plugins.size() != 2)
        return;
    // A folder that does not exist: libheif's first initialisation then loads no plugin. Never
    // balanced: the plugins stay for the life of the process.
    ::setenv("LIBHEIF_PLUGIN_PATH", "/nonexistent/lumaport-heifhost", 1);
    heif_init(nullptr);
    for (const std::string& path : plugins) {
        const heif_plugin_info* info = nullptr;
        heif_load_plugin(path.c_str(), &info);
    }
}

int main(int, char** argv) {
    heifconvert::useConversionMemorySettings(argv);
    loadOnlyTheDecodersUsed();
    // Thumbnails of HEVC pictures with the conversion's decoder, registered at the first.
    setThumbnailHevcDecoder(&heifconvert_hevc_decoder);
#ifdef LUMAPORT_HEIFHOST_TEST_FAULTS
    return runHeifHost(&convertimage_with_options, &failOnMarker);
#else
    return runHeifHost(&convertimage_with_options);
#endif
}
