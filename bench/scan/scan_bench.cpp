// Drives the real program windows to measure the folder scan and the list at scale, and to take
// screenshots of the main window.
//
//   scan_bench make FOLDER N FILE   fills FOLDER with N copies of FILE (IMG_00000.heic ...)
//   scan_bench scan FOLDER          scan FOLDER as the command line does; prints the time from
//                                   start to the filled list painted, and the peak memory
//   scan_bench onebyone FOLDER N    adds the first N files of FOLDER one at a time (addFile);
//                                   prints the time of each half, which are equal when adding
//                                   stays linear
//   scan_bench shot OUT.png ARGS... starts with ARGS as the command line, waits for the scan and
//                                   saves the window as it is on screen (run under xvfb-run)
//
// The settings store is whatever LUMAPORT_HKCU_FILE names (run.sh points it at a temporary
// file); nothing is saved because the window is never closed.
#include "core/app/app_context.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/main_window.h"
#include "ui/wait_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {
long peakKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

ConversionListView* conversionList(MainWindow* w) {
    return w->findChild<ConversionListView*>(QStringLiteral("conversionList"));
}

// Calls done() once the first show's scan has ended and the list is painted.
void whenScanEnds(AppContext& context, MainWindow* w, const std::function<void()>& done) {
    auto* poll = new QTimer(w);
    QObject::connect(poll, &QTimer::timeout, w, [&context, w, poll, done] {
        // The scan's thread runs only while an operation is in progress.
        auto* wait = w->findChild<WaitWindow*>(QStringLiteral("waitWindow"));
        if (context.state().operationInProgress || (wait && wait->isVisible()))
            return;
        poll->stop();
        conversionList(w)->viewport()->repaint();
        done();
    });
    // The first show starts the scan from the event loop; look after that.
    QTimer::singleShot(0, w, [poll] { poll->start(2); });
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: scan_bench scan|onebyone|shot ...\n");
        return 2;
    }
    const QString mode = args[0];
    QElapsedTimer clock;
    clock.start();
    AppContext context;

    if (mode == QLatin1String("make") && args.size() >= 4) {
        QDir().mkpath(args[1]);
        const int n = args[2].toInt();
        for (int i = 0; i < n; ++i)
            if (!QFile::copy(args[3],
                             QDir(args[1]).filePath(
                                 QStringLiteral("IMG_%1.heic").arg(i, 5, 10, QChar(u'0')))))
                return 1;
        return 0;
    }
    if (mode == QLatin1String("scan")) {
        MainWindow* w = createProgramWindows(context, {args[1]});
        w->show();
        whenScanEnds(context, w, [&] {
            std::printf("files %d  scan+show %lld ms  peak memory %ld KiB\n", w->files()->count(),
                        clock.elapsed(), peakKiB());
            app.exit(0);
        });
        return app.exec();
    }
    if (mode == QLatin1String("onebyone") && args.size() >= 3) {
        MainWindow* w = createProgramWindows(context, {});
        w->show();
        QStringList names = QDir(args[1]).entryList(QDir::Files, QDir::Name);
        names = names.mid(0, args[2].toInt());
        const qsizetype half = names.size() / 2;
        qint64 first = 0;
        clock.restart();
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i == half)
                first = clock.restart();
            w->addFile(QDir(args[1]).filePath(names[i]));
        }
        const qint64 second = clock.elapsed();
        conversionList(w)->viewport()->repaint();
        std::printf("files %d  first half %lld ms  second half %lld ms  peak memory %ld KiB\n",
                    w->files()->count(), first, second, peakKiB());
        return 0;
    }
    if (mode == QLatin1String("shot")) {
        MainWindow* w = createProgramWindows(context, args.mid(2));
        w->show();
        whenScanEnds(context, w, [&] {
            // A selected entry and the sort glyph on "  File", as a user would leave them.
            conversionList(w)->setFocus();
            if (w->files()->count() > 2)
                conversionList(w)->setCurrentIndex(w->files()->index(2, 0));
            QTimer::singleShot(300, w, [&] {
                const QPixmap shot = w->screen()->grabWindow(w->winId());
                const bool ok = shot.save(args[1]);
                std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(args[1]));
                app.exit(ok ? 0 : 1);
            });
        });
        return app.exec();
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
