// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-convert over machines and jobs: inputs from a list (--files-from, -0), a stable share
// of them (--shard K/N), and the record of what each input became (--report, JSON lines).
#include "support/test_env.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The report's lines as objects; a line that is no JSON object fails the test.
QList<QJsonObject> reportLines(const QString& path) {
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    if (!all.isEmpty() && !all.endsWith('\n'))
        return {};
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {};
        lines << doc.object();
    }
    return lines;
}

// The partition README documents: 64-bit FNV-1a of the name's bytes, modulo N, plus 1.
int shardOf(const QByteArray& name, int count) {
    quint64 hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= quint64(quint8(c));
        hash *= 1099511628211ull;
    }
    return int(hash % quint64(count)) + 1;
}

bool wholeJpeg(const QString& path) {
    QImageReader reader(path);
    return reader.format() == "jpeg" && !reader.read().isNull();
}

} // namespace

class TestLumaportScale : public QObject {
    Q_OBJECT
private slots:
    void init();
    void shardsTakeEachFileOnce_data();
    void shardsTakeEachFileOnce();
    void filesFromOddNames_data();
    void filesFromOddNames();
    void reportCountsEveryInput();
    void reportAppendsAcrossRuns();
    void reportOnFullDisk();
    void runErrors_data();
    void runErrors();
    void usageErrors_data();
    void usageErrors();
    void helpNamesEveryNewOption();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString src_;
    QString out_;
};

void TestLumaportScale::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    src_ = dir_->filePath(QStringLiteral("src"));
    out_ = dir_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src_));
}

// N runs, --shard 1/N ... N/N over one set of inputs (a folder tree walked with -r, or a list):
// every input is converted by exactly one of them, the one the documented hash names, and the
// N reports together count every input once.
void TestLumaportScale::shardsTakeEachFileOnce_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("fromList");
    QTest::newRow("1/1..4/4, folder") << 4 << false;
    QTest::newRow("1/1..3/3, list") << 3 << true;
    QTest::newRow("1/1, everything") << 1 << false;
}

void TestLumaportScale::shardsTakeEachFileOnce() {
    QFETCH(int, count);
    QFETCH(bool, fromList);
    QStringList names; // below src_
    for (int i = 0; i < 14; ++i)
        names << QStringLiteral("%1/IMG_%2.heic").arg(i % 3 ? "a" : "b/c").arg(i);
    QByteArray list;
    for (const QString& name : names) {
        QVERIFY(copyFixture("one.heic", src_ + u'/' + name));
        list += name.toUtf8() + '\n';
    }
    QStringList expected;
    for (int k = 1; k <= count; ++k) {
        const QString report = dir_->filePath(QStringLiteral("report-%1.jsonl").arg(k));
        const QStringList shard = {"--shard",
                                   QStringLiteral("%1/%2").arg(k).arg(count),
                                   "--report",
                                   report,
                                   "-o",
                                   out_,
                                   "--keep-structure",
                                   "-r"};
        // From a list the names are as written there; from a folder, below it.
        const ToolRun r = fromList ? runTool(shard + QStringList{"--files-from", "-"}, src_, list)
                                   : runTool(shard + QStringList{src_}, src_);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        for (const QJsonObject& line : reportLines(report)) {
            QCOMPARE(line["status"].toString(), "converted");
            const QString input = line["input"].toString();
            const QString name = fromList ? input : QDir(src_).relativeFilePath(input);
            QCOMPARE(shardOf(name.toUtf8(), count), k);
            expected << name;
        }
    }
    expected.sort();
    QStringList all = names;
    all.sort();
    QCOMPARE(expected, all); // each once, none left out
    // Files named (in the list) go to DIR itself, files found keep their sub-folders.
    QStringList outputs;
    for (const QString& name : names)
        outputs << (fromList ? QFileInfo(name).completeBaseName() : name.chopped(5)) + ".jpg";
    outputs.sort();
    QCOMPARE(filesUnder(out_), outputs);
}

// Names from a list as they are, byte for byte: spaces, a leading space, a tab, a name with a new
// line (only -0 can carry it), letters beyond ASCII; a folder listed is walked; empty lines and a
// missing file do not stop the others.
void TestLumaportScale::filesFromOddNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("nul");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("trailing");
    const QStringList odd = {"with space.heic", " leading.heic", "tab\there.heic", "fünf ünï.heic",
                             "folder"};
    QTest::newRow("lines on standard input") << odd << false << false << "\n";
    QTest::newRow("lines in a file, no last new line") << odd << false << true << "";
    QTest::newRow("-0 on standard input")
        << odd + QStringList{"new\nline.heic"} << true << false << QString(QChar(0));
    QTest::newRow("-0 in a file") << odd + QStringList{"new\nline.heic"} << true << true << "";
}

void TestLumaportScale::filesFromOddNames() {
    QFETCH(QStringList, names);
    QFETCH(bool, nul);
    QFETCH(bool, fromFile);
    QFETCH(QString, trailing);
    const char end = nul ? '\0' : '\n';
    QByteArray list;
    QStringList outputs;
    for (const QString& name : names) {
        if (name == QLatin1String("folder")) {
            QVERIFY(copyFixture("one.avif", src_ + "/folder/in folder.avif"));
            outputs << "in folder.jpg";
        } else {
            QVERIFY(copyFixture("one.heic", src_ + u'/' + name));
            outputs << name.chopped(5) + ".jpg";
        }
        list += name.toUtf8() + end + end; // an empty name between: passed over
    }
    list += QByteArray("missing.heic") + trailing.toUtf8();
    QStringList args = {"-o", out_, "--report", dir_->filePath("r.jsonl")};
    if (nul)
        args << "-0";
    ToolRun r;
    if (fromFile) {
        QFile f(dir_->filePath("list"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(list);
        f.close();
        r = runTool(args + QStringList{"--files-from", f.fileName()}, src_);
    } else {
        r = runTool(args + QStringList{"--files-from=-"}, src_, list);
    }
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "lumaport-convert: missing.heic: no such file or folder\n");
    outputs.sort();
    QCOMPARE(filesUnder(out_), outputs);
    for (const QString& name : outputs)
        QVERIFY2(wholeJpeg(out_ + u'/' + name), qPrintable(name));
    const QList<QJsonObject> lines = reportLines(dir_->filePath("r.jsonl"));
    QCOMPARE(lines.size(), names.size() + 1);
    QStringList inputs;
    for (const QJsonObject& line : lines)
        inputs << line["input"].toString();
    for (const QString& name : names)
        QVERIFY2(inputs.contains(name == QLatin1String("folder") ? "folder/in folder.avif" : name),
                 qPrintable(name));
}

// One line per input, whatever became of it: converted (its outputs, their bytes), skipped (the
// output that was there), failed with the reason (damaged, not HEIF, missing, a clash); every
// line is JSON with every field.
void TestLumaportScale::reportCountsEveryInput() {
    QVERIFY(copyFixture("one.heic", src_ + "/good.heic"));
    QVERIFY(copyFixture("three.heic", src_ + "/three.heic"));
    QVERIFY(copyFixture("truncated.heic", src_ + "/damaged.heic"));
    QVERIFY(copyFixture("not_heif.heic", src_ + "/other.heic"));
    QVERIFY(copyFixture("one.heic", src_ + "/there.heic"));
    QVERIFY(copyFixture("one.avif", src_ + "/x.avif"));
    QVERIFY(copyFixture("one.heic", src_ + "/x.heic"));
    QVERIFY(QDir().mkpath(out_));
    QFile there(out_ + "/there.jpg");
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.write("old");
    there.close();
    const QString report = dir_->filePath("report.jsonl");
    const ToolRun r =
        runTool({"-j", "2", "--report", report, "-o", out_, src_, src_ + "/missing.heic"});
    QCOMPARE(r.exitCode, 1);

    const QList<QJsonObject> lines = reportLines(report);
    QCOMPARE(lines.size(), 8);
    QMap<QString, QJsonObject> byName;
    for (const QJsonObject& line : lines) {
        for (const char* field :
             {"input", "outputs", "status", "reason", "bytes", "seconds", "host"})
            QVERIFY2(line.contains(QLatin1String(field)), field);
        QVERIFY(!line["host"].toString().isEmpty());
        QVERIFY(line["seconds"].toDouble() >= 0);
        byName.insert(QFileInfo(line["input"].toString()).fileName(), line);
    }
    QCOMPARE(byName.size(), 8);

    const QJsonObject good = byName["good.heic"];
    QCOMPARE(good["status"].toString(), "converted");
    QCOMPARE(good["reason"].toString(), "");
    QCOMPARE(good["outputs"].toArray(), QJsonArray{out_ + "/good.jpg"});
    QCOMPARE(good["bytes"].toInteger(), QFileInfo(out_ + "/good.jpg").size());
    QVERIFY(good["seconds"].toDouble() > 0);

    const QJsonObject three = byName["three.heic"];
    QCOMPARE(three["outputs"].toArray(),
             (QJsonArray{out_ + "/three-1.jpg", out_ + "/three-2.jpg", out_ + "/three-3.jpg"}));
    qint64 bytes = 0;
    for (const char* name : {"three-1.jpg", "three-2.jpg", "three-3.jpg"})
        bytes += QFileInfo(out_ + u'/' + QLatin1String(name)).size();
    QCOMPARE(three["bytes"].toInteger(), bytes);

    const QJsonObject skipped = byName["there.heic"];
    QCOMPARE(skipped["status"].toString(), "skipped");
    QCOMPARE(skipped["reason"].toString(), "output already there");
    QCOMPARE(skipped["outputs"].toArray(), QJsonArray{out_ + "/there.jpg"});
    QCOMPARE(skipped["bytes"].toInteger(), 0);

    for (const char* name : {"damaged.heic", "other.heic", "missing.heic", "x.heic"}) {
        const QJsonObject failed = byName[QLatin1String(name)];
        QCOMPARE(failed["status"].toString(), "failed");
        QCOMPARE(failed["outputs"].toArray(), QJsonArray());
        // The reason is the one stderr gives for that file.
        const QString reason = failed["reason"].toString();
        QVERIFY2(!reason.isEmpty(), name);
        QVERIFY2(r.err.contains(failed["input"].toString() + ": " + reason + u'\n'), name);
    }
    QVERIFY(byName["damaged.heic"]["reason"].toString().startsWith("The input file is damaged"));
    QCOMPARE(byName["missing.heic"]["reason"].toString(), "no such file or folder");
    QCOMPARE(byName["x.heic"]["reason"].toString(),
             src_ + "/x.avif is converted to " + out_ + "/x.jpg too; --rename keeps both");
}

// A run that is started again adds its lines to the report: nothing of the first is lost, and
// what the first converted is now skipped.
void TestLumaportScale::reportAppendsAcrossRuns() {
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(copyFixture("one.avif", src_ + "/b.avif"));
    const QString report = dir_->filePath("report.jsonl");
    QCOMPARE(runTool({"--report", report, "-o", out_, src_ + "/a.heic"}).exitCode, 0);
    QCOMPARE(runTool({"--report", report, "-o", out_, src_}).exitCode, 0);
    const QList<QJsonObject> lines = reportLines(report);
    QStringList seen;
    for (const QJsonObject& line : lines)
        seen << QFileInfo(line["input"].toString()).fileName() + u' ' + line["status"].toString();
    QCOMPARE(seen, (QStringList{"a.heic converted", "a.heic skipped", "b.avif converted"}));
}

// A report that cannot take more (a full disk): the conversions go on, one clear line says the
// record is incomplete, and the exit code is 1.
void TestLumaportScale::reportOnFullDisk() {
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("No /dev/full here");
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(copyFixture("one.heic", src_ + "/b.heic"));
    const ToolRun r = runTool({"--report", "/dev/full", "-o", out_, src_});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
             "lumaport-convert: cannot write to the report /dev/full: No space left on device\n");
    QCOMPARE(filesUnder(out_), (QStringList{"a.jpg", "b.jpg"}));
}

// A report that cannot be written or a list that cannot be read stop the run before anything
// is converted: exit 1 and the reason.
void TestLumaportScale::runErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("report in a missing folder")
        << QStringList{"--report", "nowhere/r.jsonl", "src"}
        << "cannot write the report nowhere/r.jsonl: No such file or directory";
    QTest::newRow("report is a folder")
        << QStringList{"--report", "src", "src"} << "cannot write the report src: Is a directory";
    QTest::newRow("missing list") << QStringList{"--files-from", "nolist"}
                                  << "cannot read the list nolist: No such file or directory";
    QTest::newRow("list is a folder")
        << QStringList{"--files-from", "src"} << "cannot read the list src: Is a directory";
}

void TestLumaportScale::runErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    const ToolRun r = runTool(args + QStringList{"-o", "out"}, dir_->path());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "lumaport-convert: " + error + u'\n');
    QVERIFY(r.out.isEmpty());
    QCOMPARE(filesUnder(src_), QStringList{"a.heic"});
    QVERIFY(!QFileInfo::exists(out_));
}

// The new options' wrong forms: 64 and the reason.
void TestLumaportScale::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    const QString shard = "--shard takes K/N, part K of N parts, 1 <= K <= N (such as 2/4)";
    QTest::newRow("shard 0/4") << QStringList{"--shard", "0/4", "a"} << shard;
    QTest::newRow("shard 5/4") << QStringList{"--shard", "5/4", "a"} << shard;
    QTest::newRow("shard 1/0") << QStringList{"--shard=1/0", "a"} << shard;
    QTest::newRow("shard without N") << QStringList{"--shard", "2", "a"} << shard;
    QTest::newRow("shard words") << QStringList{"--shard", "one/two", "a"} << shard;
    QTest::newRow("shard missing") << QStringList{"a", "--shard"} << shard;
    QTest::newRow("-0 alone") << QStringList{"-0", "a"} << "-0 needs --files-from";
    QTest::newRow("files-from empty")
        << QStringList{"--files-from="}
        << "--files-from takes a file listing the inputs, or - for standard input";
    QTest::newRow("report missing")
        << QStringList{"a", "--report"} << "--report takes a file to write";
    QTest::newRow("new-only alone") << QStringList{"--new-only", "a"} << "--new-only needs --watch";
    QTest::newRow("watch and list") << QStringList{"--watch", "--files-from", "l", "a"}
                                    << "--watch takes folders, not --files-from";
    QTest::newRow("watch nothing") << QStringList{"--watch"} << "no input file or folder given";
}

void TestLumaportScale::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const ToolRun r = runTool(args, dir_->path());
    QCOMPARE(r.exitCode, 64);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("lumaport-convert: " + reason + "\nUsage: "), qPrintable(r.err));
}

// --help names each of these options and says what --watch's exit codes mean.
void TestLumaportScale::helpNamesEveryNewOption() {
    const ToolRun r = runTool({"--help"});
    QCOMPARE(r.exitCode, 0);
    for (const char* text : {"--files-from FILE", "-0, --null", "--shard K/N", "FNV-1a-64",
                             "--report FILE", "--watch ", "--new-only", "--watch, once stopped"})
        QVERIFY2(r.out.contains(QLatin1String(text)), text);
}

QTEST_GUILESS_MAIN(TestLumaportScale)
#include "tst_lumaport_scale.moc"
