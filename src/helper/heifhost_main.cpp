// lumaport-heifhost: the helper process that reads and converts files for the program, so that
// a file that makes libheif abort or crash costs only this process.
#include "core/readers/heif_helper_host.h"

#include "conversion_memory.h"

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

int main(int, char** argv) {
    heifconvert::useConversionMemorySettings(argv);
#ifdef LUMAPORT_HEIFHOST_TEST_FAULTS
    return runHeifHost(&failOnMarker);
#else
    return runHeifHost();
#endif
}
