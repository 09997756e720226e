// SPDX-License-Identifier: GPL-3.0-or-later
// Adding files and folders through the main window: the open dialog and `recent`, the folder
// browser, files dropped on the window, the command line, duplicates, the folder scan behind
// the wait window, its cancel, and the automation rule after a scan.
#include "core/app/app_context.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings.h"
#include "support/fixture_tree.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/file_adder.h"
#include "ui/main_window.h"
#include "ui/wait_window.h"

#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <memory>

namespace {
QStringList listedPaths(const ConversionListModel& m) {
    QStringList out;
    for (int r = 0; r < m.count(); ++r)
        out << m.at(r).fullpath;
    return out;
}

// Counts how often a window is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show)
            ++shown;
        return false;
    }
};
} // namespace

class TestAdding : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testAddFilesDialog();
    void testAddFilesCancelled();
    void testAddFolder();
    void testAddFolderCancelled();
    void testDuplicatesByExactPath();
    void testDropFilesThenFolder();
    void testDropOverTheList();
    void testDropWaitsForRunningOperation();
    void testCommandLine();
    void testScanFindingNothing();
    void testWaitWindow();
    void testManyFilesGoThroughTheScan_data();
    void testManyFilesGoThroughTheScan();
    void testCancelledScanKeepsFinds();
    void testCorpusFolder();
    void testAutomationAfterScanWithNothing();
    void testAutomationFirstArgumentOnly_data();
    void testAutomationFirstArgumentOnly();

private:
    std::unique_ptr<MainWindow> makeWindow(const QStringList& args = {});
    std::unique_ptr<TestStore> store_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    QList<int> exits_;
};

void TestAdding::init() {
    store_ = std::make_unique<TestStore>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    context_ = std::make_unique<AppContext>();
    context_->setDialogs(dialogs_.get());
    exits_.clear();
}

void TestAdding::cleanup() {
    dialogs_.reset();
    store_.reset();
    context_.reset();
}

std::unique_ptr<MainWindow> TestAdding::makeWindow(const QStringList& args) {
    auto w = std::make_unique<MainWindow>(*context_, args);
    w->setTerminateHandler([this](int code) { exits_ << code; });
    return w;
}

void TestAdding::testAddFilesDialog() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "d/a.heic");
    const QString b = placeFixture(dir, "three.heic", "d/b.heic");
    placeFixture(dir, "not_heif.heic", "d/c.heic");
    auto w = makeWindow();
    const QString startedIn = context_->settings().values().recent;
    dialogs_->pushFiles({a, dir.filePath("d/c.heic"), b, dir.filePath("d/missing.jpg")});
    w->addFiles();
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests[0].kind, QStringLiteral("open"));
    QCOMPARE(dialogs_->requests[0].text, startedIn);
    QVERIFY(dialogs_->requests[0].filter.startsWith(QStringLiteral("All Supported Formats|")));
    QCOMPARE(listedPaths(*w->files()), QStringList({a, b}));
    QCOMPARE(w->files()->at(1).images, QStringLiteral("3"));
    QCOMPARE(context_->settings().values().recent, dir.filePath("d") + u'/');
    // The next dialog opens there.
    dialogs_->pushFiles({});
    w->addFiles();
    QCOMPARE(dialogs_->requests[1].text, dir.filePath("d") + u'/');
}

void TestAdding::testAddFilesCancelled() {
    auto w = makeWindow();
    const QString before = context_->settings().values().recent;
    context_->state().automationMode = true; // a cancel does not even reach the automation rule
    dialogs_->pushFiles({});
    w->addFiles();
    QCOMPARE(context_->settings().values().recent, before);
    QCOMPARE(w->files()->count(), 0);
    QVERIFY(exits_.isEmpty());
}

void TestAdding::testAddFolder() {
    QTemporaryDir dir;
    const QString x = placeFixture(dir, "one.heic", "F/x.heic");
    const QString y = placeFixture(dir, "one.avif", "F/sub/y.avif");
    auto w = makeWindow();
    dialogs_->pushFiles({dir.filePath("F")});
    w->addFolder();
    QCOMPARE(dialogs_->requests[0].kind, QStringLiteral("folder"));
    QCOMPARE(dialogs_->requests[0].caption, QStringLiteral("Select Directory"));
    QCOMPARE(context_->settings().values().recent, dir.filePath("F"));
    QCOMPARE(sortedList(listedPaths(*w->files())), sortedList({x, y}));
    QVERIFY(w->adder().queuedFolders().isEmpty());
    QVERIFY(!context_->state().operationInProgress);
    QVERIFY(!child<WaitWindow>(w, "waitWindow")->isVisible());

    context_->settings().edit([](Settings& s) { s.recurse = false; });
    w->clearList();
    dialogs_->pushFiles({dir.filePath("F")});
    w->addFolder();
    QCOMPARE(listedPaths(*w->files()), QStringList{x});
}

void TestAdding::testAddFolderCancelled() {
    auto w = makeWindow();
    const QString before = context_->settings().values().recent;
    dialogs_->pushFiles({});
    w->addFolder();
    QCOMPARE(context_->settings().values().recent, before);
    QVERIFY(w->adder().queuedFolders().isEmpty());
}

void TestAdding::testDuplicatesByExactPath() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "a.heic");
    const QString upper = placeFixture(dir, "one.heic", "A.heic");
    auto w = makeWindow();
    dialogs_->pushFiles({a});
    w->addFiles();
    w->adder().addDroppedPaths({a});     // again, by drop
    w->adder().addDroppedPaths({upper}); // differs in letter case only: another file
    QCOMPARE(listedPaths(*w->files()), QStringList({a, upper}));
    // A scan of the folder adds neither again.
    w->adder().queueFolders({dir.path()});
    w->adder().scanQueuedFolders();
    QCOMPARE(w->files()->count(), 2);
}

void TestAdding::testDropFilesThenFolder() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "a.heic");
    const QString f1 = placeFixture(dir, "one.heic", "F/f1.heic");
    const QString f2 = placeFixture(dir, "three.heic", "F/f2.heic");
    placeFixture(dir, "one.heic", "b.jpg");
    auto w = makeWindow();
    w->show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("F")), QUrl::fromLocalFile(a),
                  QUrl::fromLocalFile(dir.filePath("b.jpg"))});
    const QPoint at = w->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The dropped file comes first, the folder's files after it, b.jpg not at all.
    QTRY_COMPARE(w->files()->count(), 3);
    QTRY_VERIFY(!context_->state().operationInProgress);
    const QStringList got = listedPaths(*w->files());
    QCOMPARE(got.first(), a);
    QCOMPARE(sortedList(got.mid(1)), sortedList({f1, f2}));
}

void TestAdding::testDropOverTheList() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "a.heic");
    auto w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a)});
    // Files from the desktop dropped over the list reach the window's drop handling.
    QWidget* target = child<ConversionListView>(w, "conversionList")->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    QTRY_COMPARE(listedPaths(*w->files()), QStringList{a});
}

void TestAdding::testDropWaitsForRunningOperation() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "a.heic");
    auto w = makeWindow();
    w->show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a)});
    const QPoint at = w->rect().center();
    // A drop taken just before a scan or a run starts waits for its end...
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &drop);
    QVERIFY(drop.isAccepted());
    context_->state().operationInProgress = true;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(w->files()->count(), 0);
    // ...while it lasts the window takes no new drop...
    QDragEnterEvent refused(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &refused);
    QVERIFY(!refused.isAccepted());
    // ...and the waiting one is added once it has ended.
    context_->state().operationInProgress = false;
    QTRY_COMPARE(listedPaths(*w->files()), QStringList{a});
}

void TestAdding::testCommandLine() {
    QTemporaryDir dir;
    const QString a = placeFixture(dir, "one.heic", "a.heic");
    const QString f = placeFixture(dir, "one.avif", "F/f.avif");
    auto w = makeWindow({dir.filePath("F"), a, dir.filePath("nothing.heic"), a});
    w->show();
    // The files are in at once; the folder follows from the event loop.
    QCOMPARE(listedPaths(*w->files()), QStringList{a});
    QTRY_COMPARE(listedPaths(*w->files()), QStringList({a, f}));
    QTRY_VERIFY(!context_->state().operationInProgress);
    QVERIFY(!context_->state().automationMode);
    QVERIFY(exits_.isEmpty());
}

void TestAdding::testScanFindingNothing() {
    QTemporaryDir dir;
    placeFixture(dir, "not_heif.heic", "F/photo.heic");
    auto w = makeWindow();
    w->adder().addFile(fixturePath("one.heic"));
    w->adder().queueFolders({dir.filePath("F"), dir.filePath("missing")});
    w->adder().scanQueuedFolders();
    QCOMPARE(w->files()->count(), 1);
    QVERIFY(!context_->state().operationInProgress);
    QVERIFY(w->adder().queuedFolders().isEmpty());
    QVERIFY(dialogs_->requests.isEmpty()); // nothing is said about unusable files
    QVERIFY(child<ConversionListView>(w, "conversionList")->updatesEnabled());
}

void TestAdding::testWaitWindow() {
    auto w = makeWindow();
    WaitWindow* f = child<WaitWindow>(w, "waitWindow");
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QStringLiteral("Scanning the folder..."));
    QCOMPARE(f->size(), QSize(313, 118));
    QCOMPARE(child<QPushButton>(f, "cancelButton")->text(), QStringLiteral("Cancel"));
    QCOMPARE(child<QProgressBar>(f, "progressBar")->maximum(), 0); // endless
    QCOMPARE(child<QProgressBar>(f, "progressBar")->width(), 281);
    QVERIFY(!(f->windowFlags() & Qt::WindowCloseButtonHint));
    // Seen while the scan runs: Cancel has the focus and the scan flag is up.
    QTemporaryDir dir;
    placeFixture(dir, "one.heic", "F/a.heic");
    QList<bool> seen;
    QTimer::singleShot(0, f, [&] {
        seen = {f->isVisible(), f->isModal(), bool(context_->state().operationInProgress),
                f->focusWidget() == child<QPushButton>(f, "cancelButton"),
                !child<ConversionListView>(w, "conversionList")->updatesEnabled()};
    });
    w->adder().queueFolders({dir.filePath("F")});
    w->adder().scanQueuedFolders();
    QCOMPARE(seen, QList<bool>({true, true, true, true, true}));
    QVERIFY(!f->isVisible());
}

void TestAdding::testManyFilesGoThroughTheScan_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("waitWindow");
    for (const char* way : {"dialog", "drop", "command line"}) {
        // A few are in at once; many are read on the scan thread behind the wait window (with
        // Cancel), so that the window never stops painting.
        QTest::addRow("%s, 3 files", way) << QString::fromLatin1(way) << 3 << false;
        QTest::addRow("%s, 40 files", way) << QString::fromLatin1(way) << 40 << true;
    }
}

void TestAdding::testManyFilesGoThroughTheScan() {
    QFETCH(QString, way);
    QFETCH(int, count);
    QFETCH(bool, waitWindow);
    QTemporaryDir dir;
    QStringList files;
    // Named out of the folder's order, with a file that is not HEIF among them.
    for (int i = count - 1; i >= 0; --i)
        files << placeFixture(dir, "one.heic", QStringLiteral("d/f%1.heic").arg(i));
    files.insert(1, placeFixture(dir, "not_heif.heic", "d/text.heic"));
    QStringList expected = files;
    expected.removeAt(1);
    std::unique_ptr<MainWindow> w =
        makeWindow(way == QLatin1String("command line") ? files : QStringList{});
    ShowCounter waits(child<WaitWindow>(w, "waitWindow"));
    if (way == QLatin1String("dialog")) {
        dialogs_->pushFiles(files);
        w->addFiles();
    } else if (way == QLatin1String("drop")) {
        w->adder().addDroppedPaths(files);
    } else {
        w->show();
    }
    QTRY_COMPARE(listedPaths(*w->files()), expected);
    QTRY_VERIFY(!context_->state().operationInProgress);
    QCOMPARE(waits.shown, waitWindow ? 1 : 0);
}

void TestAdding::testCancelledScanKeepsFinds() {
    // Many files, so that the scan is still running when Cancel is pressed; whatever it
    // found by then goes into the list, and the window closes.
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
        placeFixture(dir, "one.heic", QStringLiteral("F/f%1.heic").arg(i, 3, 10, QChar(u'0')));
    auto w = makeWindow();
    WaitWindow* f = child<WaitWindow>(w, "waitWindow");
    bool pressed = false;
    QTimer::singleShot(0, f, [&] {
        pressed = f->isVisible();
        QTest::keyClick(f, Qt::Key_Escape); // Escape is Cancel; it does not close the window
        QVERIFY(!child<QPushButton>(f, "cancelButton")->isEnabled());
    });
    w->adder().queueFolders({dir.filePath("F")});
    w->adder().scanQueuedFolders();
    QVERIFY(pressed);
    QVERIFY(context_->state().scanStopRequested);
    QVERIFY(!context_->state().operationInProgress);
    QVERIFY(!f->isVisible());
    const int kept = int(w->files()->count());
    QCOMPARE(kept, int(w->adder().pendingEntries().size()));
    QVERIFY2(kept < 300, "the scan did not stop");
    // A new scan starts with the flag down.
    w->adder().queueFolders({dir.filePath("F")});
    w->adder().scanQueuedFolders();
    QCOMPARE(w->files()->count(), 300);
}

void TestAdding::testCorpusFolder() {
    if (!corpusAvailable())
        QSKIP("The shared corpus is not present");
    // Rows of the corpus list that the older libheif could open: ours opens at least those.
    QFile manifest(corpusPath(QStringLiteral("manifest.tsv")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QHash<QString, QString> images;
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() > 4)
            images.insert(QString::fromUtf8(cells[0]), QString::fromUtf8(cells[4]));
    }
    auto w = makeWindow();
    w->adder().queueFolders({corpusPath(QString())});
    w->adder().scanQueuedFolders();
    QVERIFY(!context_->state().operationInProgress);
    QSet<QString> added;
    for (int r = 0; r < w->files()->count(); ++r) {
        const FileEntry& it = w->files()->at(r);
        const QString file = QFileInfo(it.fullpath).fileName();
        added.insert(file);
        QVERIFY2(it.format.startsWith(QStringLiteral("image/")), qPrintable(it.format));
        QVERIFY2(it.images.toInt() > 0, qPrintable(file));
        // Where the older library agreed on a count, the list shows the same.
        const QString expected = images.value(file);
        if (!expected.isEmpty() && expected != QLatin1String("NA"))
            QCOMPARE(it.images, expected);
    }
    // Exactly the files that the readers open are in the list (camera .hif files too): a file
    // the reader refuses stays out.
    InProcessHeifService heif;
    ReaderRegistry readers(heif);
    readers.registerReaders();
    for (auto i = images.cbegin(); i != images.cend(); ++i) {
        const auto reader =
            readers.isSupported(i.key()) ? readers.createReader(corpusPath(i.key())) : nullptr;
        const bool opens = reader && reader->isValid();
        QVERIFY2(added.contains(i.key()) == opens, qPrintable(i.key()));
    }
    QVERIFY(added.size() > 40);
}

void TestAdding::testAutomationAfterScanWithNothing() {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("empty"));
    auto w = makeWindow({QStringLiteral("/AUTOMATE"), dir.filePath("empty")});
    w->show();
    QVERIFY(context_->state().automationMode);
    QCOMPARE(w->windowOpacity(), 0.0);
    QTRY_COMPARE(exits_, QList<int>{1});
    QCOMPARE(context_->state().exitCode, 1);
    QVERIFY(w->terminatedByAutomation());
    QVERIFY(!context_->state().operationInProgress);
}

void TestAdding::testAutomationFirstArgumentOnly_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("automation");
    QTest::newRow("first, upper case") << QStringList{"/AUTOMATE"} << true;
    QTest::newRow("first, lower case") << QStringList{"/automate"} << true;
    QTest::newRow("second") << QStringList{"nothing.heic", "/AUTOMATE"} << false;
    QTest::newRow("none") << QStringList{} << false;
}

void TestAdding::testAutomationFirstArgumentOnly() {
    QFETCH(QStringList, args);
    QFETCH(bool, automation);
    const QString storeText =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n\"width\"="
                       "dword:00000300\r\n"
                       "\"checkupdates\"=dword:00000000\r\n");
    store_->writeUser(storeText);
    const QString before = store_->readUser();
    {
        auto w = makeWindow(args);
        w->show();
        QCOMPARE(context_->state().automationMode, automation);
        QCOMPARE(w->windowOpacity(), automation ? 0.0 : 1.0);
        for (int i = 0; i < 3; ++i) // the part of the first show that runs from the loop
            QCoreApplication::processEvents();
        // Nothing usable: with automation the program ends with 1 at once, else it idles.
        QCOMPARE(exits_, automation ? QList<int>{1} : QList<int>{});
        if (!automation)
            w->close();
    }
    if (automation)
        QCOMPARE(store_->readUser(), before); // nothing written
    else
        QVERIFY(store_->readUser() != before); // the normal close saved
}

QTEST_MAIN(TestAdding)
#include "tst_adding.moc"
