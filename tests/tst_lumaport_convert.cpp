// SPDX-License-Identifier: GPL-3.0-or-later
// lumaport-convert as scripts run it: the one-file form as it always was, and the batch form
// (files and folders, an output folder, the rules for outputs that are there, several files at
// once, each in a process of its own), with its exit codes and its messages.
#include "support/test_env.h"
#include "support/tool_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

using Run = ToolRun;

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture a reader takes whole, in the format of its extension (WebP and AVIF, which Qt does
// not read here, by their signatures: tst_webp_avif_output reads them whole).
bool wholePicture(const QString& path) {
    if (path.endsWith(QLatin1String(".webp"))) {
        const QByteArray d = contents(path);
        return d.startsWith("RIFF") && d.mid(8, 4) == "WEBP" && d.size() > 30;
    }
    if (path.endsWith(QLatin1String(".avif")))
        return contents(path).mid(4, 8) == "ftypavif";
    QImageReader reader(path);
    const QByteArray want = path.endsWith(QLatin1String(".png")) ? "png" : "jpeg";
    return reader.format() == want && !reader.read().isNull();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestLumaportConvert : public QObject {
    Q_OBJECT
private slots:
    void init();
    void oneFileFormUnchanged_data();
    void oneFileFormUnchanged();
    void batchIntoFolder_data();
    void batchIntoFolder();
    void outputsBesideInputs();
    void existingOutputs_data();
    void existingOutputs();
    void twoInputsOneOutputName_data();
    void twoInputsOneOutputName();
    void oneFileRules_data();
    void oneFileRules();
    void twoRunsAtOnceIntoOneFolder_data();
    void twoRunsAtOnceIntoOneFolder();
    void inputsThatAreNoRegularFile_data();
    void inputsThatAreNoRegularFile();
    void controlCharactersInNames_data();
    void controlCharactersInNames();
    void avifNameThatIsThereIsAnInput();
    void batchPassesLosslessOn();
    void damagedFileAmongGoodOnes();
    void crashCostsThatFileOnly();
    void killedBatchTakesItsChildren();
    void cameraHifInFolderTree();
    void gainMapKeptUnlessAsked_data();
    void gainMapKeptUnlessAsked();
    void sharedPhotoOptions_data();
    void sharedPhotoOptions();
    void encodingOptionsReachTheFile_data();
    void encodingOptionsReachTheFile();
    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString src_;
    QString out_;
};

void TestLumaportConvert::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    src_ = dir_->filePath(QStringLiteral("src"));
    out_ = dir_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src_));
}

// INPUT OUTPUT [--quality N] [--one-core]: the library's code, "Converted ..." on stdout, the
// output's format from its extension, just as before the batch form existed.
void TestLumaportConvert::oneFileFormUnchanged_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("jpg") << "one.heic"
                         << "x.jpg" << QStringList() << 0;
    QTest::newRow("png, quality ignored") << "alpha.heic"
                                          << "x.png" << QStringList{"-q", "50"} << 0;
    QTest::newRow("--quality=N, one core")
        << "one.avif"
        << "x.JPEG" << QStringList{"--quality=70", "--one-core"} << 0;
    QTest::newRow("options first") << "one.heic"
                                   << "x.jpg" << QStringList{"--quality", "80"} << 0;
    QTest::newRow("webp") << "one.heic"
                          << "x.webp" << QStringList{"-q", "80"} << 0;
    QTest::newRow("webp lossless") << "alpha.heic"
                                   << "x.webp" << QStringList{"--lossless"} << 0;
    // An AVIF name that is not there is the output.
    QTest::newRow("avif") << "alpha.heic"
                          << "x.avif" << QStringList{"--speed", "9"} << 0;
    QTest::newRow("damaged") << "truncated.heic"
                             << "x.jpg" << QStringList() << 3;
    QTest::newRow("not HEIF") << "not_heif.heic"
                              << "x.jpg" << QStringList() << 1;
    QTest::newRow("unknown extension") << "one.heic"
                                       << "x.tiff" << QStringList() << 4;
    QTest::newRow("a folder as output") << "one.heic"
                                        << "." << QStringList() << 4;
}

void TestLumaportConvert::oneFileFormUnchanged() {
    QFETCH(QString, fixture);
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QVERIFY(QDir().mkpath(out_));
    const QString input = src_ + u'/' + fixture;
    QVERIFY(copyFixture(fixture, input));
    const QStringList args = QTest::currentDataTag() == QLatin1String("options first")
                                 ? options + QStringList{input, output}
                                 : QStringList{input, output} + options;
    const Run r = runTool(args, out_);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(r.out, "Converted " + input + " to " + output + u'\n');
        QVERIFY(r.err.isEmpty());
        QVERIFY(wholePicture(out_ + u'/' + output));
        QCOMPARE(filesUnder(out_), QStringList{output});
    } else {
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("lumaport-convert: " + input + ": "), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("(code %1)").arg(exitCode)), qPrintable(r.err));
        QVERIFY(filesUnder(out_).isEmpty());
    }
    if (output == QLatin1String("."))
        QVERIFY2(r.err.contains("is a folder: give it with -o"), qPrintable(r.err));
}

// Files and folders into -o: a named file whatever its name, a folder's HEIF-family files by
// extension in any case (.hif as .heif), sub-folders with -r, kept with --keep-structure; a file
// of three images gives three outputs.
void TestLumaportConvert::batchIntoFolder_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected");
    const QStringList top = {"a.jpg",   "b.jpg",   "c.jpg",   "d.jpg",    "e.jpg",
                             "f-1.jpg", "f-2.jpg", "f-3.jpg", "named.jpg"};
    QTest::newRow("top level only") << QStringList() << top;
    QTest::newRow("-r") << QStringList{"-r"} << top + QStringList{"g.jpg", "h.jpg"};
    QTest::newRow("-r --keep-structure -j 1") << QStringList{"-r", "--keep-structure", "-j", "1"}
                                              << top + QStringList{"deep/er/h.jpg", "sub/g.jpg"};
    QTest::newRow("-f png -j 3") << QStringList{"-f", "png", "-j", "3"}
                                 << QStringList{"a.png",   "b.png",   "c.png",
                                                "d.png",   "e.png",   "f-1.png",
                                                "f-2.png", "f-3.png", "named.png"};
    QTest::newRow("-f webp") << QStringList{"-f", "webp"}
                             << QStringList{"a.webp",   "b.webp",   "c.webp",
                                            "d.webp",   "e.webp",   "f-1.webp",
                                            "f-2.webp", "f-3.webp", "named.webp"};
    QTest::newRow("-f AVIF") << QStringList{"-f", "AVIF"}
                             << QStringList{"a.avif",   "b.avif",   "c.avif",
                                            "d.avif",   "e.avif",   "f-1.avif",
                                            "f-2.avif", "f-3.avif", "named.avif"};
}

void TestLumaportConvert::batchIntoFolder() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    const QString folder = src_ + QStringLiteral("/photos");
    QVERIFY(copyFixture("one.heic", folder + "/a.heic"));
    QVERIFY(copyFixture("one.heic", folder + "/b.HEIC"));
    QVERIFY(copyFixture("yuv444.heic", folder + "/c.heif"));
    QVERIFY(copyFixture("one.heic", folder + "/d.hif"));
    QVERIFY(copyFixture("one.avif", folder + "/e.AVIF"));
    QVERIFY(copyFixture("three.heic", folder + "/f.heic"));
    QVERIFY(copyFixture("one.heic", folder + "/sub/g.HIF"));
    QVERIFY(copyFixture("alpha.heic", folder + "/deep/er/h.heic"));
    // Not taken from a folder: other extensions, whatever they hold.
    QVERIFY(copyFixture("one.heic", folder + "/i.heic.bak"));
    QVERIFY(copyFixture("one.heic", folder + "/j.jpg"));
    // Named itself: taken whatever its name.
    QVERIFY(copyFixture("one.heic", src_ + "/named.photo"));

    const Run r = runTool(options + QStringList{"-o", out_, folder, src_ + "/named.photo"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY2(r.out.startsWith(QStringLiteral("%1 converted, 0 skipped").arg(expected.size() - 2)),
             qPrintable(r.out));
    expected.sort();
    QCOMPARE(filesUnder(out_), expected);
    for (const QString& name : expected)
        QVERIFY2(wholePicture(out_ + u'/' + name), qPrintable(name));
}

// Without -o each output goes beside its input, also for files found in sub-folders.
void TestLumaportConvert::outputsBesideInputs() {
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(copyFixture("one.avif", src_ + "/sub/b.avif"));
    const Run r = runTool({"-r", src_});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(filesUnder(src_), (QStringList{"a.heic", "a.jpg", "sub/b.avif", "sub/b.jpg"}));
    QVERIFY(wholePicture(src_ + "/sub/b.jpg"));
}

// Outputs that are there before the run (a.jpg, and b's first output b-1.jpg for a file of
// three images): left by default and with --skip-existing, replaced with --overwrite, kept with
// --rename, which writes the first free stem_N name (a_1.jpg is taken too, so a_2.jpg).
void TestLumaportConvert::existingOutputs_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("written"); // new pictures
    QTest::addColumn<QStringList>("kept");    // the old files, untouched
    QTest::addColumn<int>("skipped");
    const QStringList old = {"a.jpg", "a_1.jpg", "b-1.jpg"};
    QTest::newRow("default") << QStringList() << QStringList{"c.jpg"} << old << 2;
    QTest::newRow("--skip-existing")
        << QStringList{"--skip-existing"} << QStringList{"c.jpg"} << old << 2;
    QTest::newRow("--overwrite") << QStringList{"--overwrite"}
                                 << QStringList{"a.jpg", "b-1.jpg", "b-2.jpg", "b-3.jpg", "c.jpg"}
                                 << QStringList{"a_1.jpg"} << 0;
    QTest::newRow("--rename") << QStringList{"--rename"}
                              << QStringList{"a_2.jpg", "b_1-1.jpg", "b_1-2.jpg", "b_1-3.jpg",
                                             "c.jpg"}
                              << old << 0;
}

void TestLumaportConvert::existingOutputs() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, written);
    QFETCH(QStringList, kept);
    QFETCH(int, skipped);
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(copyFixture("three.heic", src_ + "/b.heic"));
    QVERIFY(copyFixture("one.avif", src_ + "/c.avif"));
    for (const QString& name :
         {QStringLiteral("a.jpg"), QStringLiteral("a_1.jpg"), QStringLiteral("b-1.jpg")})
        writeFile(out_ + u'/' + name, "old " + name.toUtf8());

    const Run r = runTool(options + QStringList{"-o", out_, src_});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("%1 converted, %2 skipped (output already there), "
                                             "0 failed")
                                  .arg(3 - skipped)
                                  .arg(skipped)),
             qPrintable(r.out));
    for (const QString& name : kept)
        QCOMPARE(contents(out_ + u'/' + name), "old " + name.toUtf8());
    for (const QString& name : written)
        QVERIFY2(wholePicture(out_ + u'/' + name), qPrintable(name));
    QStringList all = kept + written;
    all.removeDuplicates();
    all.sort();
    QCOMPARE(filesUnder(out_), all);
}

// Two inputs of one run with one output name (x.heic and x.avif into one folder): the second
// never replaces the first's output, nor is it dropped without a word. --rename keeps both.
// INPUT NAME.avif where NAME.avif is there: two photos to convert (to JPEG, beside them), as
// before AVIF was an output; the AVIF itself is left as it was.
void TestLumaportConvert::avifNameThatIsThereIsAnInput() {
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(copyFixture("one.avif", src_ + "/b.avif"));
    const QByteArray before = contents(src_ + "/b.avif");
    const Run r = runTool({src_ + "/a.heic", src_ + "/b.avif"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(filesUnder(src_), (QStringList{"a.heic", "a.jpg", "b.avif", "b.jpg"}));
    QCOMPARE(contents(src_ + "/b.avif"), before);
}

// --lossless reaches every file of a batch, each converted by a process of its own.
void TestLumaportConvert::batchPassesLosslessOn() {
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(copyFixture("alpha.heic", src_ + "/b.heic"));
    QVERIFY(copyFixture("three.heic", src_ + "/c.heic"));
    const Run r = runTool({"-f", "webp", "--lossless", "-j", "2", "-o", out_, src_});
    QCOMPARE(r.exitCode, 0);
    const QStringList outputs = {"a.webp", "b.webp", "c-1.webp", "c-2.webp", "c-3.webp"};
    QCOMPARE(filesUnder(out_), outputs);
    // A lossless picture is a VP8L chunk; a lossy one VP8 (with ALPH for alpha).
    for (const QString& name : outputs) {
        const QByteArray d = contents(out_ + u'/' + name);
        QVERIFY2(d.contains("VP8L") && !d.contains("VP8 "), qPrintable(name));
    }
}

void TestLumaportConvert::twoInputsOneOutputName_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outputs");
    QTest::newRow("default") << QStringList() << 1 << QStringList{"x.jpg"};
    QTest::newRow("--overwrite") << QStringList{"--overwrite"} << 1 << QStringList{"x.jpg"};
    QTest::newRow("--rename") << QStringList{"--rename"} << 0 << QStringList{"x.jpg", "x_1.jpg"};
}

void TestLumaportConvert::twoInputsOneOutputName() {
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outputs);
    QVERIFY(copyFixture("one.avif", src_ + "/x.avif"));
    QVERIFY(copyFixture("one.heic", src_ + "/x.heic"));
    const Run r = runTool(options + QStringList{"-o", out_, src_});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(filesUnder(out_), outputs);
    for (const QString& name : outputs)
        QVERIFY(wholePicture(out_ + u'/' + name));
    if (exitCode)
        QCOMPARE(r.err, "lumaport-convert: " + src_ + "/x.heic: " + src_ +
                            "/x.avif is converted to " + out_ +
                            "/x.jpg too; --rename keeps both\n");
}

// INPUT OUTPUT with an OUTPUT that is there: replaced as it always was, or as the rule given
// says: left (exit 9, the library's code), or kept beside the first free name, which the
// "Converted" line names.
void TestLumaportConvert::oneFileRules_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("there");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("written"); // the new picture; empty: none
    QTest::newRow("default, there") << QStringList() << true << 0 << "x.jpg";
    QTest::newRow("--overwrite, there") << QStringList{"--overwrite"} << true << 0 << "x.jpg";
    QTest::newRow("--skip-existing, free")
        << QStringList{"--skip-existing"} << false << 0 << "x.jpg";
    QTest::newRow("--skip-existing, there") << QStringList{"--skip-existing"} << true << 9 << "";
    QTest::newRow("--rename, free") << QStringList{"--rename"} << false << 0 << "x.jpg";
    QTest::newRow("--rename, there") << QStringList{"--rename"} << true << 0 << "x_1.jpg";
}

void TestLumaportConvert::oneFileRules() {
    QFETCH(QStringList, options);
    QFETCH(bool, there);
    QFETCH(int, exitCode);
    QFETCH(QString, written);
    const QString input = src_ + "/x.heic";
    QVERIFY(copyFixture("one.heic", input));
    QVERIFY(QDir().mkpath(out_));
    if (there)
        writeFile(out_ + "/x.jpg", "old");
    const Run r = runTool(QStringList{input, "x.jpg"} + options, out_);
    QCOMPARE(r.exitCode, exitCode);
    QStringList expected;
    if (there && written != QLatin1String("x.jpg"))
        expected << QStringLiteral("x.jpg");
    if (!written.isEmpty())
        expected << written;
    expected.sort();
    QCOMPARE(filesUnder(out_), expected);
    if (written.isEmpty()) {
        QCOMPARE(contents(out_ + "/x.jpg"), QByteArray("old"));
        QCOMPARE(r.err, "lumaport-convert: " + input +
                            ": An output file is there already; nothing was written (code 9)\n"
                            "  x.jpg is there already\n");
        QVERIFY(r.out.isEmpty());
        return;
    }
    QVERIFY(wholePicture(out_ + u'/' + written));
    if (there && written != QLatin1String("x.jpg"))
        QCOMPARE(contents(out_ + "/x.jpg"), QByteArray("old"));
    QCOMPARE(r.out, "Converted " + input + " to " + written + u'\n');
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

// Two runs started together into one folder plan the same free names for the same inputs; the
// name is claimed only when each output is put in place, so none replaces another's output:
// with --rename every output of both runs is kept, with --skip-existing each input is written
// once and skipped once.
void TestLumaportConvert::twoRunsAtOnceIntoOneFolder_data() {
    QTest::addColumn<QString>("rule");
    QTest::newRow("--rename") << "--rename";
    QTest::newRow("--skip-existing") << "--skip-existing";
}

void TestLumaportConvert::twoRunsAtOnceIntoOneFolder() {
    QFETCH(QString, rule);
    constexpr int kInputs = 14;
    QStringList stems;
    for (int i = 1; i <= kInputs; ++i) {
        stems << QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(copyFixture(i % 2 ? "one.heic" : "one.avif",
                            src_ + u'/' + stems.last() + (i % 2 ? ".heic" : ".avif")));
    }
    const QStringList args{rule, "-j", "2", "-o", out_, src_};
    QTemporaryDir reports;
    const QStringList reportPaths{reports.filePath("first.jsonl"),
                                  reports.filePath("second.jsonl")};
    QProcess first;
    QProcess second;
    first.start(binPath(QStringLiteral("lumaport-convert")),
                args + QStringList{"--report", reportPaths[0]});
    second.start(binPath(QStringLiteral("lumaport-convert")),
                 args + QStringList{"--report", reportPaths[1]});
    for (QProcess* p : {&first, &second}) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QVERIFY(p->readAllStandardError().isEmpty());
    }
    const QString summaries = QString::fromUtf8(first.readAllStandardOutput()) +
                              QString::fromUtf8(second.readAllStandardOutput());
    QStringList expected;
    for (const QString& stem : stems) {
        expected << stem + ".jpg";
        if (rule == QLatin1String("--rename"))
            expected << stem + "_1.jpg";
    }
    expected.sort();
    QCOMPARE(filesUnder(out_), expected);
    for (const QString& name : expected)
        QVERIFY2(wholePicture(out_ + u'/' + name), qPrintable(name));
    // Every input is counted by both runs: converted twice, or converted once and skipped once.
    static const QRegularExpression counts(
        QStringLiteral("(\\d+) converted, (\\d+) skipped \\(output already there\\), 0 failed"));
    int converted = 0;
    int skipped = 0;
    auto it = counts.globalMatch(summaries);
    int runs = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        converted += m.captured(1).toInt();
        skipped += m.captured(2).toInt();
        ++runs;
    }
    QCOMPARE(runs, 2);
    QCOMPARE(converted, int(expected.size()));
    QCOMPARE(converted + skipped, 2 * kInputs);
    // The reports name every output where it was written, also one whose planned name the
    // other run took first.
    QStringList reported;
    for (const QString& path : reportPaths) {
        QFile report(path);
        QVERIFY(report.open(QIODevice::ReadOnly));
        for (const QByteArray& line : report.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            for (const QJsonValue& output : entry.value("outputs").toArray())
                reported << QFileInfo(output.toString()).fileName();
        }
    }
    reported.sort();
    QCOMPARE(reported, expected);
}

// What is not a regular file is refused before anything waits on it, in the one-file form and
// in a batch, with the reason: a FIFO (which would wait for a writer for ever), a device, a
// folder named as the input of one file; an empty or damaged file fails as before.
void TestLumaportConvert::inputsThatAreNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("reason"); // after "lumaport-convert: INPUT: "
    const QString unreadable = QStringLiteral(
        "The input file cannot be read or is not a HEIF, HEIC or AVIF file (code 1)");
    for (const bool batch : {false, true}) {
        const char* form = batch ? "batch" : "one file";
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s, %s", form, what);
        };
        const QString notRegular = batch ? QStringLiteral("not a regular file")
                                         : unreadable + "\n  {input}: not a regular file";
        row("FIFO") << "fifo" << batch << notRegular;
        row("device") << "/dev/null" << batch << notRegular;
        row("empty") << "empty" << batch
                     << unreadable + (batch ? ": " : "\n  ") + "{input} is empty";
        row("damaged") << "truncated" << batch
                       << QStringLiteral("The input file is damaged or an image in it cannot be "
                                         "decoded");
    }
    QTest::newRow("one file, folder")
        << "folder" << false << unreadable + "\n  {input}: not a regular file";
}

void TestLumaportConvert::inputsThatAreNoRegularFile() {
    QFETCH(QString, kind);
    QFETCH(bool, batch);
    QFETCH(QString, reason);
    QString input = src_ + "/in.heic";
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(input));
    } else if (kind == QLatin1String("empty")) {
        writeFile(input, {});
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(copyFixture("truncated.heic", input));
    } else {
        input = kind;
    }
    QVERIFY(copyFixture("one.heic", src_ + "/good.heic"));
    QVERIFY(QDir().mkpath(out_));
    const Run r = batch ? runTool({"-o", out_, input, src_ + "/good.heic"})
                        : runTool({input, out_ + "/in.jpg"});
    QCOMPARE(r.exitCode, batch ? 1 : kind == QLatin1String("truncated") ? 3 : 1);
    reason.replace(QStringLiteral("{input}"), input);
    const QString line = "lumaport-convert: " + input + ": " + reason;
    QVERIFY2(r.err.startsWith(line), qPrintable(r.err));
    QCOMPARE(filesUnder(out_), batch ? QStringList{"good.jpg"} : QStringList());
    if (batch)
        QVERIFY2(r.out.startsWith("1 converted, 0 skipped (output already there), 1 failed"),
                 qPrintable(r.out));
}

// A name holding a newline or a terminal's escape sequence is printed with them escaped as C
// writes them, so that every line said is one line and nothing rewrites the screen: the
// "Converted" line, a failure of one file, a failure in a batch.
void TestLumaportConvert::controlCharactersInNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("newline") << "a\nb"
                             << "a\\nb";
    QTest::newRow("carriage return") << "a\rb"
                                     << "a\\rb";
    QTest::newRow("tab") << "a\tb"
                         << "a\\tb";
    QTest::newRow("escape sequence") << "a\x1b[2Jb"
                                     << "a\\x1b[2Jb";
    QTest::newRow("DEL") << "a\x7f"
                         << "a\\x7f";
    QTest::newRow("C1 control") << QString("a") + QChar(0x9b) + "2Jb"
                                << "a\\x9b2Jb";
    QTest::newRow("backslash, not escaped") << "a\\nb"
                                            << "a\\nb";
}

void TestLumaportConvert::controlCharactersInNames() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QVERIFY(QDir().mkpath(out_));
    const QString good = src_ + u'/' + name + ".heic";
    const QString bad = src_ + u'/' + name + "-bad.heic";
    QVERIFY(copyFixture("one.heic", good));
    QVERIFY(copyFixture("truncated.heic", bad));
    const QString goodShown = src_ + u'/' + shown + ".heic";
    const QString badShown = src_ + u'/' + shown + "-bad.heic";

    Run r = runTool({good, name + ".jpg"}, out_);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, "Converted " + goodShown + " to " + shown + ".jpg\n");
    QVERIFY(wholePicture(out_ + u'/' + name + ".jpg"));

    r = runTool({bad, "x.jpg"}, out_);
    QCOMPARE(r.exitCode, 3);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the failure and its detail
    QVERIFY2(lines[0].startsWith("lumaport-convert: " + badShown + ": The input file is damaged"),
             qPrintable(r.err));

    r = runTool({"-o", out_ + "/batch", good, bad});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.startsWith("lumaport-convert: " + badShown + ": The input file is damaged"),
             qPrintable(r.err));
    QVERIFY2(r.out.startsWith("1 converted, 0 skipped (output already there), 1 failed"),
             qPrintable(r.out));
}

// A damaged file, a file that is no HEIF and a missing one among good ones: exit 1, the good ones
// converted, each bad one named on stderr on a line of its own with the reason, nothing of them
// written, not even a temporary file.
void TestLumaportConvert::damagedFileAmongGoodOnes() {
    QVERIFY(copyFixture("one.heic", src_ + "/1.heic"));
    QVERIFY(copyFixture("truncated.heic", src_ + "/2.heic"));
    QVERIFY(copyFixture("three.heic", src_ + "/3.heic"));
    QVERIFY(copyFixture("not_heif.heic", src_ + "/4.heic"));
    QVERIFY(copyFixture("one.avif", src_ + "/5.avif"));
    const Run r = runTool({"-j", "2", "-o", out_, src_, src_ + "/missing.heic", "--quality", "75"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(filesUnder(out_), (QStringList{"1.jpg", "3-1.jpg", "3-2.jpg", "3-3.jpg", "5.jpg"}));
    for (const QString& name : filesUnder(out_))
        QVERIFY2(wholePicture(out_ + u'/' + name), qPrintable(name));
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.contains("lumaport-convert: " + src_ + "/missing.heic: no such file or folder"),
             qPrintable(r.err));
    for (const char* bad : {"/2.heic: The input file is damaged", "/4.heic: "}) {
        const QString start = "lumaport-convert: " + src_ + bad;
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString& l) { return l.startsWith(start); }),
                 qPrintable(r.err));
    }
    QVERIFY2(r.out.startsWith("3 converted, 0 skipped (output already there), 3 failed"),
             qPrintable(r.out));
    QCOMPARE(r.out.count(u'\n'), 1);
}

// The tool's crash-test twin dies (abort) on inputs named "crash-here" after leaving a temporary
// output, as a decoder crashing mid-file would: that file fails as a crash, its leftover is
// removed, and the files around it are converted.
void TestLumaportConvert::crashCostsThatFileOnly() {
    QVERIFY(copyFixture("one.heic", src_ + "/1.heic"));
    QVERIFY(copyFixture("one.heic", src_ + "/2-crash-here.heic"));
    QVERIFY(copyFixture("three.heic", src_ + "/3.heic"));
    const Run r = runTool({"-j", "2", "-o", out_, src_}, {}, {},
                          QStringLiteral("lumaport-convert-crashtest"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(filesUnder(out_), (QStringList{"1.jpg", "3-1.jpg", "3-2.jpg", "3-3.jpg"}));
    QVERIFY2(r.err.startsWith("lumaport-convert: " + src_ +
                              "/2-crash-here.heic: the conversion crashed (Aborted)"),
             qPrintable(r.err));
    QCOMPARE(r.err.count(u'\n'), 1);
}

// A batch killed outright (SIGKILL: it cannot stop its children itself) takes its children
// with it: the crash-test twin's children wait for ever on inputs named "hang-here", after
// staging an output; once the batch is killed they end, and remove what they staged.
void TestLumaportConvert::killedBatchTakesItsChildren() {
    QVERIFY(copyFixture("one.heic", src_ + "/1-hang-here.heic"));
    QVERIFY(copyFixture("one.heic", src_ + "/2-hang-here.heic"));
    QProcess batch;
    batch.start(binPath(QStringLiteral("lumaport-convert-crashtest")),
                {"-j", "2", "-o", out_, src_});
    QVERIFY(batch.waitForStarted());
    // Both children are at work when their staged outputs are there; the names hold their ids.
    QTRY_COMPARE_WITH_TIMEOUT(filesUnder(out_).size(), 2, 120000);
    QList<pid_t> children;
    static const QRegularExpression staged(QStringLiteral("^\\.[12]-hang-here\\.jpg\\.(\\d+)-"));
    for (const QString& name : filesUnder(out_)) {
        const auto m = staged.match(name);
        QVERIFY2(m.hasMatch(), qPrintable(name));
        children << pid_t(m.captured(1).toInt());
    }
    // Gone, or ended and not yet reaped by whoever took them on.
    const auto running = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        return end < 0 || text.mid(end + 2, 1) != "Z";
    };
    for (const pid_t pid : children)
        QVERIFY(running(pid));
    batch.kill();
    QVERIFY(batch.waitForFinished());
    struct EndChildren { // a failure leaves no process behind
        QList<pid_t> pids;
        ~EndChildren() {
            for (const pid_t pid : pids)
                ::kill(pid, SIGKILL);
        }
    } cleanup{children};
    for (const pid_t pid : children)
        QTRY_VERIFY_WITH_TIMEOUT(!running(pid), 60000);
    QCOMPARE(filesUnder(out_), QStringList());
}

// Cameras write HEIF as .HIF: a folder tree holding the Sony camera file converts with -r.
void TestLumaportConvert::cameraHifInFolderTree() {
    const QString camera = corpusPath(QStringLiteral("sony_a7s3_10bit_422_grid_camera.hif"));
    if (camera.isEmpty() || !QFileInfo::exists(camera))
        QSKIP("The shared corpus is not present");
    QVERIFY(QDir().mkpath(src_ + "/2025/card"));
    QVERIFY(QFile::copy(camera, src_ + "/2025/card/DSC00001.HIF"));
    const Run r = runTool({"-r", "-o", out_, src_});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(filesUnder(out_), QStringList{"DSC00001.jpg"});
    QImageReader reader(out_ + "/DSC00001.jpg");
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QVERIFY(reader.size().width() > 1000 && reader.size().height() > 1000);
}

// A photo with an HDR gain map keeps it in its JPEG (a second picture, indexed by an MPF
// segment) unless --no-gain-map asks for the picture alone, in either form.
void TestLumaportConvert::gainMapKeptUnlessAsked_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("gainMap");
    QTest::newRow("one file") << QStringList() << false << true;
    QTest::newRow("one file, --no-gain-map") << QStringList{"--no-gain-map"} << false << false;
    QTest::newRow("batch") << QStringList() << true << true;
    QTest::newRow("batch, --no-gain-map") << QStringList{"--no-gain-map"} << true << false;
}

void TestLumaportConvert::gainMapKeptUnlessAsked() {
    QFETCH(QStringList, options);
    QFETCH(bool, batch);
    QFETCH(bool, gainMap);
    const QString photo = corpusPath(QStringLiteral("libavif_seine_sdr_gainmap_tmap.avif"));
    if (photo.isEmpty() || !QFileInfo::exists(photo))
        QSKIP("The shared corpus is not present");
    QVERIFY(QFile::copy(photo, src_ + "/seine.avif"));
    const QString jpeg = out_ + "/seine.jpg";
    const Run r =
        batch ? runTool(options + QStringList{"-o", out_, src_})
              : (QDir().mkpath(out_), runTool(QStringList{src_ + "/seine.avif", jpeg} + options));
    QCOMPARE(r.exitCode, 0);
    QFile out(jpeg);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    QVERIFY(bytes.startsWith("\xff\xd8"));
    QCOMPARE(bytes.contains(QByteArray("MPF\0", 4)), gainMap);
}

// --resize, --strip and --srgb in the one-file form and in a batch, whose children take them
// as the user gave them.
void TestLumaportConvert::sharedPhotoOptions_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("exif");
    // the photo is 403 x 302: 302 * 200 / 403 = 149.9, 403 / 4 = 100.75, 302 / 4 = 75.5
    QTest::newRow("full size") << QStringList() << false << QSize(403, 302) << true;
    QTest::newRow("longest side") << QStringList{"--resize", "200"} << false << QSize(200, 150)
                                  << true;
    QTest::newRow("percent, batch")
        << QStringList{"--resize=25%"} << true << QSize(101, 76) << true;
    QTest::newRow("megapixels never enlarge, strip all, batch")
        << QStringList{"--resize", "1MP", "--strip", "all"} << true << QSize(403, 302) << false;
    QTest::newRow("strip location, sRGB")
        << QStringList{"--strip", "location", "--srgb"} << false << QSize(403, 302) << true;
}

void TestLumaportConvert::sharedPhotoOptions() {
    QFETCH(QStringList, options);
    QFETCH(bool, batch);
    QFETCH(QSize, size);
    QFETCH(bool, exif);
    const QString photo = corpusPath(QStringLiteral("libavif_paris_icc_exif_xmp.avif"));
    if (photo.isEmpty() || !QFileInfo::exists(photo))
        QSKIP("The shared corpus is not present");
    QVERIFY(QFile::copy(photo, src_ + "/paris.avif"));
    const QString jpeg = out_ + "/paris.jpg";
    const Run r =
        batch ? runTool(options + QStringList{"-o", out_, src_})
              : (QDir().mkpath(out_), runTool(QStringList{src_ + "/paris.avif", jpeg} + options));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QImageReader(jpeg).size(), size);
    QCOMPARE(contents(jpeg).contains(QByteArray("Exif\0\0", 6)), exif);
    // lcms2's own sRGB profile (its description UTF-16 in the profile) replaces the photo's
    // with --srgb
    QCOMPARE(contents(jpeg).contains(QByteArray("s\0R\0G\0B\0 \0b\0u\0i\0l\0t", 19)),
             options.contains("--srgb"));
}

// --progressive and --png-compression reach the file in either form (a batch passes them on to
// the process of each file): a progressive JPEG's frame is SOF2, the smaller PNG's deflate
// stream says zlib's strongest level (its header's second byte 0xDA).
void TestLumaportConvert::encodingOptionsReachTheFile_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("mark"); // what the file must hold
    QTest::addColumn<bool>("marked");
    const QByteArray sof2("\xff\xc2", 2), strongest("IDAT\x78\xda", 6);
    QTest::newRow("jpeg by default") << QStringList() << false << "jpg" << sof2 << false;
    QTest::newRow("--progressive")
        << QStringList{"--progressive"} << false << "jpg" << sof2 << true;
    QTest::newRow("--progressive, batch")
        << QStringList{"--progressive"} << true << "jpg" << sof2 << true;
    QTest::newRow("png by default") << QStringList() << false << "png" << strongest << false;
    QTest::newRow("--png-compression fast")
        << QStringList{"--png-compression", "fast"} << false << "png" << strongest << false;
    QTest::newRow("--png-compression smaller")
        << QStringList{"--png-compression", "smaller"} << false << "png" << strongest << true;
    QTest::newRow("--png-compression=SMALLER, batch")
        << QStringList{"--png-compression=SMALLER", "-f", "png"} << true << "png" << strongest
        << true;
}

void TestLumaportConvert::encodingOptionsReachTheFile() {
    QFETCH(QStringList, options);
    QFETCH(bool, batch);
    QFETCH(QString, extension);
    QFETCH(QByteArray, mark);
    QFETCH(bool, marked);
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    QVERIFY(QDir().mkpath(out_));
    const QString output = out_ + "/a." + extension;
    const Run r = batch ? runTool(options + QStringList{"-o", out_, src_})
                        : runTool(QStringList{src_ + "/a.heic", output} + options);
    QCOMPARE(r.exitCode, 0);
    QFile out(output);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll().contains(mark), marked);
}

// --help and --version answer on stdout with 0, in either form and before anything else.
void TestLumaportConvert::helpAndVersion_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    const QStringList everyOption = {"INPUT OUTPUT",
                                     "FILE_OR_FOLDER",
                                     "-o, --output DIR",
                                     "-f, --format",
                                     "-r, --recursive",
                                     "--keep-structure",
                                     "--skip-existing",
                                     "--overwrite",
                                     "--rename",
                                     "-j, --jobs N",
                                     "-q, --quality N",
                                     "--one-core",
                                     "--no-gain-map",
                                     "--resize SIZE",
                                     "--strip WHAT",
                                     "--srgb",
                                     "-h, --help",
                                     "--version",
                                     ".hif",
                                     "Exit codes",
                                     "64"};
    QTest::newRow("--help") << QStringList{"--help"} << everyOption;
    QTest::newRow("-h") << QStringList{"-h"} << everyOption;
    QTest::newRow("--help among files")
        << QStringList{"-o", "x", "a.heic", "--help"} << everyOption;
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringList{"lumaport-convert " LUMAPORT_VERSION "\n"};
}

void TestLumaportConvert::helpAndVersion() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    const Run r = runTool(args, dir_->path());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    for (const QString& text : expected)
        QVERIFY2(r.out.contains(text), qPrintable(text));
    if (args == QStringList{"--version"})
        QCOMPARE(r.out, expected.first());
    QCOMPARE(filesUnder(dir_->path()), QStringList());
}

// A wrong command line: 64, the reason and the two forms on stderr, nothing converted.
void TestLumaportConvert::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << QStringList() << "an input and an output file are needed";
    QTest::newRow("unknown long") << QStringList{"a.heic", "a.jpg", "--two-cores"}
                                  << "unknown option --two-cores";
    QTest::newRow("unknown short") << QStringList{"-x", "a.heic"} << "unknown option -x";
    QTest::newRow("quality 0") << QStringList{"a.heic", "a.jpg", "--quality", "0"}
                               << "--quality takes a number from 1 to 100";
    QTest::newRow("quality 101") << QStringList{"-q", "101", "a.heic"}
                                 << "-q takes a number from 1 to 100";
    QTest::newRow("quality text") << QStringList{"-q80x", "a.heic"}
                                  << "-q takes a number from 1 to 100";
    QTest::newRow("quality missing")
        << QStringList{"a.heic", "a.jpg", "--quality"} << "--quality takes a number from 1 to 100";
    QTest::newRow("jobs 0") << QStringList{"-j", "0", "a.heic"}
                            << "-j takes a number of files from 1 to 256";
    QTest::newRow("format gif") << QStringList{"-f", "gif", "a.heic"}
                                << "-f takes jpg, png, webp or avif";
    QTest::newRow("png compression best") << QStringList{"--png-compression", "best", "a.heic"}
                                          << "--png-compression takes fast or smaller";
    QTest::newRow("png compression missing") << QStringList{"a.heic", "a.png", "--png-compression"}
                                             << "--png-compression takes fast or smaller";
    QTest::newRow("-o without folder")
        << QStringList{"a.heic", "-o"} << "-o takes an output folder";
    QTest::newRow("no input") << QStringList{"-o", "out"} << "no input file or folder given";
    QTest::newRow("keep structure without -r") << QStringList{"--keep-structure", "-o", "out", "a"}
                                               << "--keep-structure needs -r and -o DIR";
    QTest::newRow("keep structure without -o")
        << QStringList{"--keep-structure", "-r", "a"} << "--keep-structure needs -r and -o DIR";
    QTest::newRow("two rules") << QStringList{"--overwrite", "--rename", "a"}
                               << "give only one of --overwrite, --skip-existing and --rename";
    QTest::newRow("one-file form with a batch option")
        << QStringList{"a.heic", "a.jpg", "-r"}
        << "INPUT OUTPUT takes only --quality, --lossless, --speed, --one-core, --no-gain-map, "
           "--skip-existing, --overwrite and --rename; -o names the folder of a batch";
    QTest::newRow("speed 10") << QStringList{"a.heic", "a.avif", "--speed", "10"}
                              << "--speed takes a number from 0 to 9";
    QTest::newRow("speed text") << QStringList{"--speed=fast", "a.heic"}
                                << "--speed takes a number from 0 to 9";
    QTest::newRow("lossless with value")
        << QStringList{"--lossless=1", "a.heic", "a.webp"} << "--lossless takes no value";
    QTest::newRow("flag with value")
        << QStringList{"--recursive=yes", "a"} << "--recursive takes no value";
    const QString resize = "--resize takes a longest side in pixels (2048), a percentage (50%) or "
                           "megapixels (12mp)";
    QTest::newRow("resize 0") << QStringList{"a.heic", "a.jpg", "--resize", "0"} << resize;
    QTest::newRow("resize above 100%") << QStringList{"--resize=150%", "a.heic"} << resize;
    QTest::newRow("resize words") << QStringList{"--resize", "big", "a.heic"} << resize;
    QTest::newRow("resize missing") << QStringList{"a.heic", "a.jpg", "--resize"} << resize;
    QTest::newRow("strip what") << QStringList{"--strip", "gps", "a.heic"}
                                << "--strip takes location or all";
    QTest::newRow("srgb with value")
        << QStringList{"--srgb=yes", "a.heic"} << "--srgb takes no value";
}

void TestLumaportConvert::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QVERIFY(copyFixture("one.heic", src_ + "/a.heic"));
    const Run r = runTool(args, src_);
    QCOMPARE(r.exitCode, 64);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("lumaport-convert: " + reason +
                              "\nUsage: lumaport-convert INPUT "
                              "OUTPUT"),
             qPrintable(r.err));
    QCOMPARE(filesUnder(src_), QStringList{"a.heic"});
    QVERIFY(!QFileInfo::exists(src_ + "/out"));
}

QTEST_GUILESS_MAIN(TestLumaportConvert)
#include "tst_lumaport_convert.moc"
