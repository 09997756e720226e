// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window: what it does to the settings at start-up, every control writing its
// setting at once, the page it opens on, the about page, and its place in the main window.
#include "core/app/app_context.h"
#include "core/settings/machine.h"
#include "core/settings/settings.h"
#include "core/settings/settings_model.h"
#include "core/update/update_check.h"
#include "support/named_child.h"
#include "support/recording_shell.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// A user store holding the given DWORD values under the program's key.
QString storeWith(const QList<QPair<QString, quint32>>& values) {
    // Builds the store as registry export text: a header, one key, then a line per value. It holds
    // only the values passed in, so a test that writes its own store has to name checkupdates
    // again if a main window is to be shown.
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\n");
    // Each number becomes eight hex digits padded with zeros, so threads = 3 gives
    // "threads"=dword:00000003, and -1 cast to quint32 gives dword:ffffffff.
    for (const auto& v : values)
        text += QStringLiteral("\"%1\"=dword:%2\n").arg(v.first).arg(v.second, 8, 16, QChar(u'0'));
    return text;
}

// What a control shows: 1 or 0 for a box or a button, the index of a list, a spin box's number.
int shownBy(const QWidget* control) {
    // QAbstractButton is the common base of check boxes and radio buttons, so one cast serves
    // both.
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked() ? 1 : 0;
    if (auto* list = qobject_cast<const QComboBox*>(control))
        return list->currentIndex();
    // Anything that is neither a button nor a list has to be a spin box by here; the result of
    // this cast is used without a test for null.
    return qobject_cast<const QSpinBox*>(control)->value();
}

QPoint topLeftIn(const QWidget* w, const QWidget* ancestor) {
    // QWidget::pos() counts from the direct parent only. mapTo() adds up the offsets of the
    // parents in between, and needs the second widget to be a real ancestor of the first.
    return w->mapTo(ancestor, QPoint(0, 0));
}

} // namespace

// Qt Test finds the private slots by name and runs init(), one test row and cleanup() in turn. A
// slot ending in _data fills the table for the test of the same name, which then runs once per row
// with a new store, context and fakes. Most tests write the store first and then build a main
// window, because the settings are read from the store while that window is constructed.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void testThreadsLoweredToProcessorCount_data();
    void testThreadsLoweredToProcessorCount();
    void testControlsFilledFromSettings();
    void testLayoutAndCaptions();
    void testCheckBoxesWriteAtOnce_data();
    void testCheckBoxesWriteAtOnce();
    void testPriorityWritesAtOnce();
    void testThreadCountWritesAtOnce();
    void testOverwriteButtonsWriteAtOnce_data();
    void testOverwriteButtonsWriteAtOnce();
    void testOpensOnGeneralEveryTime();
    void testModelessAndOneWindow();
    void testAboutPage();
    void testLinksOpenThroughShell();
    void testSamefolderSwitchesOpenfolderOff();
    void testOutOfRangeValuesShowNothing();
    void testControlsFollowChangedSettings_data();
    void testControlsFollowChangedSettings();
    void testUpdateBoxOnlyWithServer_data();
    void testUpdateBoxOnlyWithServer();

    void testScreenshots();

private:
    // Holds the user's saved settings as text: writeUser() puts it in before a window is built,
    // readUser() gives back what was saved.
    std::unique_ptr<TestStore> store_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
    // Owned here; the context gets a plain pointer to it, as it does to shell_.
    std::unique_ptr<ScriptedDialogs> dialogs_;
    // Keeps a list of the calls made to it, which testLinksOpenThroughShell() reads instead of
    // having a browser or mail program start.
    std::unique_ptr<RecordingShell> shell_;
};

void TestSettingsWindow::init() {
    store_ = std::make_unique<TestStore>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    shell_ = std::make_unique<RecordingShell>();
    context_ = std::make_unique<AppContext>();
    context_->setDialogs(dialogs_.get());
    context_->setShell(shell_.get());
    // A fixed count makes the results the same on every machine: it is the default thread count
    // and the spin box maximum the tests expect.
    setProcessorCountForTesting(4);
    // Keeps the start-up update check of a shown main window off the network.
    store_->writeUser(storeWith({{QStringLiteral("checkupdates"), 0}}));
    // A build with an update server: the box for the start-up check is there.
    qputenv("LUMAPORT_UPDATE_HOST", "updates.example.org");
}

void TestSettingsWindow::cleanup() {
    // The environment belongs to the process and not to this object, so it does not go away with
    // the members and is undone by hand.
    qunsetenv("LUMAPORT_UPDATE_HOST");
    setProcessorCountForTesting(0);
    shell_.reset();
    dialogs_.reset();
    store_.reset();
    context_.reset();
}

// A build without an update server (as the packages are built) never checks at start: no box
// that would do nothing, whatever the setting holds.
void TestSettingsWindow::testUpdateBoxOnlyWithServer_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("stored");
    // QByteArray is written out in the host column because Qt Test stores a bare string literal as
    // a QString, which would not match the column's type.
    QTest::newRow("no server, setting on") << QByteArray() << true;
    QTest::newRow("no server, setting off") << QByteArray() << false;
    QTest::newRow("a server") << QByteArray("updates.example.org") << true;
}

void TestSettingsWindow::testUpdateBoxOnlyWithServer() {
    QFETCH(QByteArray, host);
    QFETCH(bool, stored);
    // Replaces the host set by init(); it has to happen before the settings window is built.
    qputenv("LUMAPORT_UPDATE_HOST", host);
    store_->writeUser(storeWith({{QStringLiteral("checkupdates"), stored ? 1 : 0}}));
    // No main window is built in this test, so the stored value has to be loaded by an explicit
    // call.
    context_->settings().load();
    SettingsWindow window(context_->settings(), *shell_, nullptr, QStringLiteral("1.0"));
    // isVisible() is false for a child as long as its window is hidden, so without this call the
    // rows without a server would pass for the wrong reason.
    window.show();
    const auto* box = child<QCheckBox>(&window, "checkUpdatesBox");
    // With a host, the expected value comes from the same UpdateServer answer a build gives at run
    // time; without one the box has to be hidden even when the setting is on.
    QCOMPARE(box->isVisible(),
             !host.isEmpty() && UpdateServer::fromBuildAndEnvironment().checkAtStart);
    QCOMPARE(box->isChecked(), stored); // the setting itself is left as it is
}

void TestSettingsWindow::testThreadsLoweredToProcessorCount_data() {
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    // The rows cover both ends of the range 1 to processor count: 8 with 4 processors comes down
    // to 4, 0 comes up to 1, and values already inside, such as 3, stay as they are.
    QTest::newRow("8 stored, 4 processors") << 4 << 8 << 4;
    QTest::newRow("3 stored, 4 processors") << 4 << 3 << 3;
    QTest::newRow("4 stored, 4 processors") << 4 << 4 << 4;
    QTest::newRow("32 stored, 2 processors") << 2 << 32 << 2;
    QTest::newRow("0 stored gives one worker") << 4 << 0 << 1;
    QTest::newRow("-1 stored gives one worker") << 4 << -1 << 1;
}

void TestSettingsWindow::testThreadsLoweredToProcessorCount() {
    QFETCH(int, processors);
    QFETCH(int, stored);
    QFETCH(int, expected);
    // The count has to be in place before the main window is built, since the stored number is
    // brought into range during its construction.
    setProcessorCountForTesting(processors);
    // For -1 the cast stores ffffffff. The row expects 1, so the value has to be read back as a
    // signed number; taken as 4294967295 it would be lowered to 4 instead.
    store_->writeUser(storeWith(
        {{QStringLiteral("threads"), quint32(stored)}, {QStringLiteral("checkupdates"), 0}}));
    {
        // The inner block ends the main window's life before the store is read.
        MainWindow w(*context_);
        // Checked straight after construction, with no window shown and no control touched: the
        // setting itself is corrected, not just the number on display.
        QCOMPARE(context_->settings().values().threads, expected);
        auto* spin = child<QSpinBox>(child<SettingsWindow>(&w, "settingsWindow"), "threadsSpin");
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), processors); // never the design maximum of 32
        QCOMPARE(spin->value(), expected);
        QVERIFY(!child<SettingsWindow>(&w, "settingsWindow")->isVisible());
        // Closed without the settings window ever being opened: the lowered value is saved.
        QVERIFY(w.close());
    }
    // The file is compared as text, so an expected 4 has to appear as dword:00000004.
    const QString saved = store_->readUser();
    QVERIFY2(
        saved.contains(QStringLiteral("\"threads\"=dword:%1").arg(expected, 8, 16, QChar(u'0'))),
        qPrintable(saved));
}

void TestSettingsWindow::testControlsFilledFromSettings() {
    // openfolder, recurse, priority and threads get values other than those the controls start
    // with in the other tests (off, on, 3 and 4), so a control left at its default is noticed.
    store_->writeUser(storeWith({{QStringLiteral("openfolder"), 1},
                                 {QStringLiteral("recurse"), 0},
                                 {QStringLiteral("checkupdates"), 0},
                                 {QStringLiteral("overwrite"), 2},
                                 {QStringLiteral("priority"), 5},
                                 {QStringLiteral("threads"), 3}}));
    MainWindow w(*context_);
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    QVERIFY(child<QCheckBox>(s, "openFolderBox")->isChecked());
    QVERIFY(!child<QCheckBox>(s, "recurseBox")->isChecked());
    QVERIFY(!child<QCheckBox>(s, "checkUpdatesBox")->isChecked());
    QVERIFY(child<QRadioButton>(s, "askButton")->isChecked());
    QCOMPARE(child<QComboBox>(s, "priorityBox")->currentIndex(), 5);
    QCOMPARE(child<QSpinBox>(s, "threadsSpin")->value(), 3);
    // Filling the controls changed no setting.
    QCOMPARE(context_->settings().values().openfolder, true);
    // Setting a Qt control from code can emit the same change signals as a click, so filling one
    // control could write a setting back before the others are filled.
    QCOMPARE(context_->settings().values().recurse, false);
    // Ties the stored numbers to their enumerators: 2 is ask, and the 5 on the next line is
    // highest.
    QCOMPARE(context_->settings().values().overwrite, heifconvert::ExistingOutput::ask);
    QCOMPARE(context_->settings().values().priority, ThreadPriority::highest);
    QCOMPARE(context_->settings().values().threads, 3);
}

void TestSettingsWindow::testLayoutAndCaptions() {
    MainWindow w(*context_);
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    QCOMPARE(s->windowTitle(), QStringLiteral("Settings"));
    // The numbers below all follow from this size: a strip of 41 pixels at the bottom holds the
    // button, the tree takes the left 139 pixels and the pages the rest.
    QCOMPARE(s->size(), QSize(482, 307));
    QVERIFY(!s->isModal());
    QCOMPARE(s->parentWidget(), &w);

    auto* tree = child<QTreeWidget>(s, "pageTree");
    // The tree starts 2 pixels down and stops at the bottom strip, which leaves a height of 264.
    QCOMPARE(tree->geometry(), QRect(0, 2, 139, 307 - 2 - 41));
    QCOMPARE(tree->topLevelItemCount(), 4);
    const QStringList nodes{"General", "Performance", "Overwrite", "About"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tree->topLevelItem(i)->text(0), nodes[i]);
        QVERIFY(!tree->topLevelItem(i)->icon(0).isNull());
        // The row height is 20 pixels at 96 DPI and grows with the screen: at 120 DPI it is 25.
        QCOMPARE(tree->visualItemRect(tree->topLevelItem(i)).height(),
                 qRound(20.0 * s->logicalDpiY() / 96));
    }
    QVERIFY(tree->font().bold());
    QCOMPARE(tree->indentation(), 11);
    QVERIFY(!tree->rootIsDecorated());
    QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto* notebook = child<QStackedWidget>(s, "pages");
    QCOMPARE(notebook->count(), 4);
    // Measured in the window, so the pages begin at (147, 4), 8 pixels right of the tree and 2
    // below its top.
    QCOMPARE(topLeftIn(notebook, s), QPoint(139 + 8, 2 + 2));
    QCOMPARE(notebook->size(), QSize(313, 241));
    // The order has to match the tree's nodes, because picking node i shows page i.
    const QStringList pages{"general", "performance", "overwrite", "about"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(notebook->widget(i)->objectName(), pages[i]);

    auto* ok = child<QPushButton>(s, "okButton");
    QCOMPARE(ok->text(), QStringLiteral("Ok"));
    QCOMPARE(ok->geometry(), QRect(399, 5, 75, 25));
    // The same button measured twice: geometry() counts from its parent, the bottom strip, while
    // here its place in the whole window is (399, 271).
    QCOMPARE(topLeftIn(ok, s), QPoint(399, 307 - 41 + 5));

    struct Control {
        const char* name;
        QPoint pos;
        const char* caption;
    };
    // Positions count from each button's own parent, so the first three and the last four overlap
    // in numbers without overlapping on screen. The last four have to stay in this order, as the
    // tag check further down finds them by index.
    const Control controls[] = {
        {"openFolderBox", {16, 16}, "Open the output folder when finished"},
        {"recurseBox", {16, 40}, "Recursively traverse directories when adding files"},
        {"checkUpdatesBox", {16, 64}, "Check for updates at startup"},
        {"overwriteButton", {16, 43}, "Overwrite it"},
        {"skipButton", {16, 66}, "Skip conversion for this file"},
        {"askButton", {16, 89}, "Ask the user what to do"},
        {"renameButton", {16, 112}, "Rename it by adding a number to the file name"},
    };
    for (const Control& c : controls) {
        auto* b = child<QAbstractButton>(s, c.name);
        QVERIFY2(b, c.name);
        QCOMPARE(b->pos(), c.pos);
        QCOMPARE(b->text(), QString::fromLatin1(c.caption));
    }
    // The tag is the number saved for the overwrite setting. Entry 3 + tag is read, so
    // overwriteButton has to carry 0, skipButton 1, askButton 2 and renameButton 3.
    for (int tag = 0; tag < 4; ++tag)
        QCOMPARE(child<QAbstractButton>(s, controls[3 + tag].name)->property("tag").toInt(), tag);

    auto* priority = child<QComboBox>(s, "priorityBox");
    QCOMPARE(priority->pos(), QPoint(176, 14));
    QCOMPARE(priority->width(), 129);
    QVERIFY(!priority->isEditable());
    QStringList items;
    for (int i = 0; i < priority->count(); ++i)
        items << priority->itemText(i);
    // The index in this list is the stored priority, from 0 for Idle to 6, so the order counts as
    // much as the words. The space at the end of the last entry is part of the expected text.
    QCOMPARE(items, QStringList({"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest",
                                 "Time Critical "}));
    auto* spin = child<QSpinBox>(s, "threadsSpin");
    QCOMPARE(spin->geometry(), QRect(176, 44, 129, 22));

    // The captions are found by their text among all labels of the window, so their order and
    // position are not checked here.
    QStringList labels;
    for (const QLabel* l : s->findChildren<QLabel*>())
        labels << l->text();
    for (const char* text : {"Thread Priority:", "Number of worker threads:",
                             "If output files already exists:", "Web-site:", "E-mail:", "Lumaport"})
        QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
}

void TestSettingsWindow::testCheckBoxesWriteAtOnce_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key"); // its settings value
    QTest::newRow("openfolder") << "openFolderBox"
                                << "openfolder";
    QTest::newRow("recurse") << "recurseBox"
                             << "recurse";
    QTest::newRow("checkupdates") << "checkUpdatesBox"
                                  << "checkupdates";
}

void TestSettingsWindow::testCheckBoxesWriteAtOnce() {
    QFETCH(QString, box);
    QFETCH(QString, key);
    // A pointer to member lets one test body serve all three boxes. Any key other than openfolder
    // and recurse ends up at checkupdates, so a row for a fourth box needs a branch of its own.
    bool Settings::*field = key == QLatin1String("openfolder") ? &Settings::openfolder
                            : key == QLatin1String("recurse")  ? &Settings::recurse
                                                               : &Settings::checkupdates;
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    auto* check = child<SettingsWindow>(&w, "settingsWindow")->findChild<QCheckBox*>(box);
    QVERIFY(check);
    // The start value is read and not assumed, since it differs between the rows: recurse begins
    // on, the other two off.
    const bool before = context_->settings().values().*field;
    QCOMPARE(check->isChecked(), before);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(context_->settings().values().*field, !before);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(context_->settings().values().*field, before);
    // The third change, this time by keyboard, leaves the setting opposite to where it began, so
    // the file read at the end has to show a changed value.
    QTest::keyClick(check, Qt::Key_Space);
    QCOMPARE(context_->settings().values().*field, !before);
    // Closing the window with its frame keeps the change: there is nothing to cancel.
    child<SettingsWindow>(&w, "settingsWindow")->close();
    QCOMPARE(context_->settings().values().*field, !before);
    QVERIFY(w.close());
    // Seven zeros and one digit make the eight of a DWORD: recurse starts as 1 and is saved as
    // dword:00000000.
    QVERIFY2(store_->readUser().contains(
                 QStringLiteral("\"%1\"=dword:0000000%2").arg(key).arg(!before ? 1 : 0)),
             qPrintable(store_->readUser()));
}

void TestSettingsWindow::testPriorityWritesAtOnce() {
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    auto* priority = child<SettingsWindow>(&w, "settingsWindow")
                         ->findChild<QComboBox*>(QStringLiteral("priorityBox"));
    // Entry 3, Normal, is the default when the store has no priority. From there Down goes to 4,
    // End to the last entry and Home to 0, and the setting is compared after each key.
    QCOMPARE(priority->currentIndex(), 3);
    QCOMPARE(context_->settings().values().priority, ThreadPriority::normal);
    QTest::keyClick(priority, Qt::Key_Down);
    QCOMPARE(priority->currentIndex(), 4);
    QCOMPARE(context_->settings().values().priority, ThreadPriority::higher);
    QTest::keyClick(priority, Qt::Key_End);
    QCOMPARE(context_->settings().values().priority, ThreadPriority::timeCritical);
    QTest::keyClick(priority, Qt::Key_Home);
    QCOMPARE(context_->settings().values().priority, ThreadPriority::idle);
}

void TestSettingsWindow::testThreadCountWritesAtOnce() {
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    auto* spin = child<SettingsWindow>(&w, "settingsWindow")
                     ->findChild<QSpinBox*>(QStringLiteral("threadsSpin"));
    QCOMPARE(context_->settings().values().threads, 4); // the default: the processor count
    // The count goes 4, 3, 4, and the second Up has no effect.
    QTest::keyClick(spin, Qt::Key_Down);
    QCOMPARE(context_->settings().values().threads, 3);
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Up); // the maximum is the processor count
    QCOMPARE(context_->settings().values().threads, 4);
    // Six steps down from 4 are three more than the range has, so the last three have to leave the
    // value at 1.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(spin, Qt::Key_Down);
    QCOMPARE(context_->settings().values().threads, 1); // never below one worker
}

void TestSettingsWindow::testOverwriteButtonsWriteAtOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("value");
    // There is no row for ask, value 2: it is the setting's start value, so a first click on it
    // would change nothing. The test clicks it last instead, to go back from each of the others.
    QTest::newRow("overwrite") << "overwriteButton" << 0;
    QTest::newRow("skip") << "skipButton" << 1;
    QTest::newRow("rename") << "renameButton" << 3;
}

void TestSettingsWindow::testOverwriteButtonsWriteAtOnce() {
    QFETCH(QString, button);
    QFETCH(int, value);
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    QCOMPARE(context_->settings().values().overwrite, heifconvert::ExistingOutput::ask);
    auto* radio = child<SettingsWindow>(&w, "settingsWindow")->findChild<QRadioButton*>(button);
    QVERIFY(radio);
    QTest::mouseClick(radio, Qt::LeftButton);
    QVERIFY(radio->isChecked());
    QCOMPARE(int(context_->settings().values().overwrite), value);
    auto* ask = child<SettingsWindow>(&w, "settingsWindow")
                    ->findChild<QRadioButton*>(QStringLiteral("askButton"));
    // One click changes two buttons, the chosen one to on and ask to off, and the setting has to
    // end up with the one that went on.
    QVERIFY(!ask->isChecked());
    QTest::mouseClick(ask, Qt::LeftButton);
    QCOMPARE(context_->settings().values().overwrite, heifconvert::ExistingOutput::ask);
}

void TestSettingsWindow::testOpensOnGeneralEveryTime() {
    MainWindow w(*context_);
    w.show();
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    auto* tree = s->findChild<QTreeWidget*>(QStringLiteral("pageTree"));
    auto* notebook = s->findChild<QStackedWidget*>(QStringLiteral("pages"));
    QVERIFY(!s->isVisible());
    // Opens the window by the command a user would choose; the later openings call showSettings()
    // directly.
    child<QAction>(&w, "settingsAction")->trigger();
    QVERIFY(s->isVisible());
    QCOMPARE(notebook->currentIndex(), 0);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));

    // The user picks "About" in the tree, with the mouse.
    const QRect about = tree->visualItemRect(tree->topLevelItem(3));
    // Tree items are not widgets, so the click goes to the tree's viewport, at the middle of the
    // item's rectangle, which visualItemRect() gives in viewport coordinates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, about.center());
    QCOMPARE(notebook->currentIndex(), 3);
    QCOMPARE(notebook->currentWidget()->objectName(), QStringLiteral("about"));

    // "Ok" only hides the window.
    QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    // The window has to survive being hidden: s, tree and notebook are used again below without a
    // new lookup.
    QVERIFY(!s->isVisible());
    w.showSettings();
    QVERIFY(s->isVisible());
    QCOMPARE(notebook->currentIndex(), 0);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));

    // Already open on another page: the command brings it back to "General" too.
    tree->setCurrentItem(tree->topLevelItem(2));
    // Changing the current tree item from code switches the page just as a click does.
    QCOMPARE(notebook->currentIndex(), 2);
    w.showSettings();
    QCOMPARE(notebook->currentIndex(), 0);

    // Closed with its frame, then opened again.
    tree->setCurrentItem(tree->topLevelItem(1));
    // close() must not delete the window either, as the next line still uses s.
    s->close();
    QVERIFY(!s->isVisible());
    w.showSettings();
    QCOMPARE(notebook->currentIndex(), 0);
}

void TestSettingsWindow::testModelessAndOneWindow() {
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    QVERIFY(s->isVisible());
    QVERIFY(!s->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The main window goes on taking commands while the settings are open.
    QVERIFY(w.isEnabled());
    w.showSettings();
    // The second showSettings() has to reuse the window that is already open, not add another
    // child.
    QCOMPARE(w.findChildren<SettingsWindow*>().size(), 1);
    // The settings window is deleted during this call, while w itself lives on to the end of the
    // test. From here s points to nothing, hence the new lookup by name below.
    QVERIFY(w.close());
    QVERIFY(!child<SettingsWindow>(&w, "settingsWindow")); // freed with the main window's close
}

void TestSettingsWindow::testAboutPage() {
    MainWindow w(*context_);
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    auto* version = s->findChild<QLabel*>(QStringLiteral("versionLabel"));
    QCOMPARE(version->text(), QStringLiteral("Version: 3.3.0.0") + architectureText());
    QCOMPARE(version->pos(), QPoint(70, 36));
#if defined(Q_PROCESSOR_X86_64)
    // The comparison above calls the same function as its expected value and so can't tell whether
    // the text is right; on x86 processors it is checked here against fixed words.
    QCOMPARE(architectureText(), QStringLiteral(" (x64)"));
#elif defined(Q_PROCESSOR_X86_32)
    QCOMPARE(architectureText(), QStringLiteral(" (x86)"));
#endif
    auto* name = s->findChild<QLabel*>(QStringLiteral("nameLabel"));
    QCOMPARE(name->text(), QStringLiteral("Lumaport"));
    QCOMPARE(name->pos(), QPoint(70, 18));
    QVERIFY(name->font().bold());
    auto* logo = s->findChild<QLabel*>(QStringLiteral("logoLabel"));
    QCOMPARE(logo->geometry(), QRect(16, 16, 44, 44));
    // The middle is worked out from the image's own size, since on a dense screen a pixmap can
    // have more pixels than the 44 by 44 of its label.
    const QImage image = logo->pixmap().toImage();
    QVERIFY(!image.isNull());
    // The logo is drawn: its middle is not transparent.
    QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) > 0);
    auto* site = s->findChild<QLabel*>(QStringLiteral("websiteLink"));
    auto* mail = s->findChild<QLabel*>(QStringLiteral("emailLink"));
    QCOMPARE(site->text(), QStringLiteral(LUMAPORT_WEBSITE));
    QCOMPARE(mail->text(), QStringLiteral(LUMAPORT_SUPPORT_EMAIL));
    QCOMPARE(site->pos(), QPoint(70, 101));
    QCOMPARE(mail->pos(), QPoint(70, 120));
    QCOMPARE(site->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!site->font().bold());
}

void TestSettingsWindow::testLinksOpenThroughShell() {
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    auto* tree = s->findChild<QTreeWidget*>(QStringLiteral("pageTree"));
    tree->setCurrentItem(tree->topLevelItem(3));
    QTest::mouseClick(s->findChild<QLabel*>(QStringLiteral("websiteLink")), Qt::LeftButton);
    QTest::mouseClick(s->findChild<QLabel*>(QStringLiteral("emailLink")), Qt::LeftButton);
    // QCOMPARE leaves the test when it fails, so the two entries read below are known to exist.
    QCOMPARE(shell_->calls.size(), 2);
    QCOMPARE(shell_->calls[0].kind, QStringLiteral("open"));
    QCOMPARE(shell_->calls[0].target, QStringLiteral(LUMAPORT_WEBSITE));
    // The two string literals are joined by the compiler into one address with the mailto: scheme,
    // which is what the shell has to be given; the label shows it without the scheme.
    QCOMPARE(shell_->calls[1].target, QStringLiteral("mailto:" LUMAPORT_SUPPORT_EMAIL));
}

void TestSettingsWindow::testSamefolderSwitchesOpenfolderOff() {
    store_->writeUser(
        storeWith({{QStringLiteral("openfolder"), 1}, {QStringLiteral("checkupdates"), 0}}));
    MainWindow w(*context_);
    w.show();
    auto* box = child<SettingsWindow>(&w, "settingsWindow")
                    ->findChild<QCheckBox*>(QStringLiteral("openFolderBox"));
    QVERIFY(box->isChecked());
    QVERIFY(context_->settings().values().openfolder);
    // The main window's "Convert files to the same folder" box, ticked: the settings window
    // follows the setting it switches off.
    SettingsWindow* found = w.findChild<SettingsWindow*>();
    QCOMPARE(found, child<SettingsWindow>(&w, "settingsWindow"));
    // click() runs the box's handlers even though the mouse is not involved, so openfolder is
    // switched off through the main window's own code.
    child<QCheckBox>(&w, "sameFolderBox")->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!context_->settings().values().openfolder);
    // The user may switch it on again afterwards.
    w.showSettings();
    // The effect goes one way and happens once: ticking the other box clears openfolder at that
    // moment but does not hold it off.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(context_->settings().values().openfolder);
}

void TestSettingsWindow::testOutOfRangeValuesShowNothing() {
    // Both numbers lie past the last choice: overwrite goes from 0 to 3 and priority from 0 to 6.
    store_->writeUser(storeWith({{QStringLiteral("overwrite"), 7},
                                 {QStringLiteral("priority"), 9},
                                 {QStringLiteral("checkupdates"), 0}}));
    MainWindow w(*context_);
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    for (const char* name : {"overwriteButton", "skipButton", "askButton", "renameButton"})
        QVERIFY2(!s->findChild<QRadioButton*>(QString::fromLatin1(name))->isChecked(), name);
    // -1 is how a QComboBox says that no entry is selected.
    QCOMPARE(s->findChild<QComboBox*>(QStringLiteral("priorityBox"))->currentIndex(), -1);
    // Shown as nothing, kept as stored until the user chooses.
    QCOMPARE(int(context_->settings().values().overwrite), 7);
    // Unlike the thread count, these two are not brought into range on loading. They are compared
    // as int because no enumerator has the value 9, or 7 for overwrite.
    QCOMPARE(int(context_->settings().values().priority), 9);
}

void TestSettingsWindow::testControlsFollowChangedSettings_data() {
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("shown");
    // Each row sets a value other than the one the control starts with. For a box or radio button,
    // shown is 1 or 0 and not the setting's number: overwrite 3 means that renameButton shows 1.
    QTest::newRow("openfolder") << SettingKey::openfolder << 1 << "openFolderBox" << 1;
    QTest::newRow("recurse") << SettingKey::recurse << 0 << "recurseBox" << 0;
    QTest::newRow("checkupdates") << SettingKey::checkupdates << 1 << "checkUpdatesBox" << 1;
    QTest::newRow("overwrite") << SettingKey::overwrite << 3 << "renameButton" << 1;
    QTest::newRow("priority") << SettingKey::priority << 5 << "priorityBox" << 5;
    QTest::newRow("threads") << SettingKey::threads << 2 << "threadsSpin" << 2;
}

void TestSettingsWindow::testControlsFollowChangedSettings() {
    QFETCH(SettingKey, key);
    QFETCH(int, value);
    QFETCH(QString, control);
    QFETCH(int, shown);
    MainWindow w(*context_);
    auto* shownIn = child<SettingsWindow>(&w, "settingsWindow")->findChild<QWidget*>(control);
    QVERIFY(shownIn);
    // If the control already showed the target value, the test would pass without any update
    // taking place.
    QVERIFY(shownBy(shownIn) != shown);
    // Changed elsewhere than in the settings window, as the main window's boxes do.
    context_->settings().edit([&](Settings& s) { setSettingValue(s, key, value); });
    // No events are processed between the edit and this line, so the control has to be updated
    // within the edit() call itself.
    QCOMPARE(shownBy(shownIn), shown);
    // Updating the control must not have written a different value back into the setting.
    QCOMPARE(settingValue(context_->settings().values(), key).toInt(), value);
}

void TestSettingsWindow::testScreenshots() {
    // Pictures of the pages for the documentation: LUMAPORT_SCREENSHOT_DIR names the folder.
    const QString dir = qEnvironmentVariable("LUMAPORT_SCREENSHOT_DIR");
    // Skipped and not failed in an ordinary run. The folder has to exist already, since saving a
    // picture does not create it.
    if (dir.isEmpty())
        QSKIP("LUMAPORT_SCREENSHOT_DIR is not set");
    MainWindow w(*context_);
    w.show();
    w.showSettings();
    SettingsWindow* s = child<SettingsWindow>(&w, "settingsWindow");
    // Waits until the window system really shows the window.
    QVERIFY(QTest::qWaitForWindowExposed(s));
    auto* tree = s->findChild<QTreeWidget*>(QStringLiteral("pageTree"));
    const char* names[] = {"general", "performance", "overwrite", "about"};
    for (int i = 0; i < 4; ++i) {
        tree->setCurrentItem(tree->topLevelItem(i));
        // Lets the event loop run for 50 ms so that the page change is handled before the picture
        // is taken.
        QTest::qWait(50);
        const QString file = dir + QStringLiteral("/settings_") + QString::fromLatin1(names[i]) +
                             QStringLiteral(".png");
        QVERIFY(s->grab().save(file));
        // Reads the file back from disk. The picture is in device pixels, so the window of 482 by
        // 307 gives 964 by 614 at a ratio of 2.
        QVERIFY(QImage(file).size() == s->size() * s->devicePixelRatio());
    }
}

// Supplies main() with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
