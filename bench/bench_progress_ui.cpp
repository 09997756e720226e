// SPDX-License-Identifier: GPL-3.0-or-later
// How responsive the main window stays during a conversion run, and pictures of the progress
// window. Builds the real windows, fills the list with the given files (repeated under numbered
// names up to --count entries), runs Convert and measures the longest pause of the UI thread's
// event loop with a 10 ms timer. Settings go to a private store; outputs to a temporary folder.
//
//   bench_progress_ui [--threads N] [--count N] [--shots DIR] FILE...
//
// Run it under xvfb-run for the pictures: DIR/progress_running.png once the bar passes 30%,
// DIR/progress_summary.png after the summary.
#include "core/app/app_context.h"
#include "platform/dialogs.h"
#include "ui/conversion_list_model.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

struct Options {
    int threads = 2;
    int count = 0;
    QString shots;
    QStringList files;
};

Options parse(const QStringList& args) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--threads") && i + 1 < args.size())
            o.threads = args.at(++i).toInt();
        else if (a == QLatin1String("--count") && i + 1 < args.size())
            o.count = args.at(++i).toInt();
        else if (a == QLatin1String("--shots") && i + 1 < args.size())
            o.shots = args.at(++i);
        else
            o.files.append(a);
    }
    if (o.count <= 0)
        o.count = int(o.files.size());
    return o;
}

// CPU time of the calling thread: a long pause with little CPU means the thread was waiting
// or starved, not busy.
qint64 threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Links the sources into dir under numbered names, so that repeats do not share an output.
QStringList linkSources(const QStringList& files, int count, const QString& dir) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QFileInfo source(files.at(i % files.size()));
        const QString link =
            dir + QStringLiteral("/%1_%2").arg(i, 4, 10, QLatin1Char('0')).arg(source.fileName());
        if (QFile::link(source.absoluteFilePath(), link))
            out.append(link);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir work;
    qputenv("LUMAPORT_HKCU_FILE", work.filePath(QStringLiteral("user.reg")).toUtf8());
    qputenv("LUMAPORT_HKLM_FILE", work.filePath(QStringLiteral("machine.reg")).toUtf8());
    QApplication app(argc, argv);
    const Options opt = parse(app.arguments().mid(1));
    if (opt.files.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_progress_ui [--threads N] [--count N] [--shots DIR] FILE...\n");
        return 2;
    }
    QtDialogs dialogs;
    QtShell shell;

    const QString src = work.filePath(QStringLiteral("src"));
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(src);
    QDir().mkpath(out);
    const QStringList sources = linkSources(opt.files, opt.count, src);

    AppContext context;
    context.setDialogs(&dialogs);
    context.setShell(&shell);
    auto w = std::make_unique<MainWindow>(context);
    w->show();
    for (const QString& s : sources) {
        FileEntry item;
        item.fullpath = s;
        item.name = QFileInfo(s).completeBaseName();
        w->files()->append(item);
    }
    context.settings().edit([&](Settings& s) {
        s.threads = opt.threads;
        s.openfolder = false;
        s.samefolder = false;
        s.keepfolder = false;
        s.codec = OutputFormat::jpeg;
    });
    w->findChild<QLineEdit*>(QStringLiteral("outputFolderEdit"))->setText(out);

    // The longest pause between two ticks of a 10 ms timer while the run lasts.
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    qint64 ticks = 0;
    qint64 over100 = 0;
    qint64 busiest = 0;   // most UI-thread CPU spent between two ticks
    qint64 busiestAt = 0; // when, from the start

    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 cpu = threadCpuMs();
        if (context.state().operationInProgress && last >= 0) {
            if (now - last > 100)
                ++over100;
            if (cpu - lastCpu > busiest) {
                busiest = cpu - lastCpu;
                busiestAt = now;
            }
            if (now - last > longest) {
                longest = now - last;
                longestCpu = cpu - lastCpu;
            }
        }
        last = now;
        lastCpu = cpu;
        ++ticks;
    });

    ProgressWindow* form = w->progressWindow();
    auto* bar = form->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* cancel = form->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* logView = form->findChild<QPlainTextEdit*>(QStringLiteral("logView"));
    bool runningShot = false;
    QTimer shots;
    shots.setInterval(50);
    QObject::connect(&shots, &QTimer::timeout, [&] {
        if (!opt.shots.isEmpty() && !runningShot && bar->value() >= 30) {
            runningShot = true;
            form->grab().save(opt.shots + QStringLiteral("/progress_running.png"));
        }
        if (form->isVisible() && cancel->text() == QLatin1String("Ok")) {
            shots.stop();
            if (!opt.shots.isEmpty())
                form->grab().save(opt.shots + QStringLiteral("/progress_summary.png"));
            cancel->click();
        }
    });

    clock.start();
    probe.start();
    shots.start();
    QTimer::singleShot(0, w.get(), [&] {
        w->convertChecked();
        app.quit();
    });
    app.exec();
    const qint64 total = clock.elapsed();

    const QStringList log = logView->toPlainText().split(u'\n');
    std::printf("files %lld, threads %d: %lld ms; longest UI pause %lld ms (UI thread busy %lld "
                "ms of it), %lld pauses over 100 ms, %lld ticks\n",
                static_cast<long long>(sources.size()), opt.threads, static_cast<long long>(total),
                static_cast<long long>(longest), static_cast<long long>(longestCpu),
                static_cast<long long>(over100), static_cast<long long>(ticks));
    std::printf("most UI-thread CPU between two ticks: %lld ms, at %lld ms\n",
                static_cast<long long>(busiest), static_cast<long long>(busiestAt));
    for (qsizetype i = qMax<qsizetype>(0, log.size() - 3); i < log.size(); ++i)
        std::printf("  %s\n", qPrintable(log.at(i)));
    return 0;
}
