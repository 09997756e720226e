// SPDX-License-Identifier: GPL-3.0-or-later
// Staged outputs. How finished ones are put in place where files are there already, or appear
// meanwhile (another run into the same folder): replaced, left (HEIFCONVERT_KEEP_EXISTING), or
// kept beside the first free stem_N (HEIFCONVERT_RENAME_IF_TAKEN), each name claimed so that
// many conversions at once never replace each other's outputs. And heifconvert_remove_staged:
// after a process died during a conversion, the files it was writing for the conversion's
// outputs go, and nothing else in the output folder. (That the names match what a conversion
// really stages: tst_conversion_run kills a converting helper.)
#include "support/test_env.h"
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Each `_data` slot fills the table for the slot of the same name, which QtTest runs once per row.
// Each test that writes files does so in a temporary folder of its own, so rows do not see each
// other's outputs.
class TestStagedOutputs : public QObject {
    Q_OBJECT
private slots:
    void testPlacesByRule_data();
    void testPlacesByRule();
    void testManyAtOnceKeepEveryOutput_data();
    void testManyAtOnceKeepEveryOutput();
    void testRemovesOnlyWhatTheProcessStaged_data();
    void testRemovesOnlyWhatTheProcessStaged();
    void testMissingFolder();
};

namespace {

// A process id that no running process has (one of ours that ended).
pid_t endedProcess() {
    // The child leaves with _exit, so it runs none of the exit handlers it inherited from the
    // test. Waiting for it matters: until it is reaped, an ended child still occupies its process
    // id and would look alive.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Hidden files are listed because staged files begin with a dot; without that flag one left behind
// would go unnoticed. The order is by name, as callers compare whole lists.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, which then fails the callers' comparison of
// contents or their JPEG check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks at both ends: the start marker shows that it is a JPEG, the end marker that it was written
// to its end. The picture itself is not decoded.
bool isJpeg(const QString& path) {
    const QByteArray bytes = readAll(path);
    return bytes.startsWith("\xff\xd8\xff") && bytes.endsWith("\xff\xd9");
}

struct Outcome {
    // Not 0, so an outcome that was never filled in cannot pass for a success.
    int code = -1;
    QString detail;
};

Outcome convertIn(const QString& input, const QString& output, int flags) {
    // Zeroed, so the detail reads as empty when the call writes none.
    char detail[1024] = {};
    const QByteArray in = QFile::encodeName(input);
    const QByteArray out = QFile::encodeName(output);
    Outcome o;
    o.code =
        convertimage_detailed(in.constData(), out.constData(), 90, flags, detail, sizeof detail);
    o.detail = QFile::decodeName(detail);
    return o;
}

} // namespace

// The input `source` (a fixture, copied in as `input`) goes to `planned` in a folder already
// holding `there`; afterwards the folder holds `there` untouched and `written` as new pictures,
// and nothing else (no temporary file).
void TestStagedOutputs::testPlacesByRule_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("planned");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("there");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("written");
    // The detail, of a path in the folder: the output used (rename), or why nothing was written.
    QTest::addColumn<QString>("detail");
    // Held as plain ints because QtTest checks the type of each value streamed into a row against
    // its column, and `flags` and `code` are int columns.
    const int keep = HEIFCONVERT_KEEP_EXISTING, rename = HEIFCONVERT_RENAME_IF_TAKEN;
    const int exists = HEIFCONVERT_OUTPUT_EXISTS;
    QTest::newRow("replace") << "one.heic"
                             << "a.heic"
                             << "a.jpg" << 0 << QStringList{"a_1.jpg"} << 0 << QStringList{"a.jpg"}
                             << "";
    // The same name in `there` and `written` means replaced: the file must now be a JPEG and no
    // longer hold its old text.
    QTest::newRow("replace, taken")
        << "one.heic"
        << "a.heic"
        << "a.jpg" << 0 << QStringList{"a.jpg"} << 0 << QStringList{"a.jpg"} << "";
    QTest::newRow("keep, free") << "one.heic"
                                << "a.heic"
                                << "a.jpg" << keep << QStringList{"a_1.jpg"} << 0
                                << QStringList{"a.jpg"} << "";
    // The test puts the folder in front of the detail, so the message expected is the full path of
    // a.jpg followed by "is there already".
    QTest::newRow("keep, taken") << "one.heic"
                                 << "a.heic"
                                 << "a.jpg" << keep << QStringList{"a.jpg"} << exists
                                 << QStringList() << "a.jpg is there already";
    // Three pictures would become a-1.jpg, a-2.jpg and a-3.jpg. Only the last is taken, yet none
    // is written: the keep rule holds for the set as a whole.
    QTest::newRow("keep, last of several taken")
        << "three.heic"
        << "a.heic"
        << "a.jpg" << keep << QStringList{"a-3.jpg"} << exists << QStringList()
        << "a-3.jpg is there already";
    QTest::newRow("rename, free") << "one.heic"
                                  << "a.heic"
                                  << "a.jpg" << rename << QStringList() << 0 << QStringList{"a.jpg"}
                                  << "a.jpg";
    QTest::newRow("rename, taken")
        << "one.heic"
        << "a.heic"
        << "a.jpg" << rename << QStringList{"a.jpg"} << 0 << QStringList{"a_1.jpg"} << "a_1.jpg";
    // The plan a_1.jpg for input a.heic is read as stem `a` with number 1, so the search goes on
    // to a_2.jpg and not to a_1_1.jpg.
    QTest::newRow("rename, planned number taken")
        << "one.heic"
        << "a.heic"
        << "a_1.jpg" << rename << QStringList{"a.jpg", "a_1.jpg"} << 0 << QStringList{"a_2.jpg"}
        << "a_2.jpg";
    // The search does not go on from the planned number. With a.jpg and a_2.jpg taken, the free
    // a_1.jpg is used although 2 was planned.
    QTest::newRow("rename, an earlier number freed")
        << "one.avif"
        << "a.avif"
        << "a_2.jpg" << rename << QStringList{"a.jpg", "a_2.jpg"} << 0 << QStringList{"a_1.jpg"}
        << "a_1.jpg";
    // One taken name moves the whole set to a new stem, so the pictures stay together. The detail
    // is then a_1.jpg, the name without picture numbers, and no file of that name exists.
    QTest::newRow("rename, one of several taken")
        << "three.heic"
        << "a.heic"
        << "a.jpg" << rename << QStringList{"a-2.jpg"} << 0
        << QStringList{"a_1-1.jpg", "a_1-2.jpg", "a_1-3.jpg"} << "a_1.jpg";
    // Here the input's own stem ends in _1, so that number is part of the name: a new one is added
    // after it, giving IMG_1_1.jpg and not IMG_3.jpg.
    QTest::newRow("rename, a name ending in a number")
        << "one.heic"
        << "IMG_1.heic"
        << "IMG_1.jpg" << rename << QStringList{"IMG_1.jpg", "IMG_2.jpg"} << 0
        << QStringList{"IMG_1_1.jpg"} << "IMG_1_1.jpg";
    // The stem being numbered is that of the planned output, not that of the input.
    QTest::newRow("rename, a name of the user's own")
        << "one.heic"
        << "a.heic"
        << "b.jpg" << rename << QStringList{"b.jpg"} << 0 << QStringList{"b_1.jpg"} << "b_1.jpg";
}

void TestStagedOutputs::testPlacesByRule() {
    QFETCH(QString, source);
    QFETCH(QString, input);
    QFETCH(QString, planned);
    QFETCH(int, flags);
    QFETCH(QStringList, there);
    QFETCH(int, code);
    QFETCH(QStringList, written);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(fixturePath(source), dir.filePath(input)));
    for (const QString& name : there) {
        QFile f(dir.filePath(name));
        // Each old file holds its own name, so a file overwritten or swapped with another is
        // noticed.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old " + name.toUtf8()) > 0);
    }
    const Outcome o = convertIn(dir.filePath(input), dir.filePath(planned), flags);
    QCOMPARE(o.code, code);
    // An empty detail is compared as it is, because filePath would turn it into the path of the
    // folder.
    QCOMPARE(o.detail, detail.isEmpty() ? QString() : dir.filePath(detail));
    // The input belongs to the list too, as it lies in the same folder. A replaced file is in both
    // `there` and `written` and must count once, and the sorting matches the order of filesIn.
    QStringList all = QStringList{input} + there + written;
    all.removeDuplicates();
    all.sort();
    QCOMPARE(filesIn(dir.path()), all);
    for (const QString& name : there)
        if (!written.contains(name))
            QCOMPARE(readAll(dir.filePath(name)), "old " + name.toUtf8());
    for (const QString& name : written)
        QVERIFY2(isJpeg(dir.filePath(name)), qPrintable(name));
}

// Conversions on many threads at once, all planned to one name while it was free: with the
// rename rule each keeps its output under a name of its own, with the keep rule exactly one is
// written and the others say the name was taken.
void TestStagedOutputs::testManyAtOnceKeepEveryOutput_data() {
    QTest::addColumn<int>("flags");
    QTest::newRow("rename") << int(HEIFCONVERT_RENAME_IF_TAKEN);
    QTest::newRow("keep") << int(HEIFCONVERT_KEEP_EXISTING);
}

void TestStagedOutputs::testManyAtOnceKeepEveryOutput() {
    QFETCH(int, flags);
    constexpr int kCalls = 8;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("x.heic"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("one.heic")), input));
    // Given its full size before any thread starts: the threads keep references to the elements,
    // which a growing vector would move. Each thread writes only its own element, so no lock is
    // needed.
    std::vector<Outcome> outcomes(kCalls);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all calls. The
        // outcomes and the folder may only be read after it.
        std::vector<std::jthread> threads;
        for (Outcome& o : outcomes)
            threads.emplace_back(
                [&] { o = convertIn(input, dir.filePath(QStringLiteral("x.jpg")), flags); });
    }
    QStringList outputs = filesIn(dir.path());
    outputs.removeOne(QStringLiteral("x.heic"));
    if (flags == HEIFCONVERT_RENAME_IF_TAKEN) {
        QSet<QString> used;
        for (const Outcome& o : outcomes) {
            QCOMPARE(o.code, 0);
            // Collects the names the calls reported. Two calls claiming one name would leave fewer
            // than eight entries and fail the comparison below.
            used.insert(QFileInfo(o.detail).fileName());
        }
        // Eight calls give x.jpg and x_1.jpg to x_7.jpg. The list is built in the order of
        // filesIn, where '.' sorts before '_'. With more than ten calls x_10.jpg would sort before
        // x_2.jpg, and this list would need sorting.
        QStringList expected{QStringLiteral("x.jpg")};
        for (int i = 1; i < kCalls; ++i)
            expected << QStringLiteral("x_%1.jpg").arg(i);
        QCOMPARE(outputs, expected);
        QCOMPARE(used, QSet<QString>(expected.begin(), expected.end()));
    } else {
        // Which call wins depends on timing, so the outcomes are counted and not checked by
        // position.
        const auto written = std::count_if(outcomes.begin(), outcomes.end(),
                                           [](const Outcome& o) { return o.code == 0; });
        const auto refused = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) {
            return o.code == HEIFCONVERT_OUTPUT_EXISTS;
        });
        QCOMPARE(written, 1);
        QCOMPARE(refused, kCalls - 1);
        QCOMPARE(outputs, QStringList{QStringLiteral("x.jpg")});
    }
    // Whole pictures under either rule: two calls writing into one file could spoil its start or
    // end.
    for (const QString& name : outputs)
        QVERIFY2(isJpeg(dir.filePath(name)), qPrintable(name));
}

void TestStagedOutputs::testRemovesOnlyWhatTheProcessStaged_data() {
    QTest::addColumn<QString>("output"); // the conversion's output name
    QTest::addColumn<QString>("name");   // {pid}: the dead process, {other}: another process
    QTest::addColumn<bool>("removed");
    // With ".png" the output name has 204 characters. The row below expects the staged name to
    // carry just the first 180, so the extension is lost with the rest.
    const QString longStem(200, u'x');
    QTest::newRow("the output") << "photo.jpg"
                                << ".photo.jpg.{pid}-0123456789ab.tmp" << true;
    QTest::newRow("first of several") << "photo.jpg"
                                      << ".photo-1.jpg.{pid}-0123456789ab.tmp" << true;
    QTest::newRow("twelfth of several") << "photo.jpg"
                                        << ".photo-12.jpg.{pid}-00000000ffff.tmp" << true;
    // Without an extension the picture number comes last, directly before the process id.
    QTest::newRow("without extension") << "photo"
                                       << ".photo-2.{pid}-0123456789ab.tmp" << true;
    QTest::newRow("name cut short") << longStem + ".png"
                                    << "." + longStem.left(180) + ".{pid}-0123456789ab.tmp" << true;
    QTest::newRow("another process's") << "photo.jpg"
                                       << ".photo.jpg.{other}-0123456789ab.tmp" << false;
    // The name must match in full: photo2.jpg merely begins with the same letters as photo.jpg.
    QTest::newRow("another output") << "photo.jpg"
                                    << ".photo2.jpg.{pid}-0123456789ab.tmp" << false;
    // This is the first picture of an output named photo-1.jpg. For photo.jpg only a single number
    // may follow the stem.
    QTest::newRow("another output's several") << "photo.jpg"
                                              << ".photo-1-1.jpg.{pid}-0123456789ab.tmp" << false;
    // Picture numbers start at 1 and have no leading zeros, so neither -0 here nor -01 in the next
    // row is a name staged for this output.
    QTest::newRow("no image zero") << "photo.jpg"
                                   << ".photo-0.jpg.{pid}-0123456789ab.tmp" << false;
    QTest::newRow("leading zero") << "photo.jpg"
                                  << ".photo-01.jpg.{pid}-0123456789ab.tmp" << false;
    QTest::newRow("finished output") << "photo.jpg"
                                     << "photo.jpg" << false;
    QTest::newRow("finished output of several") << "photo.jpg"
                                                << "photo-1.jpg" << false;
    // The match must reach the end of the name; anything after .tmp makes it a different file.
    QTest::newRow("user's file of a like name")
        << "photo.jpg"
        << ".photo.jpg.{pid}-0123456789ab.tmp.keep" << false;
    QTest::newRow("not hidden") << "photo.jpg"
                                << "photo.jpg.{pid}-0123456789ab.tmp" << false;
}

void TestStagedOutputs::testRemovesOnlyWhatTheProcessStaged() {
    QFETCH(QString, output);
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const pid_t dead = endedProcess();
    // The rows carry placeholders because the process id is only known once the child has ended.
    // The next id stands for another process; it just has to be a different number.
    name.replace(QStringLiteral("{pid}"), QString::number(dead));
    name.replace(QStringLiteral("{other}"), QString::number(dead + 1));
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Left empty: the name alone decides, as the rows differ in nothing else.
    file.close();
    const QByteArray outputPath = QFile::encodeName(dir.filePath(output));
    // The return value is the number of files removed. Checking the file as well shows that the
    // count agrees with what happened in the folder.
    QCOMPARE(heifconvert_remove_staged(outputPath.constData(), static_cast<unsigned long>(dead)),
             removed ? 1 : 0);
    QCOMPARE(QFile::exists(file.fileName()), !removed);
}

void TestStagedOutputs::testMissingFolder() {
    // A folder that does not exist gives -1, which a caller can tell from 0, nothing to remove. An
    // empty output path counts as nothing to remove and is no error.
    QCOMPARE(heifconvert_remove_staged("/nonexistent-folder/photo.jpg", 1), -1);
    QCOMPARE(heifconvert_remove_staged("", 1), 0);
}

QTEST_GUILESS_MAIN(TestStagedOutputs)
#include "tst_staged_outputs.moc"
