// Measures what the helper processes cost: reading N small files (a folder scan's work) and
// converting one large photo, each in the program and through helpers, median of several runs.
//
//   isolation_overhead SMALL_FILE COUNT LARGE_FILE [RUNS]
#include "formats/heif_isolation.h"
#include "formats/manager.h"
#include "heifconvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double scanSeconds(const QStringList& files) {
    TDecManager manager;
    manager.RegisterReaders();
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (const QString& f : files)
        found += manager.CreateReader(f) ? 1 : 0;
    if (found != files.size())
        std::fprintf(stderr, "only %d of %lld files read\n", found, (long long)files.size());
    return t.nsecsElapsed() / 1e9;
}

double convertSeconds(const QString& input, const QString& output, bool isolated) {
    const QByteArray in = QFile::encodeName(input), out = QFile::encodeName(output);
    QElapsedTimer t;
    t.start();
    const int rc = isolated ? convertimageIsolated(in.constData(), out.constData(), 90, 0, 0)
                            : convertimage(in.constData(), out.constData(), 90, 0, 0);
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
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.heic").arg(i));
        QFile::copy(small, path);
        files << path;
    }
    const QString host = defaultHeifHostProgram();
    const QString output = dir.filePath(QStringLiteral("large.jpg"));

    std::vector<double> scanIn, scanIso, convIn, convIso;
    for (int r = 0; r < runs; ++r) {
        enableHeifIsolation({});
        scanIn.push_back(scanSeconds(files));
        convIn.push_back(convertSeconds(large, output, false));
        enableHeifIsolation(host);
        convertSeconds(large, output, true); // start the helper outside the timing, as a run does
        scanIso.push_back(scanSeconds(files));
        convIso.push_back(convertSeconds(large, output, true));
    }
    const double si = median(scanIn), so = median(scanIso), ci = median(convIn),
                 co = median(convIso);
    std::printf("scan of %d files: in the program %.3f s, through a helper %.3f s (%+.1f%%)\n",
                count, si, so, (so / si - 1) * 100);
    std::printf("conversion of one large photo: in the program %.3f s, through a helper %.3f s "
                "(%+.1f%%)\n",
                ci, co, (co / ci - 1) * 100);
    return 0;
}
