// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the helper processes cost: a folder scan of N small files and the conversion of
// one large photo, each in the program and through helpers, median of several runs.
//
//   isolation_overhead SMALL_FILE COUNT LARGE_FILE [RUNS]
#include "core/app/install_layout.h"
#include "core/list/folder_scanner.h"
#include "core/readers/helper_heif_service.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/reader_registry.h"
#include <heifconvert/heifconvert.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sorts its own copy, so the caller's order is kept. For an even count it takes the upper middle
// value: 4 runs give index 2. v must hold at least one value.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A folder scan as the program's scanning thread does it; `readAhead` off asks the helper for
// one file at a time.
double scanSeconds(const HeifService& heif, const QString& folder, qsizetype expected,
                   bool readAhead = true) {
    // Registry, scanner and result list are new for each call; only heif carries over from one
    // scan to the next, including any helper it has already started.
    ReaderRegistry manager(heif);
    manager.registerReaders();
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(manager, stop, found);
    if (!readAhead)
        scanner.setReadAhead({});
    // The clock starts after the readers are registered, so the figure covers scanFolder() alone.
    QElapsedTimer t;
    t.start();
    scanner.scanFolder(folder, false);
    // Taken before the count check, so printing the warning is not timed. A scan with a wrong
    // count is reported but still returned as a sample.
    const double seconds = t.nsecsElapsed() / 1e9;
    if (found.size() != expected)
        std::fprintf(stderr, "only %lld of %lld files read\n", (long long)found.size(),
                     (long long)expected);
    return seconds;
}

// Times a single conversion; every call from main() writes to the same output path. A failed
// conversion is reported, and its time is still returned.
double convertSeconds(const HeifService& heif, const QString& input, const QString& output) {
    const QByteArray in = QFile::encodeName(input), out = QFile::encodeName(output);
    QElapsedTimer t;
    t.start();
    const int rc = heif.convert({in, out}).code;
    if (rc != HEIFCONVERT_OK)
        std::fprintf(stderr, "conversion failed: %d\n", rc);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SMALL_FILE COUNT LARGE_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const QString small = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const QString large = QString::fromLocal8Bit(argv[3]);
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;

    QTemporaryDir dir;
    QStringList files;
    // The copies get distinct names, f0.heic, f1.heic and so on, so that one small file becomes a
    // folder of count entries.
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.heic").arg(i));
        QFile::copy(small, path);
        files << path;
    }
    const QString host = installedPartPath(InstalledPart::HeifHost);
    const QString output = dir.filePath(QStringLiteral("large.jpg"));

    // The copies move into a folder of their own because large.jpg is written to the parent.
    // Beside them it would be one more file in the folder whose scan is checked against count.
    QDir(dir.path()).mkdir(QStringLiteral("photos"));
    const QString folder = dir.filePath(QStringLiteral("photos"));
    for (const QString& f : files)
        QFile::rename(f, folder + QLatin1Char('/') + QFileInfo(f).fileName());

    std::vector<double> scanIn, scanIso, scanOne, convIn, convIso;
    // Each round measures both ways in turn, so a slow change in the machine's load falls on both
    // sets of samples instead of on one.
    for (int r = 0; r < runs; ++r) {
        {
            // This service calls the conversion function directly in this process, which makes it
            // the baseline for the percentages. It goes out of scope before the helpers are
            // created.
            const InProcessHeifService inProcess(&convertimage_with_options);
            scanIn.push_back(scanSeconds(inProcess, folder, count));
            convIn.push_back(convertSeconds(inProcess, large, output));
        }
        // The helper service is created anew in every round, which is why the untimed conversion
        // below is repeated each time and not done once before the loop.
        const HelperHeifService helpers(host);
        convertSeconds(helpers, large,
                       output); // start the helper outside the timing, as a run does
        scanIso.push_back(scanSeconds(helpers, folder, count));
        // Same helpers and folder as the scan above, but without read-ahead, so the gap between
        // the two figures is what read-ahead gains.
        scanOne.push_back(scanSeconds(helpers, folder, count, false));
        convIso.push_back(convertSeconds(helpers, large, output));
    }
    const double si = median(scanIn), so = median(scanIso), s1 = median(scanOne),
                 ci = median(convIn), co = median(convIso);
    // The percentages are relative to the in-program time: 2.0 s against 2.5 s gives (2.5 / 2.0 -
    // 1) * 100 = +25.0%, and a negative value means the helpers were faster.
    std::printf("folder scan of %d files: in the program %.3f s, through the helpers %.3f s "
                "(%+.1f%%), one file per request %.3f s (%+.1f%%)\n",
                count, si, so, (so / si - 1) * 100, s1, (s1 / si - 1) * 100);
    std::printf("conversion of one large photo: in the program %.3f s, through a helper %.3f s "
                "(%+.1f%%)\n",
                ci, co, (co / ci - 1) * 100);
    return 0;
}
