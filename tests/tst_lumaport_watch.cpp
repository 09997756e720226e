// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-convert --watch: files that arrive in watched folders are converted once each and
// only when complete (closed after writing, or moved in); sub-folders with -r, new ones too;
// what is there at the start first unless --new-only; a restart skips what was converted; a
// folder that vanishes is said; SIGINT and SIGTERM end it with no temporary file left.
#include "support/test_env.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// Generous (the machine running the tests may be busy with many other things), yet short
// enough that a test fails with its reason before QtTest's watchdog ends the whole suite.
constexpr int kWaitMs = 60000;

// A watch running in the background, its output gathered as it comes.
class Watcher {
public:
    ~Watcher() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(kWaitMs);
        }
    }

    // Starts `lumaport-convert --watch ARGS` and waits until it watches every named folder.
    bool start(const QStringList& args, int folders) {
        p_.start(binPath(QStringLiteral("lumaport-convert")), QStringList{"--watch"} + args);
        if (!p_.waitForStarted(kWaitMs))
            return false;
        QDeadlineTimer deadline(kWaitMs);
        while (out().count(QLatin1String("Watching ")) < folders) {
            if (deadline.hasExpired() || p_.state() != QProcess::Running)
                return false;
            p_.waitForReadyRead(200);
        }
        return true;
    }

    QString out() {
        out_ += QString::fromUtf8(p_.readAllStandardOutput());
        return out_;
    }
    QString err() {
        err_ += QString::fromUtf8(p_.readAllStandardError());
        return err_;
    }
    bool running() const { return p_.state() == QProcess::Running; }
    qint64 pid() const { return p_.processId(); }

    // Sends `signal` and waits for the end; its exit code, -1 when it died of a signal or hung.
    int stop(int signal) {
        ::kill(pid_t(p_.processId()), signal);
        return ended();
    }
    int ended() {
        if (!p_.waitForFinished(kWaitMs) || p_.exitStatus() != QProcess::NormalExit)
            return -1;
        out();
        err();
        return p_.exitCode();
    }

private:
    QProcess p_;
    QString out_;
    QString err_;
};

QList<QJsonObject> reportLines(const QString& path) {
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

// "name status" for each line of the report, in order.
QStringList reported(const QString& path) {
    QStringList seen;
    for (const QJsonObject& line : reportLines(path))
        seen << QFileInfo(line["input"].toString()).fileName() + u' ' + line["status"].toString();
    return seen;
}

bool wholeJpeg(const QString& path) {
    QImageReader reader(path);
    return reader.format() == "jpeg" && !reader.read().isNull();
}

QByteArray fixtureBytes(const QString& name) {
    QFile f(fixturePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The processes `pid` started that still run.
QStringList childrenOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestLumaportWatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void convertsOnlyWhenComplete();
    void arrivalsConverted_data();
    void arrivalsConverted();
    void newOnlyThenRestart();
    void stopSignalEndsCleanly_data();
    void stopSignalEndsCleanly();
    void vanishedFolder();
    void watchErrors_data();
    void watchErrors();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString src_;
    QString out_;
    QString report_;
};

void TestLumaportWatch::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    src_ = dir_->filePath(QStringLiteral("src"));
    out_ = dir_->filePath(QStringLiteral("out"));
    report_ = dir_->filePath(QStringLiteral("report.jsonl"));
    QVERIFY(QDir().mkpath(src_));
}

// A file written in pieces, one open for writing when the watch starts, one already there:
// the one there is converted first; the others only after their writer closes them, once each.
// A complete file copied in meanwhile shows that the watch had seen the pieces and waited.
void TestLumaportWatch::convertsOnlyWhenComplete() {
    QVERIFY(copyFixture("one.heic", src_ + "/there.heic"));
    const QByteArray photo = fixtureBytes("three.heic");
    QVERIFY(photo.size() > 300);
    QFile early(src_ + "/early.heic");
    QVERIFY(early.open(QIODevice::WriteOnly));
    early.write(photo.left(100));
    QVERIFY(early.flush());

    Watcher w;
    QVERIFY2(w.start({"-o", out_, "--report", report_, src_}, 1), qPrintable(w.err()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out_ + "/there.jpg"), kWaitMs);

    QFile slow(src_ + "/slow.heic");
    QVERIFY(slow.open(QIODevice::WriteOnly));
    slow.write(photo.left(photo.size() / 3));
    QVERIFY(slow.flush());
    QVERIFY(copyFixture("one.avif", src_ + "/marker.avif"));
    QTRY_COMPARE_WITH_TIMEOUT(
        reported(report_), (QStringList{"there.heic converted", "marker.avif converted"}), kWaitMs);
    slow.write(photo.mid(photo.size() / 3, photo.size() / 3));
    QVERIFY(slow.flush());

    slow.write(photo.mid(2 * (photo.size() / 3)));
    slow.close();
    early.write(photo.mid(100));
    early.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out_ + "/slow-3.jpg") &&
                                 QFileInfo::exists(out_ + "/early-3.jpg"),
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(reportLines(report_).size(), 4, kWaitMs);
    QCOMPARE(w.stop(SIGTERM), 0);
    QStringList seen = reported(report_);
    QCOMPARE(seen.mid(0, 2), (QStringList{"there.heic converted", "marker.avif converted"}));
    seen.sort();
    QCOMPARE(seen, (QStringList{"early.heic converted", "marker.avif converted",
                                "slow.heic converted", "there.heic converted"}));
    for (const QString& name : filesUnder(out_))
        QVERIFY2(wholeJpeg(out_ + u'/' + name), qPrintable(name));
    QCOMPARE(filesUnder(out_).size(), 8);
    QCOMPARE(w.out().count(QLatin1String("Converted ")), 4);
    QVERIFY2(w.out().contains("Converted " + src_ + "/slow.heic to " + out_ + "/slow-1.jpg, " +
                              out_ + "/slow-2.jpg, " + out_ + "/slow-3.jpg\n"),
             qPrintable(w.out()));
    QVERIFY2(w.err().isEmpty(), qPrintable(w.err()));
}

// Files that arrive otherwise than by a copy: moved in from elsewhere, in a folder made after
// the start (-r), several levels made at once, a folder moved in with its files. Outputs go
// beside their inputs, or keep their sub-folders in -o DIR with --keep-structure.
void TestLumaportWatch::arrivalsConverted_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("outputs"); // under out_, or under src_ without -o
    QTest::newRow("file moved in") << "move file" << QStringList() << QStringList{"a.jpg"};
    QTest::newRow("file moved in, -o")
        << "move file" << QStringList{"-o", "OUT"} << QStringList{"a.jpg"};
    QTest::newRow("new sub-folder, -r")
        << "new folder" << QStringList{"-r"} << QStringList{"new/a.jpg"};
    QTest::newRow("new folders at once, -r --keep-structure")
        << "new folders" << QStringList{"-r", "--keep-structure", "-o", "OUT"}
        << QStringList{"x/y/z/a.jpg"};
    QTest::newRow("folder moved in, -r")
        << "move folder" << QStringList{"-r", "--keep-structure", "-o", "OUT"}
        << QStringList{"moved/a.jpg", "moved/inner/b.jpg"};
    QTest::newRow("new sub-folder without -r: not watched")
        << "new folder" << QStringList() << QStringList();
}

void TestLumaportWatch::arrivalsConverted() {
    QFETCH(QString, how);
    QFETCH(QStringList, options);
    QFETCH(QStringList, outputs);
    const bool toOut = options.contains("OUT");
    options.replaceInStrings(QStringLiteral("OUT"), out_);
    const QString outside = dir_->filePath("outside");
    QVERIFY(copyFixture("one.heic", outside + "/a.heic"));
    QVERIFY(copyFixture("one.avif", outside + "/inner/b.avif"));

    // One at a time: when the marker below is recorded, whatever came before it is done.
    Watcher w;
    QVERIFY2(w.start(options + QStringList{"-j", "1", "--report", report_, src_}, 1),
             qPrintable(w.err()));
    if (how == QLatin1String("move file")) {
        QVERIFY(QFile::rename(outside + "/a.heic", src_ + "/a.heic"));
    } else if (how == QLatin1String("new folder")) {
        QVERIFY(QDir().mkdir(src_ + "/new"));
        QVERIFY(copyFixture("one.heic", src_ + "/new/a.heic"));
    } else if (how == QLatin1String("new folders")) {
        QVERIFY(copyFixture("one.heic", src_ + "/x/y/z/a.heic")); // mkpath, then the copy
    } else {
        QVERIFY(QDir().rename(outside, src_ + "/moved"));
    }
    // A marker at the top shows when the watch has seen what came before it.
    QVERIFY(copyFixture("one.heic", src_ + "/marker.heic"));
    const QString base = toOut ? out_ : src_;
    QTRY_VERIFY_WITH_TIMEOUT(reported(report_).contains("marker.heic converted"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(reportLines(report_).size(), outputs.size() + 1, kWaitMs);
    QCOMPARE(w.stop(SIGTERM), 0);
    for (const QString& name : outputs)
        QVERIFY2(wholeJpeg(base + u'/' + name), qPrintable(name));
    for (const QJsonObject& line : reportLines(report_))
        QCOMPARE(line["status"].toString(), "converted");
    QStringList expected = outputs + QStringList{"marker.jpg"};
    expected.sort();
    if (toOut)
        QCOMPARE(filesUnder(out_), expected);
    else
        QCOMPARE(filesUnder(src_).filter(QLatin1String(".jpg")), expected);
}

// --new-only leaves what is there; a second watch started without it converts that, and skips
// what the first converted (its output is there).
void TestLumaportWatch::newOnlyThenRestart() {
    QVERIFY(copyFixture("one.heic", src_ + "/before.heic"));
    {
        Watcher w;
        QVERIFY(w.start({"--new-only", "-o", out_, "--report", report_, src_}, 1));
        QVERIFY(copyFixture("one.avif", src_ + "/after.avif"));
        // Recorded, so its conversion has ended: a stop during it would end it unrecorded.
        QTRY_COMPARE_WITH_TIMEOUT(reported(report_), QStringList{"after.avif converted"}, kWaitMs);
        QCOMPARE(w.stop(SIGINT), 0);
        QCOMPARE(filesUnder(out_), QStringList{"after.jpg"});
    }
    Watcher again;
    QVERIFY(again.start({"-o", out_, "--report", report_, src_}, 1));
    QTRY_COMPARE_WITH_TIMEOUT(reportLines(report_).size(), 3, kWaitMs);
    QCOMPARE(again.stop(SIGTERM), 0);
    QCOMPARE(reported(report_),
             (QStringList{"after.avif converted", "after.avif skipped", "before.heic converted"}));
    QVERIFY2(again.out().contains("Stopped: 1 converted, 1 skipped (output already there), 0 "
                                  "failed, "),
             qPrintable(again.out()));
}

// SIGINT or SIGTERM while a large photo is being converted: the conversion is ended, its
// temporary file removed, nothing half-written stays, and the watch exits with 0 (stopping is
// how it ends) after its summary.
void TestLumaportWatch::stopSignalEndsCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestLumaportWatch::stopSignalEndsCleanly() {
    QFETCH(int, signal);
    const QString big = corpusPath(QStringLiteral("samsung_s24ultra_200mp_grid768_irot270.heic"));
    Watcher w;
    QVERIFY(w.start({"-o", out_, src_}, 1));
    if (!big.isEmpty() && QFileInfo::exists(big))
        QVERIFY(QFile::copy(big, src_ + "/big.heic"));
    else
        QVERIFY(copyFixture("three.heic", src_ + "/big.heic")); // may end before the signal
    QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(w.pid()).isEmpty() || !filesUnder(out_).isEmpty(),
                             kWaitMs);
    const QStringList children = childrenOf(w.pid());
    QCOMPARE(w.stop(signal), 0);
    for (const QString& child : children)
        QVERIFY2(!QFileInfo::exists("/proc/" + child), qPrintable(child));
    for (const QString& name : filesUnder(out_))
        QVERIFY2(wholeJpeg(out_ + u'/' + name), qPrintable(name)); // no staged file
    QVERIFY2(w.out().contains("Stopped: "), qPrintable(w.out()));
    QVERIFY2(w.err().isEmpty(), qPrintable(w.err()));
}

// A watched folder that is deleted is said on a line of its own; the watch goes on with the
// others, and ends with 1 when none is left.
void TestLumaportWatch::vanishedFolder() {
    const QString other = dir_->filePath("other");
    QVERIFY(QDir().mkpath(other + "/sub"));
    Watcher w;
    QVERIFY(w.start({"-r", "-o", out_, src_, other}, 2));
    QVERIFY(QDir(src_).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(w.err().contains("\n") || !w.running(), kWaitMs);
    QCOMPARE(w.err(), "lumaport-convert: " + src_ +
                          ": the watched folder is gone (deleted, moved or unmounted)\n");
    QVERIFY(copyFixture("one.heic", other + "/sub/a.heic"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out_ + "/a.jpg"), kWaitMs);
    QVERIFY(QDir(other).removeRecursively());
    QCOMPARE(w.ended(), 1);
    QVERIFY2(w.err().endsWith("the watched folder is gone (deleted, moved or unmounted)\n"
                              "lumaport-convert: no watched folder is left\n"),
             qPrintable(w.err()));
    QVERIFY2(w.out().contains("1 converted, 0 skipped (output already there), 2 failed"),
             qPrintable(w.out()));
}

// A folder that cannot be watched stops the watch before it starts: exit 1 and the reason.
void TestLumaportWatch::watchErrors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "no such folder";
    QTest::newRow("a file") << "file.heic"
                            << "not a folder";
}

void TestLumaportWatch::watchErrors() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(copyFixture("one.heic", src_ + "/file.heic"));
    const ToolRun r = runTool({"--watch", "-o", out_, src_, name}, src_);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "lumaport-convert: cannot watch " + name + ": " + reason + u'\n');
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFileInfo::exists(out_));
}

QTEST_GUILESS_MAIN(TestLumaportWatch)
#include "tst_lumaport_watch.moc"
