// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real program windows to measure the folder scan and the list at scale, and to take
// screenshots of the main window.
//
//   scan_bench make FOLDER N FILE   fills FOLDER with N copies of FILE (IMG_00000.heic ...)
//   scan_bench scan FOLDER          scan FOLDER as the command line does; prints the time from
//                                   start to the window painted, to the filled list painted,
//                                   the longest time the event loop did not turn, and the peak
//                                   memory
//   scan_bench args FOLDER [N]      the same with the first N files of FOLDER (all when N is
//                                   missing) named one by one on the command line
//   scan_bench onebyone FOLDER N    adds the first N files of FOLDER one at a time (addFile);
//                                   prints the time of each half, which are equal when adding
//                                   stays linear
//   scan_bench shot OUT.png ARGS... starts with ARGS as the command line, waits for the scan and
//                                   saves the window as it is on screen (run under xvfb-run)
//   scan_bench shots DIR PREFIX ARGS...  the same with thumbnails shown, then every other window
//                                   of the program, each saved as DIR/PREFIX-<window>.png;
//                                   SHOT_PALETTE=dark draws them with Fusion and a dark palette,
//                                   SHOT_FONT_POINTS=N in a desktop font of N points
//
// The settings store is whatever LUMAPORT_HKCU_FILE names (run.sh points it at a temporary
// file); nothing is saved because the window is never closed.
#include "core/app/app_context.h"
#include "core/app/install_layout.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/file_adder.h"
#include "ui/jpeg_options_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/properties_window.h"
#include "ui/settings_window.h"
#include "ui/share_options_dialog.h"
#include "ui/wait_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QScreen>
#include <QThread>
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

// Watches the event loop from the start: when the window is first painted, and the longest
// time between two turns of the loop (a frozen window paints nothing meanwhile).
class LoopWatch : public QObject {
public:
    LoopWatch(const QElapsedTimer& clock, QWidget* window) : clock_(clock) {
        window->installEventFilter(this);
        tick_.setInterval(1);
        QObject::connect(&tick_, &QTimer::timeout, [this] { turned(); });
        tick_.start();
        last_ = clock_.elapsed();
    }
    qint64 shownAt() const { return shown_; }
    qint64 longestGap() {
        turned();
        return gap_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && shown_ < 0)
            shown_ = clock_.elapsed();
        return false;
    }

private:
    void turned() {
        const qint64 now = clock_.elapsed();
        gap_ = qMax(gap_, now - last_);
        last_ = now;
    }
    const QElapsedTimer& clock_;
    QTimer tick_;
    qint64 last_ = 0;
    qint64 gap_ = 0;
    qint64 shown_ = -1;
};

// Fusion with a dark palette, as dark desktop themes give it.
void useDarkPalette(QApplication& app) {
    app.setStyle(QStringLiteral("Fusion"));
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(42, 42, 45));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(55, 55, 58));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(38, 110, 200));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    p.setColor(QPalette::Link, QColor(110, 170, 255));
    p.setColor(QPalette::Mid, QColor(80, 80, 84));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    app.setPalette(p);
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
    // Files are read in helper processes, as the program reads them (the helper is built beside
    // this benchmark).
    const QString host = installedPartPath(InstalledPart::HeifHost);
    AppContext context(mode != QLatin1String("make") && QFileInfo(host).isExecutable()
                           ? programHeifService(host)
                           : nullptr);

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
    if (mode == QLatin1String("scan") || mode == QLatin1String("args")) {
        QStringList arguments{args[1]};
        if (mode == QLatin1String("args")) {
            const QDir dir(args[1]);
            arguments = dir.entryList(QDir::Files, QDir::Name);
            if (args.size() >= 3)
                arguments = arguments.mid(0, args[2].toInt());
            for (QString& name : arguments)
                name = dir.filePath(name);
            clock.restart(); // the shell has listed the files before the program starts
        }
        MainWindow* w = new MainWindow(context, arguments);
        LoopWatch watch(clock, w);
        w->show();
        whenScanEnds(context, w, [&] {
            std::printf("files %d  window shown %lld ms  list filled %lld ms  longest loop gap "
                        "%lld ms  peak memory %ld KiB\n",
                        w->files()->count(), watch.shownAt(), clock.elapsed(), watch.longestGap(),
                        peakKiB());
            std::fflush(stdout);
            app.exit(0);
        });
        return app.exec();
    }
    if (mode == QLatin1String("onebyone") && args.size() >= 3) {
        MainWindow* w = new MainWindow(context);
        w->show();
        QStringList names = QDir(args[1]).entryList(QDir::Files, QDir::Name);
        names = names.mid(0, args[2].toInt());
        const qsizetype half = names.size() / 2;
        qint64 first = 0;
        clock.restart();
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i == half)
                first = clock.restart();
            w->adder().addFile(QDir(args[1]).filePath(names[i]));
        }
        const qint64 second = clock.elapsed();
        conversionList(w)->viewport()->repaint();
        std::printf("files %d  first half %lld ms  second half %lld ms  peak memory %ld KiB\n",
                    w->files()->count(), first, second, peakKiB());
        return 0;
    }
    if (mode == QLatin1String("shots") && args.size() >= 3) {
        if (qEnvironmentVariable("SHOT_PALETTE") == QLatin1String("dark"))
            useDarkPalette(app);
        // A desktop font of another size, as a user's font setting gives it.
        if (const int points = qEnvironmentVariableIntValue("SHOT_FONT_POINTS"); points > 0) {
            QFont font = QApplication::font();
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        const QDir dir(args[1]);
        const QString prefix = args[2];
        MainWindow* w = new MainWindow(context, args.mid(3));
        w->show();
        whenScanEnds(context, w, [&, w, dir, prefix] {
            conversionList(w)->setFocus();
            if (w->files()->count() > 2)
                conversionList(w)->setCurrentIndex(w->files()->index(2, 0));
            w->showThumbnails(true);
            auto save = [dir, prefix](QWidget* window, const char* name) {
                const QString file = dir.filePath(prefix + u'-' + QLatin1String(name) + ".png");
                const bool ok = window->grab().save(file);
                std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
            };
            // Time for the helpers to make the pictures of the visible rows.
            QTimer::singleShot(4000, w, [&, w, save] {
                save(w, "main");
                auto* properties = w->findChild<PropertiesWindow*>();
                properties->showNode(w->files()->nodeAt(qMin(2, w->files()->count() - 1)));
                properties->show();
                auto* settings = w->findChild<SettingsWindow*>();
                settings->show();
                auto* options = w->findChild<JpegOptionsDialog*>();
                options->show();
                auto* share = w->findChild<ShareOptionsDialog*>();
                share->show();
                auto* progress = w->findChild<ProgressWindow*>();
                progress->prepare();
                progress->addLogLine(
                    QStringLiteral("Conversion failed for: /home/ann/IMG_0042.HEIC"));
                progress->show();
                QTimer::singleShot(2500, w,
                                   [&, save, properties, settings, options, share, progress] {
                                       save(properties, "properties");
                                       save(settings, "settings");
                                       save(options, "options");
                                       save(share, "share");
                                       save(progress, "progress");
                                       app.exit(0);
                                   });
            });
        });
        return app.exec();
    }
    if (mode == QLatin1String("shot")) {
        MainWindow* w = new MainWindow(context, args.mid(2));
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
