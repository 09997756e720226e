#include "formats/heif_library.h"

#include <QFile>
#include <atomic>

static std::atomic<int> liveInits{0};

THeifLibrary::THeifLibrary() {
    // The result is not examined: a failed plugin load still leaves the built-in codecs.
    heif_init(nullptr);
    ++liveInits;
}

THeifLibrary::~THeifLibrary() {
    --liveInits;
    heif_deinit();
}

int THeifLibrary::initCount() {
    return liveInits.load();
}

THeifFaultHooks& heifFaultHooks() {
    static THeifFaultHooks hooks;
    return hooks;
}

QByteArray heifFileName(const QString& fileName) {
#ifdef Q_OS_WIN
    return fileName.toUtf8();
#else
    return QFile::encodeName(fileName);
#endif
}
