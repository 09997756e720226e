// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its commands, layout, creation from the stored settings, close and the
// command line.
#include "core/app/app_context.h"
#include "core/settings/settings.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>
#include <memory>

namespace {
// Returns the captions in menu order with "-" for each separator, so one list comparison checks
// order and grouping as well as the words. QAction::text() keeps a mnemonic ampersand, so a
// caption that gains one no longer matches.
QStringList captionsOf(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testNamedControls();
    void testMenus();
    void testCloseRefusedWhileOperationInProgress();
    void testStoredSizeAndColumnsApplied();
    void testDesignSizeWhenNothingStored();
    void testCloseSavesSizeAndColumns();

private:
    std::unique_ptr<TestStore> store_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
};

// Qt Test calls this before each test function. A test writes its stored settings after this and
// before it builds its MainWindow.
void TestMainWindow::init() {
    store_ = std::make_unique<TestStore>();
    context_ = std::make_unique<AppContext>();
}

// Runs after a failed test too. A failing QVERIFY or QCOMPARE returns from the test function,
// which destroys its local window, so no window still refers to the context when it is reset here.
void TestMainWindow::cleanup() {
    store_.reset();
    context_.reset();
}

void TestMainWindow::testNamedControls() {
    MainWindow w(*context_);
    // findChild matches both object name and type; the message is the name itself, so a failure
    // says which control is missing.
    for (const char* name : {"formatBox", "optionsButton", "shareButton", "outputFolderEdit",
                             "browseButton", "openFolderButton", "keepStructureBox",
                             "sameFolderBox", "conversionList", "toolBar", "listMenu"})
        QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(w.windowTitle(), QStringLiteral("Lumaport 3.3.0.0"));
    QCOMPARE(w.findChild<QPushButton*>("optionsButton")->text(),
             QStringLiteral("Encoder options..."));
}

void TestMainWindow::testMenus() {
    MainWindow w(*context_);
    QCOMPARE(captionsOf(child<QMenu>(&w, "fileMenu")),
             QStringList({"Add Files...", "Add Folder", "Delete Selected", "Clear All", "-",
                          "File Properties", "-", "Exit"}));
    QCOMPARE(captionsOf(child<QMenu>(&w, "actionMenu")),
             QStringList({"Convert", "-", "Settings", "Photos to share..."}));
    QCOMPARE(captionsOf(child<QMenu>(&w, "helpMenu")),
             QStringList({"Contents", "-", "Check for updates..."}));
    QCOMPARE(captionsOf(child<QMenu>(&w, "listMenu")),
             QStringList({"Add File...", "Remove File...", "Clear All", "File Properties", "-",
                          "Convert", "Help"}));
}

void TestMainWindow::testCloseRefusedWhileOperationInProgress() {
    ScriptedDialogs dialogs;
    // The scripted dialogs are set before the window exists, and they are declared before it, so
    // the window is destroyed first.
    context_->setDialogs(&dialogs);
    MainWindow w(*context_);
    w.show();
    context_->state().operationInProgress = true;
    // QWidget::close() returns false when the close event is ignored. The window must stay visible
    // and exactly one warning must have been asked for.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].caption, QStringLiteral("Operation in progress"));
    QCOMPARE(dialogs.requests[0].text, QStringLiteral("Operation in progress. Please wait..."));
    QCOMPARE(dialogs.requests[0].icon, MsgIcon::Warning);
    QCOMPARE(dialogs.requests[0].buttons, int(MsgOk));
    // The same window closes once the flag is cleared, which shows that the flag alone caused the
    // refusal.
    context_->state().operationInProgress = false;
    QVERIFY(w.close());
}

namespace {
// Values appended to this text belong to the section it ends with, so it must come first.
const QString kStoreHead =
    QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n");

// Formats one value line with eight zero-padded hex digits: width 800 becomes
// "width"=dword:00000320.
QString dword(const char* name, quint32 v) {
    return QStringLiteral("\"%1\"=dword:%2\r\n")
        .arg(QLatin1String(name))
        .arg(v, 8, 16, QChar(u'0'));
}
} // namespace

void TestMainWindow::testStoredSizeAndColumnsApplied() {
    // The output folder has a space in it, so a path cut at the space would fail the last check.
    store_->writeUser(kStoreHead + dword("width", 800) + dword("height", 500) + dword("col1", 120) +
                      dword("col2", 90) + dword("col3", 80) + dword("checkupdates", 0) +
                      QStringLiteral("\"output\"=\"/tmp/out put\"\r\n"));
    MainWindow w(*context_);
    QCOMPARE(w.size(), QSize(800, 500));
    // Header section n takes its width from the stored col n; section 0 is left out because
    // nothing is stored for it here.
    QHeaderView* h = child<ConversionListView>(&w, "conversionList")->header();
    QCOMPARE(QList<int>({h->sectionSize(1), h->sectionSize(2), h->sectionSize(3)}),
             QList<int>({120, 90, 80}));
    QCOMPARE(child<QLineEdit>(&w, "outputFolderEdit")->text(), QStringLiteral("/tmp/out put"));
}

void TestMainWindow::testDesignSizeWhenNothingStored() {
    // width and height of -1 (4294967295 in the store) keep the design size.
    store_->writeUser(kStoreHead + dword("width", 0xffffffffu) + dword("height", 0xffffffffu));
    MainWindow w(*context_);
    // The width is compared exactly, the height only as a lower bound, so a taller window passes.
    QCOMPARE(w.width(), 657);
    QVERIFY(w.height() >= 447);
    QVERIFY(w.minimumSize() == QSize(575, 275));
}

// The last check counts the quote and equals sign that follow a value's name in the store text,
// which gives the number of values written.
void TestMainWindow::testCloseSavesSizeAndColumns() {
    // Section 4 is not resized below, so the stored 77 has to come back unchanged as col4; the
    // other 77 in the expected list is section 2.
    store_->writeUser(kStoreHead + dword("col4", 77) + dword("checkupdates", 0));
    {
        // The inner scope destroys the window before the settings are read back.
        MainWindow w(*context_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(900, 520);
        child<ConversionListView>(&w, "conversionList")->header()->resizeSection(1, 133);
        child<ConversionListView>(&w, "conversionList")->header()->resizeSection(2, 77);
        child<ConversionListView>(&w, "conversionList")->header()->resizeSection(3, 66);
        // Delivers pending resize and layout events, so that close sees the final widths.
        QCoreApplication::processEvents();
        QVERIFY(w.close());
    }
    // Loaded into a fresh object, so the values come from the store and not from the window's
    // context.
    Settings c;
    loadSettings(c);
    QCOMPARE(c.width, 900);
    QCOMPARE(c.height, 520);
    QCOMPARE(QList<int>({c.col1, c.col2, c.col3, c.col4}), QList<int>({133, 77, 66, 77}));
    // The file column takes the width the others leave, and that is what is kept.
    QVERIFY(c.col0 > 300);
    // The three resized columns take 276, so col0 must lie between 301 and 624.
    QVERIFY(c.col0 + 133 + 77 + 66 <= 900);
    // Every value of the settings table after the first normal exit.
    QCOMPARE(store_->readUser().count(QStringLiteral("\"=")), qsizetype(settingsTable().size()));
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
