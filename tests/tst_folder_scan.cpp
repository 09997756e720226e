// SPDX-License-Identifier: GPL-3.0-or-later
// Examining files and walking folders for the conversion list, and the scanning thread with
// its error boxes: all without the main window.
#include "core/list/folder_scan_thread.h"
#include "core/list/folder_scanner.h"
#include "core/list/natural_order.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/reader_registry.h"
#include "support/fixture_tree.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/file_adder.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <atomic>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Keeps the order and any duplicates of the records, so a test can compare the result directly
// where the order matters and sort both sides where it does not.
QStringList pathsOf(const QList<FileEntry>& items) {
    QStringList out;
    for (const FileEntry& i : items)
        out << i.fullpath;
    return out;
}

} // namespace

// Drives FolderScanner, examineFile and FolderScanThread against files made in a temporary folder.
// The reader registry is shared by all tests, but each test that scans has its own stop flag and
// result list, declared before the scanner because the scanner goes on using both: setting the
// flag from a callback ends the scan, and the finds appear in the list. Tests that need a failure,
// a cancel or cheap records pass their own two callables, a name filter and an examiner, in place
// of the registry.
class TestFolderScan : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot before the first test and cleanupTestCase after the last. A slot
    // ending in _data fills the table for the test of the same name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void testExamineFile_data();
    void testExamineFile();
    void testRecurse_data();
    void testRecurse();
    void testHiddenEntriesFound();
    void testDepthFirst();
    void testNotHeifPassedOverSilently();
    void testStopKeepsFinds();
    void testStopBeforeFirstEntry();
    void testFailureReportedAndScanGoesOn();
    void testNamesThatAreNotUtf8AreReported();
    void testMissingFolderYieldsNothing();
    void testLinkLoopEnds();
    void testPipeNotOpened();
    void testThreadShowsFileErrorAndWaits();
    void testThreadReportsEscapedFailure();
    void testFilesNamedOneByOne();
    void testFilesStopBetweenTwo();
    void testThreadExaminesFilesBeforeFolders();
    void testRefusalReason_data();
    void testRefusalReason();
    void testScanNamesEveryRefusal();
    void testNaturalCompare_data();
    void testNaturalCompare();
    void testFolderInNameOrder();

private:
    // Both are owned here. The registry is built on the service, so the service has to be made
    // first and deleted last.
    InProcessHeifService* heif_ = nullptr;
    ReaderRegistry* readers_ = nullptr;
};

void TestFolderScan::initTestCase() {
    heif_ = new InProcessHeifService;
    readers_ = new ReaderRegistry(*heif_);
    readers_->registerReaders();
}

void TestFolderScan::cleanupTestCase() {
    delete readers_;
    delete heif_;
}

void TestFolderScan::testExamineFile_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("images");
    // The image count is text because the list entry holds it as text. Rows that are not usable
    // leave format and images empty: the test returns before it would compare them.
    const struct {
        const char* row;
        const char* fixture;
        bool usable;
        const char* format;
        const char* images;
    } rows[] = {{"one image", "one.heic", true, "image/heic", "1"},
                {"three images", "three.heic", true, "image/heic", "3"},
                {"avif", "one.avif", true, "image/avif", "1"},
                {"not heif", "not_heif.heic", false, "", ""},
                {"empty", "empty.heic", false, "", ""}};
    for (const auto& r : rows)
        QTest::newRow(r.row) << QString::fromLatin1(r.fixture) << r.usable
                             << QString::fromLatin1(r.format) << QString::fromLatin1(r.images);
}

void TestFolderScan::testExamineFile() {
    QFETCH(QString, fixture);
    QFETCH(bool, usable);
    QFETCH(QString, format);
    QFETCH(QString, images);
    QTemporaryDir dir;
    // A dot in the folder name and two in the file name: only the last extension goes.
    const QString path = placeFixture(dir, fixture, QStringLiteral("a.b/x.y.") + fixture);
    const std::optional<FileEntry> item = examineFile(*readers_, path);
    // Checked before the early return, so an unusable fixture that yields an entry fails here, and
    // the entry is dereferenced below only when there is one.
    QCOMPARE(item.has_value(), usable);
    if (!usable)
        return;
    // For one.heic the file is a.b/x.y.one.heic and the name has to be x.y.one. Cutting at the
    // first dot of the file name would give x.
    QCOMPARE(item->name, QStringLiteral("x.y.") + QFileInfo(fixture).completeBaseName());
    QCOMPARE(item->fullpath, path);
    QCOMPARE(item->format, format);
    QCOMPARE(item->images, images);
    QCOMPARE(item->status.kind, StatusKind::ready);
}

void TestFolderScan::testRecurse_data() {
    QTest::addColumn<bool>("recurse");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// With recursion x, y and the camera file are found, without it only x. Both sides are sorted, as
// the order of the walk is the concern of testDepthFirst and testFolderInNameOrder.
void TestFolderScan::testRecurse() {
    QFETCH(bool, recurse);
    QTemporaryDir dir;
    const QString x = placeFixture(dir, "one.heic", "x.heic");
    const QString y = placeFixture(dir, "one.avif", "sub/y.avif");
    // Sony and Canon cameras name their HEIF files .HIF.
    const QString camera = placeFixture(dir, "one.heic", "sub/DSC00001.HIF");
    // The content is a good HEIF image, so only its extension can keep it out of the result.
    placeFixture(dir, "one.heic", "sub/deeper/z.jpg"); // not a name the readers take
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    scanner.scanFolder(dir.path(), recurse);
    QCOMPARE(sortedList(pathsOf(found)), recurse ? sortedList({x, y, camera}) : QStringList{x});
}

void TestFolderScan::testHiddenEntriesFound() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", ".hidden.heic");
    // The folder is hidden and the file in it is not, so this one is found only if the walk enters
    // hidden folders. The capitals in the extension must not matter either.
    const QString b = placeFixture(dir, "one.heic", ".hidden_folder/b.HEIC");
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    scanner.scanFolder(dir.path() + u'/', true); // a trailing delimiter is not doubled
    QCOMPARE(sortedList(pathsOf(found)), sortedList({a, b}));
}

void TestFolderScan::testDepthFirst() {
    // Every name is examined at once: the records show the order of the walk.
    QTemporaryDir dir;
    // p/r lies inside p, so the check below covers a nested subtree as well as two neighbouring
    // ones.
    const QStringList folders = {"p", "q", "p/r"};
    for (const QString& f : folders)
        for (int i = 0; i < 3; ++i)
            placeFixture(dir, "one.heic", f + QStringLiteral("/f%1.heic").arg(i));
    for (int i = 0; i < 3; ++i)
        placeFixture(dir, "one.heic", QStringLiteral("top%1.heic").arg(i));
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    // The filter takes every name and the examiner returns a record with nothing but the path, so
    // no reader has a part in the order seen here.
    FolderScanner scanner([](const QString&) { return true; },
                          [](const QString& p) {
                              return std::optional<FileEntry>(FileEntry{{}, p, {}, {}, {}});
                          },
                          stop, found);
    scanner.scanFolder(dir.path(), true);
    const QStringList order = pathsOf(found);
    // Three files in each of the three folders and three at the top: 3 * 3 + 3 = 12.
    QCOMPARE(order.size(), 12);
    // A folder's whole subtree is one unbroken run of the order.
    for (const QString& f : {QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("p/r")}) {
        // The closing slash limits the match to what lies inside the folder. For p that includes
        // the files of p/r, since they belong to its subtree.
        const QString prefix = dir.filePath(f) + u'/';
        QList<int> at;
        for (int i = 0; i < order.size(); ++i)
            if (order[i].startsWith(prefix))
                at << i;
        // An empty list has no first or last element, so this has to come before the next check.
        QVERIFY2(!at.isEmpty(), qPrintable(f));
        // The positions were collected in rising order, so first and last span the run. The six
        // files under p at positions 0 to 5 give 5 - 0 + 1 = 6, the size of the list; one foreign
        // file among them would stretch the span to 7 and fail.
        QCOMPARE(at.last() - at.first() + 1, int(at.size()));
    }
}

// Names as a file manager orders them: numbers by value, letters without regard to case.
void TestFolderScan::testNaturalCompare_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1: a comes first, 0: the same name, 1: b comes first
    // Compared character by character, 1 comes before 9 and IMG_10 would be first; by value 9 is
    // less than 10.
    QTest::newRow("number by value") << "IMG_9.heic"
                                     << "IMG_10.heic" << -1;
    QTest::newRow("number by value, other way") << "IMG_493.heic"
                                                << "IMG_381.heic" << 1;
    QTest::newRow("same number") << "IMG_466.heic"
                                 << "IMG_466.heic" << 0;
    QTest::newRow("case ignored") << "img_2.heic"
                                  << "IMG_10.heic" << -1;
    // Case decides only when nothing else differs. Without this second step two different names
    // would compare as equal and their order would be left open.
    QTest::newRow("case only: upper first") << "Photo.heic"
                                            << "photo.heic" << -1;
    // 010 counts as 10, which is more than 9. Zeros in front matter only when the values are
    // equal, as in the next row.
    QTest::newRow("leading zeros: value first") << "IMG_010.heic"
                                                << "IMG_9.heic" << 1;
    QTest::newRow("leading zeros only: fewer first") << "IMG_9.heic"
                                                     << "IMG_09.heic" << -1;
    // The year is equal, so the next number decides, 1 before 10; the days 31 and 2 are not
    // reached.
    QTest::newRow("two numbers") << "2024-1-31.heic"
                                 << "2024-10-2.heic" << -1;
    QTest::newRow("second number") << "shot 3-9.heic"
                                   << "shot 3-10.heic" << -1;
    QTest::newRow("prefix first") << "photo.heic"
                                  << "photo1.heic" << -1;
    // The number 1 is equal on both sides, and then the letter a meets the dot of the extension,
    // which comes first.
    QTest::newRow("letters after digits") << "IMG_1a.heic"
                                          << "IMG_1.heic" << 1;
    // Both numbers have more digits than the largest 64-bit integer, so a comparison that converts
    // them to such an integer would overflow. The one with fewer digits is the smaller.
    QTest::newRow("longer than 64 bits") << "p99999999999999999999999.heic"
                                         << "p100000000000000000000000.heic" << -1;
    QTest::newRow("digits before letters") << "1.heic"
                                           << "a.heic" << -1;
    QTest::newRow("empty first") << ""
                                 << "a" << -1;
    QTest::newRow("accented letters by case") << "Été 2.heic"
                                              << "été 10.heic" << -1;
}

void TestFolderScan::testNaturalCompare() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // The result has to be exactly -1, 0 or 1 as in the table; a value that merely has the right
    // sign fails.
    QCOMPARE(naturalCompare(a, b), order);
    QCOMPARE(naturalCompare(b, a), -order); // a consistent order, whichever side asks
    // For equal names this must be false both ways: a sort needs a strict order, in which no
    // element comes before itself.
    QCOMPARE(naturalLess(a, b), order < 0);
}

void TestFolderScan::testFolderInNameOrder() {
    // The walk adds a folder's files in name order, whatever order the file system keeps.
    QTemporaryDir dir;
    // The files are created out of order, so a walk that simply returned them as they were made
    // would not pass.
    const QStringList names = {"IMG_466.heic", "IMG_493.heic",  "IMG_381.heic", "img_10.heic",
                               "IMG_9.heic",   "IMG_1000.heic", "b/IMG_2.heic", "a/IMG_1.heic"};
    for (const QString& name : names)
        placeFixture(dir, "one.heic", name);
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner([](const QString&) { return true; },
                          [](const QString& p) {
                              return std::optional<FileEntry>(FileEntry{{}, p, {}, {}, {}});
                          },
                          stop, found);
    scanner.scanFolder(dir.path(), true);
    QStringList expected;
    // The subfolders come before the folder's own files, a before b. Among the files the numbers
    // decide, so img_10 stands between IMG_9 and IMG_381 although its letters are small.
    for (const char* name : {"a/IMG_1.heic", "b/IMG_2.heic", "IMG_9.heic", "img_10.heic",
                             "IMG_381.heic", "IMG_466.heic", "IMG_493.heic", "IMG_1000.heic"})
        expected << dir.filePath(QString::fromLatin1(name));
    // Compared without sorting, because the order itself is what is tested.
    QCOMPARE(pathsOf(found), expected);
}

void TestFolderScan::testNotHeifPassedOverSilently() {
    QTemporaryDir dir;
    placeFixture(dir, "not_heif.heic", "photo.heic");
    const QString good = placeFixture(dir, "one.heic", "good.heic");
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    QStringList errors;
    // An examiner that returns no entry and one that throws are different cases: only the second
    // calls this handler, as testFailureReportedAndScanGoesOn shows. The file here is of the first
    // kind, so the list has to stay empty.
    scanner.setFileErrorHandler([&](const QString& p) { errors << p; });
    scanner.scanFolder(dir.path(), true);
    QCOMPARE(pathsOf(found), QStringList{good});
    QVERIFY(errors.isEmpty());
}

void TestFolderScan::testStopKeepsFinds() {
    QTemporaryDir dir;
    for (int i = 0; i < 10; ++i)
        placeFixture(dir, "one.heic", QStringLiteral("f%1.heic").arg(i));
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    int examined = 0;
    // The same filter and examiner as with the registry, passed as callables so that the test can
    // step in while a file is being examined.
    FolderScanner scanner([this](const QString& p) { return readers_->isSupported(p); },
                          [&](const QString& p) {
                              // "Cancel" pressed while the third file is read.
                              if (++examined == 3)
                                  stop = true;
                              return examineFile(*readers_, p);
                          },
                          stop, found);
    scanner.scanFolder(dir.path(), true);
    QCOMPARE(examined, 3);
    // The flag ends the scan between files and not within one: the third file is still examined to
    // its end and its record kept, so both counts are 3 of 10.
    QCOMPARE(found.size(), 3);
    // After a stop the path stays at the last file examined and is not cleared.
    QCOMPARE(scanner.currentPath(), found.last().fullpath);
}

void TestFolderScan::testStopBeforeFirstEntry() {
    QTemporaryDir dir;
    placeFixture(dir, "one.heic", "a.heic");
    // Set before the scan begins, as when the user cancels at once.
    std::atomic<bool> stop{true};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    scanner.scanFolder(dir.path(), true);
    QVERIFY(found.isEmpty());
    // An empty path shows that the scan did not even start on an entry.
    QVERIFY(scanner.currentPath().isEmpty());
}

void TestFolderScan::testFailureReportedAndScanGoesOn() {
    QTemporaryDir dir;
    const QString bad = placeFixture(dir, "one.heic", "bad.heic");
    // A folder is walked in name order, so bad.heic comes first and finding this file proves that
    // the scan went on after the failure.
    const QString good = placeFixture(dir, "one.heic", "good.heic");
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner([this](const QString& p) { return readers_->isSupported(p); },
                          [&](const QString& p) -> std::optional<FileEntry> {
                              if (p == bad)
                                  throw std::bad_alloc();
                              return examineFile(*readers_, p);
                          },
                          stop, found);
    QStringList errors;
    scanner.setFileErrorHandler([&](const QString& p) { errors << p; });
    scanner.scanFolder(dir.path(), true);
    // The exception must not leave scanFolder. It becomes one call of the handler with the path of
    // the file that failed, and no record is added for it.
    QCOMPARE(errors, QStringList{bad});
    QCOMPARE(pathsOf(found), QStringList{good});
}

// Names with bytes that are not UTF-8 cannot be passed on: each photo (or folder to walk) among
// them fails with the file error; other such names are passed over as usual.
void TestFolderScan::testNamesThatAreNotUtf8AreReported() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16");
#else
    QTemporaryDir dir;
    const QString good = placeFixture(dir, "one.heic", "good.heic");
    // The paths are put together as bytes, because a QString cannot carry a byte that is not valid
    // UTF-8 to the file system unchanged.
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    // Real photo content goes into every file below, so that a file left out is left out for its
    // name and not for what it holds.
    const QByteArray one = [] {
        QFile f(fixturePath(QStringLiteral("one.heic")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!one.isEmpty());
    // A photo, a name that the readers do not take, and a folder whose own name is bad while the
    // file in it has a plain one. Each needs a different answer.
    for (const QByteArray& name : {QByteArray("caf\xe9.heic"), QByteArray("notes\xff.txt"),
                                   QByteArray("d\xe9/inner.heic")}) {
        if (name.contains('/'))
            QVERIFY(::mkdir((base + name.left(name.indexOf('/'))).constData(), 0700) == 0);
        // The C library passes the bytes of the name on as they are, which QFile with a QString
        // could not do.
        std::FILE* out = std::fopen((base + name).constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite(one.constData(), 1, size_t(one.size()), out), size_t(one.size()));
        std::fclose(out);
    }
    for (const bool recurse : {true, false}) {
        std::atomic<bool> stop{false};
        QList<FileEntry> found;
        FolderScanner scanner(*readers_, stop, found);
        QStringList errors;
        scanner.setFileErrorHandler([&](const QString& p) { errors << p; });
        scanner.scanFolder(dir.path(), recurse);
        QCOMPARE(pathsOf(found), QStringList{good});
        // The bytes ef bf bd are U+FFFD, the replacement character, which stands in the reported
        // path where the bad byte e9 was. The text file is not expected, since its extension alone
        // rules it out.
        QStringList expected{dir.filePath(QString::fromUtf8("caf\xef\xbf\xbd.heic"))};
        // The folder is an error only when it would have been walked. It is reported once under
        // its own name, and inner.heic is not reported separately.
        if (recurse)
            expected << dir.filePath(QString::fromUtf8("d\xef\xbf\xbd"));
        errors.sort();
        expected.sort();
        QCOMPARE(errors, expected);
    }
#endif
}

void TestFolderScan::testMissingFolderYieldsNothing() {
    QTemporaryDir dir;
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    QStringList errors;
    scanner.setFileErrorHandler([&](const QString& p) { errors << p; });
    // A folder that does not exist is neither a find nor a file error: both lists stay empty.
    scanner.scanFolder(dir.filePath("missing"), true);
    QVERIFY(found.isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestFolderScan::testLinkLoopEnds() {
#ifndef Q_OS_UNIX
    QSKIP("needs symbolic links to folders");
#else
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "sub/a.heic");
    // Makes sub/back a link to the top folder. A walk that followed it would meet sub/a.heic again
    // under sub/back/sub, and so on without end.
    QVERIFY(QFile::link(dir.path(), dir.filePath("sub/back")));
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    scanner.scanFolder(dir.path(), true);
    // Exactly one path: the scan has to end, and it must not list the same file a second time
    // through the link.
    QCOMPARE(pathsOf(found), QStringList{a});
#endif
}

void TestFolderScan::testPipeNotOpened() {
#ifndef Q_OS_UNIX
    QSKIP("needs named pipes");
#else
    // Reading a pipe nobody writes would hang the scan for good.
    QTemporaryDir dir;
    // The name has an extension that the readers take, so the name filter lets it through and only
    // a check of the file's type can keep it from being opened.
    const QString pipe = dir.filePath("pipe.heic");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    scanner.scanFolder(dir.path(), true);
    QVERIFY(found.isEmpty());
    // A direct call has to refuse the pipe too, so the check cannot sit in the folder walk alone.
    QVERIFY(!examineFile(*readers_, pipe));
#endif
}

void TestFolderScan::testThreadShowsFileErrorAndWaits() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString bad = placeFixture(dir, "one.heic", "a/bad.heic");
    const QString good = placeFixture(dir, "one.heic", "b/good.heic");
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    // Starts at -1 so that a box that was never shown cannot pass for one shown while the list was
    // empty.
    int foundWhenAsked = -1;
    // The list belongs to the running scan. Reading its size here is sound only because the
    // scanning thread waits until the box is answered.
    dialogs.onRequest = [&](const DialogRequest&) { foundWhenAsked = int(found.size()); };
    FolderScanner scanner([this](const QString& p) { return readers_->isSupported(p); },
                          [&](const QString& p) -> std::optional<FileEntry> {
                              if (p == bad)
                                  throw std::runtime_error("broken");
                              return examineFile(*readers_, p);
                          },
                          stop, found);
    QWidget owner;
    FolderScanThread thread(scanner, {dir.filePath("a"), dir.filePath("b")}, true);
    FileAdder::showScanErrors(thread, dialogs, &owner);
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    // Waiting this way runs an event loop, so calls queued from the scanning thread to this one
    // are still handled. A plain QThread::wait() would block them.
    QVERIFY(finished.wait(20000));
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].caption, QStringLiteral("Error!"));
    QCOMPARE(dialogs.requests[0].text, QStringLiteral("Could not add file: ") + bad);
    QCOMPARE(dialogs.requests[0].icon, MsgIcon::Error);
    QVERIFY(dialogs.requests[0].owned);
    // The box came while the scan was in folder a: it waited, then went on with folder b.
    QCOMPARE(foundWhenAsked, 0);
    QCOMPARE(pathsOf(found), QStringList{good});
    // A failure of a single file is dealt with during the scan. This message is for a failure that
    // ends the scan, as in the next test.
    QVERIFY(thread.errorMessage().isEmpty());
}

void TestFolderScan::testThreadReportsEscapedFailure() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    placeFixture(dir, "one.heic", "a/one.heic");
    const QString later = placeFixture(dir, "one.heic", "b/later.heic");
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    // The name filter throws here, not the examiner, so the scan fails before any file is
    // examined.
    FolderScanner scanner(
        [](const QString&) -> bool { throw std::runtime_error("The disk went away."); },
        [&](const QString& p) { return examineFile(*readers_, p); }, stop, found);
    QWidget owner;
    FolderScanThread thread(scanner, {dir.filePath("a"), dir.filePath("b")}, true);
    // Comes before the test sets its own handler, so the throwing handler is the last one given to
    // the scanner.
    FileAdder::showScanErrors(thread, dialogs, &owner);
    // The per-file handler itself fails: that failure escapes the scan.
    scanner.setFileErrorHandler(
        [](const QString&) { throw std::runtime_error("The disk went away."); });
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    QVERIFY(finished.wait(20000));
    // The exception must not leave the thread's run, which would end the program. Its text is kept
    // for the caller and shown in a single box, without the "Could not add file" of a file error.
    QCOMPARE(thread.errorMessage(), QStringLiteral("The disk went away."));
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].text, QStringLiteral("The disk went away."));
    QCOMPARE(dialogs.requests[0].icon, MsgIcon::Error);
    // The remaining folders are not scanned.
    QVERIFY(!pathsOf(found).contains(later));
}

void TestFolderScan::testFilesNamedOneByOne() {
    QTemporaryDir dir;
    // More than one read-ahead group, in an order that is not the folder's, with a file that
    // is no HEIF, one named twice and a folder among them.
    QStringList names;
    QStringList expected;
    for (int i = 39; i >= 0; --i) {
        names << placeFixture(dir, "one.heic", QStringLiteral("f%1.heic").arg(i));
        expected << names.last();
    }
    names.insert(5, placeFixture(dir, "not_heif.heic", "text.heic"));
    names.insert(9, names[2]);
    // The copy goes to place 9 in names but to 8 here, because text.heic at place 5 is not
    // expected. The folder inserted next is not expected either, so 43 names give 41 records.
    expected.insert(8, names[2]);
    names.insert(12, dir.path());
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    scanner.examineFiles(names);
    // In the order named; duplicates are the list's business, not the scan's.
    QCOMPARE(pathsOf(found), expected);
    QCOMPARE(found.first().name, QStringLiteral("f39"));
}

void TestFolderScan::testFilesStopBetweenTwo() {
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names << placeFixture(dir, "one.heic", QStringLiteral("f%1.heic").arg(i));
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    int examined = 0;
    FolderScanner scanner([this](const QString& p) { return readers_->isSupported(p); },
                          [&](const QString& p) {
                              // "Cancel" pressed while the 40th file is read.
                              if (++examined == 40)
                                  stop = true;
                              return examineFile(*readers_, p);
                          },
                          stop, found);
    scanner.examineFiles(names);
    // Whatever is read ahead, the examiner must not be called for a file after the one at which
    // the stop came.
    QCOMPARE(examined, 40);
    QCOMPARE(pathsOf(found), names.mid(0, 40));
}

void TestFolderScan::testThreadExaminesFilesBeforeFolders() {
    QTemporaryDir dir;
    const QString inFolder = placeFixture(dir, "one.heic", "F/in.heic");
    const QString named = placeFixture(dir, "three.heic", "named.heic");
    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    FolderScanThread thread(scanner, {dir.filePath("F")}, true);
    // The files have to be set before the thread starts.
    thread.setFiles({named});
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    QVERIFY(finished.wait(20000));
    // The order is the point: the named file comes first although the folder was given first, in
    // the constructor.
    QCOMPARE(pathsOf(found), (QStringList{named, inFolder}));
    QCOMPARE(found.first().images, QStringLiteral("3"));
}

// QTEST_MAIN and not the GUI-less variant, because some tests create a QWidget, which needs a
// QApplication. The slots defined below it run as well, since the class declares them above.
QTEST_MAIN(TestFolderScan)
#include "tst_folder_scan.moc"

// Every file not added has its reason, in the system's or the reader's words; nothing that is
// not a regular file is ever opened.
void TestFolderScan::testRefusalReason_data() {
    // Either one of the special cases that the test sets up itself or the name of a fixture to
    // copy.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // the whole reason, or its start when it ends with "*"
    QTest::newRow("missing") << "missing"
                             << "no such file or folder";
    QTest::newRow("pipe") << "pipe"
                          << "not a regular file";
    QTest::newRow("device") << "device"
                            << "not a regular file";
    QTest::newRow("folder named as a file") << "folder"
                                            << "not a regular file";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
    QTest::newRow("not heif") << "not_heif.heic"
                              << "Could not read HEIF/AVIF file *";
    QTest::newRow("empty") << "empty.heic"
                           << "Could not read HEIF/AVIF file *";
}

void TestFolderScan::testRefusalReason() {
#ifndef Q_OS_UNIX
    QSKIP("needs named pipes and devices");
#else
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Nothing is created at this path yet, which is all that the "missing" row needs.
    QString path = dir.filePath("x.heic");
    if (kind == "pipe") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        path = QStringLiteral("/dev/null");
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "unreadable") {
        // Permission bits do not stop root from reading, so the refusal could not be brought
        // about.
        if (::geteuid() == 0)
            QSKIP("running as root, every file can be read");
        path = placeFixture(dir, "one.heic", "x.heic");
        // Leaves the owner the right to write but not to read, so opening the file for reading
        // fails.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (kind != "missing") {
        path = placeFixture(dir, kind, "x.heic");
    }
    QString refusal;
    QVERIFY(!examineFile(*readers_, path, nullptr, &refusal));
    // Without its star the expected start has 30 characters. The refusal has to be longer than the
    // 31 with the star, so a bare start with no cause after it does not pass.
    if (reason.endsWith(u'*'))
        QVERIFY2(refusal.startsWith(reason.chopped(1)) && refusal.size() > reason.size(),
                 qPrintable(refusal));
    else
        QCOMPARE(refusal, reason);
#endif
}

// A folder scan names each file it takes by its name and cannot add, with the reason; the
// files it adds, and names no reader takes, are not among them.
void TestFolderScan::testScanNamesEveryRefusal() {
#ifndef Q_OS_UNIX
    QSKIP("needs named pipes and names that are not UTF-8");
#else
    QTemporaryDir dir;
    const QString good = placeFixture(dir, "one.heic", "good.heic");
    placeFixture(dir, "not_heif.heic", "text.heic");
    // The same content as text.heic, but under a name that no reader takes, so it must not be
    // among the refusals.
    placeFixture(dir, "not_heif.heic", "notes.txt");
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("pipe.heic")).constData(), 0600), 0);
    // Holds both a byte that is not UTF-8 and a line break, the two things that the printed name
    // has to escape.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff\nname.heic";
    std::FILE* out = std::fopen(raw.constData(), "wb");
    QVERIFY(out);
    std::fclose(out);

    std::atomic<bool> stop{false};
    QList<FileEntry> found;
    FolderScanner scanner(*readers_, stop, found);
    QList<RefusedFile> refused;
    scanner.setRefusalHandler([&](const RefusedFile& file) { refused << file; });
    scanner.scanFolder(dir.path(), true);
    QCOMPARE(pathsOf(found), QStringList{good});

    // Keyed by name, so the checks below do not depend on the order in which the refusals came.
    QMap<QString, QString> reasons;
    for (const RefusedFile& file : refused)
        reasons.insert(file.name, file.reason);
    // text.heic, pipe.heic and the file with the bad name. notes.txt and good.heic would each
    // raise the count.
    QCOMPARE(reasons.size(), 3);
    QVERIFY2(reasons.value(dir.filePath("text.heic")).startsWith("Could not read HEIF/AVIF file "),
             qPrintable(reasons.value(dir.filePath("text.heic"))));
    QCOMPARE(reasons.value(dir.filePath("pipe.heic")), QStringLiteral("not a regular file"));
    // The name as its bytes are, escaped: the line it is printed on stays one line.
    const QString bad = dir.path() + QStringLiteral("/bad\\xFF\\nname.heic");
    QVERIFY2(reasons.contains(bad), qPrintable(reasons.keys().join(u'|')));
    QCOMPARE(reasons.value(bad), unrepresentableNameReason(false));
    // Taking the first refusal is valid here because the count above has shown that there are
    // some. Whichever it is, the line has to be built from its own name and reason.
    QCOMPARE(refusalLine(refused.first()),
             "Could not add file: " + refused.first().name + " (" + refused.first().reason + ")");
    ::unlink(raw.constData());
#endif
}
