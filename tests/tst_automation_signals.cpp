// SPDX-License-Identifier: GPL-3.0-or-later
// The built program in automation mode, stopped by a signal while it converts: SIGTERM and
// SIGINT stop the run as "Cancel" does, end the helpers at once, write the summary and exit with
// 2; after SIGKILL, which the program cannot see, its helpers end by themselves. Either way no
// helper goes on writing and no staged file is left.
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <signal.h>
#include <unistd.h>

namespace {

// Files converted by the small rows: far more than convert before the first output is seen.
constexpr int kManyFiles = 200;
// The corpus's 200-megapixel photo: to PNG, a conversion of many seconds even on an idle
// machine (to JPEG it takes about two, too short to be caught under way).
const char* const kLargePhoto = "samsung_s24ultra_200mp_grid768_irot270.heic";

QString storeText(const QString& output, int codec) {
    return QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n"
                          "\"output\"=\"%1\"\r\n"
                          "\"threads\"=dword:00000001\r\n"
                          "\"codec\"=dword:%2\r\n"
                          "\"overwrite\"=dword:00000000\r\n"
                          "\"checkupdates\"=dword:00000000\r\n")
        .arg(output)
        .arg(codec, 8, 10, QLatin1Char('0'));
}

// The helper processes started by the program under test: the build's helper, with the test's
// runtime folder in their environment (they inherit the program's).
QList<qint64> helpersOf(const QString& marker) {
    const QString helper =
        QFileInfo(binPath(QStringLiteral("lumaport-heifhost"))).canonicalFilePath();
    const QByteArray wanted = "XDG_RUNTIME_DIR=" + QFile::encodeName(marker);
    QList<qint64> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != helper)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(wanted))
            found << id;
    }
    return found;
}

// Seconds of processor time a process has used (user and system).
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Waits until `done` holds, up to `limitMs`; true when it did.
template <class Done> bool waitFor(Done done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(20);
        // A QProcess learns that its program ended from the event loop.
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace

class TestAutomationSignals : public QObject {
    Q_OBJECT
private slots:
    void testStop_data();
    void testStop();
};

void TestAutomationSignals::testStop_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("large"); // one long conversion (corpus) instead of many short ones
    QTest::newRow("SIGTERM, many files") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, many files") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, a long conversion") << int(SIGTERM) << true;
    QTest::newRow("SIGKILL, a long conversion") << int(SIGKILL) << true;
}

void TestAutomationSignals::testStop() {
    QFETCH(int, signal);
    QFETCH(bool, large);
    if (large && !corpusAvailable())
        QSKIP("The shared corpus is not present");
    TestStore store;
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString src = work.filePath("src");
    const QString out = work.filePath("out");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    if (large) {
        QVERIFY(QFile::copy(corpusPath(QString::fromLatin1(kLargePhoto)), src + "/large.heic"));
    } else {
        for (int i = 0; i < kManyFiles; ++i)
            QVERIFY(QFile::copy(fixturePath("grid.heic"), src + QStringLiteral("/%1.heic").arg(i)));
    }
    store.writeUser(storeText(out, large ? 1 : 0));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), store.dir());
    program.setProcessEnvironment(env);
    program.start(binPath(QStringLiteral("lumaport")), {"/AUTOMATE", src});
    QVERIFY(program.waitForStarted(10000));

    // Under way: the first output is there, or the helper has spent a while on the large photo
    // (its description takes milliseconds; the conversion, many seconds).
    const bool underWay = waitFor(
        [&] {
            if (program.state() != QProcess::Running)
                return true;
            if (!large)
                return !QDir(out).entryList(QDir::Files).isEmpty();
            const QList<qint64> helpers = helpersOf(store.dir());
            return std::any_of(helpers.begin(), helpers.end(),
                               [](qint64 pid) { return cpuSeconds(pid) > 2.0; });
        },
        300000);
    QVERIFY(underWay);
    QVERIFY2(program.state() == QProcess::Running, "the run ended before it could be stopped");
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(300000));
    const QString stdoutText = QString::fromUtf8(program.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(program.readAllStandardError());
    const QString seen = QStringLiteral("stdout:\n%1\nstderr:\n%2").arg(stdoutText, stderrText);

    if (signal == SIGKILL) {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    } else {
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(seen));
        QVERIFY2(program.exitCode() == 2, qPrintable(seen)); // stopped with files left
        QVERIFY2(stdoutText.contains("Conversion stopped at: "), qPrintable(seen));
        QVERIFY2(stdoutText.contains("Failed to convert "), qPrintable(seen));
        QVERIFY2(!stdoutText.contains(QStringLiteral("Processed %1 file(s).").arg(kManyFiles)),
                 qPrintable(seen));
    }
    // No helper goes on: those of a stopped run were ended with it, and one whose program was
    // killed ends when it sees the program gone (a helper that went on would write its output).
    QVERIFY2(waitFor([&] { return helpersOf(store.dir()).isEmpty(); }, 120000), qPrintable(seen));
    // Nothing half-written: no staged file, and the long conversion wrote nothing at all.
    const QStringList hidden = QDir(out)
                                   .entryList(QDir::Files | QDir::Hidden)
                                   .filter(QRegularExpression(QStringLiteral("^\\.")));
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u' ')));
    if (large)
        QVERIFY2(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty(), qPrintable(seen));
    else
        QVERIFY(QDir(out).entryList(QDir::Files).size() < kManyFiles);
}

QTEST_GUILESS_MAIN(TestAutomationSignals)
#include "tst_automation_signals.moc"
