// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_library.h"

#include <QFile>
#include <atomic>
#include <mutex>

static std::atomic<int> liveInits{0};

HeifLibrary::HeifLibrary() {
    // Once loaded, libheif's codec plugins stay for the life of the process: one more
    // initialisation that is never undone keeps libheif's own count above zero. Unloading them
    // when the last user goes would cost a reload later, and at exit it leaves what the codecs
    // allocated for themselves looking like leaks to a leak checker.
    static std::once_flag keepLoaded;
    std::call_once(keepLoaded, [] { heif_init(nullptr); });
    // The result is not examined: a failed plugin load still leaves the built-in codecs.
    heif_init(nullptr);
    ++liveInits;
}

HeifLibrary::~HeifLibrary() {
    --liveInits;
    heif_deinit();
}

int HeifLibrary::initCount() {
    return liveInits.load();
}

HeifFaultHooks& heifFaultHooks() {
    static HeifFaultHooks hooks;
    return hooks;
}

QByteArray heifFileName(const QString& fileName) {
#ifdef Q_OS_WIN
    return fileName.toUtf8();
#else
    return QFile::encodeName(fileName);
#endif
}
