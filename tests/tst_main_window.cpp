// The main window: its commands, layout, creation from the stored settings, close and the
// command line.
#include "app/files_model.h"
#include "app/files_view.h"
#include "app/lumo_main.h"
#include "settings/lumo_utils.h"
#include "settings/process_state.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>
#include <memory>

namespace {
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

private:
    std::unique_ptr<TestStore> store_;
};

void TestMainWindow::init() {
    store_ = std::make_unique<TestStore>();
    operationInProgress = false;
    automationMode = false;
    processExitCode = 0;
}

void TestMainWindow::cleanup() {
    store_.reset();
}

void TestMainWindow::testNamedControls() {
    Tmainform w;
    for (const char* name : {"formatbox", "Button3", "path", "selectpath", "openfolder",
                             "keepfolders", "samefolder", "VST", "ToolBar1", "PopupMenu1"})
        QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(w.windowTitle(), QStringLiteral("Lumaport 3.3.0.0"));
    QCOMPARE(w.findChild<QPushButton*>("Button3")->text(), QStringLiteral("Encoder options..."));
}

void TestMainWindow::testMenus() {
    Tmainform w;
    QCOMPARE(captionsOf(w.File1), QStringList({"Add Files...", "Add Folder", "Delete Selected",
                                               "Clear All", "-", "File Properties", "-", "Exit"}));
    QCOMPARE(captionsOf(w.Action1), QStringList({"Convert", "-", "Settings"}));
    QCOMPARE(captionsOf(w.Help1), QStringList({"Contents", "-", "Check for updates..."}));
    QCOMPARE(captionsOf(w.PopupMenu1), QStringList({"Add File...", "Remove File...", "Clear All",
                                                    "File Properties", "-", "Convert", "Help"}));
}

void TestMainWindow::testCloseRefusedWhileOperationInProgress() {
    ScriptedDialogs dialogs;
    Tmainform w;
    w.show();
    operationInProgress = true;
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].caption, QStringLiteral("Operation in progress"));
    QCOMPARE(dialogs.requests[0].text, QStringLiteral("Operation in progress. Please wait..."));
    QCOMPARE(dialogs.requests[0].icon, MsgIcon::Warning);
    QCOMPARE(dialogs.requests[0].buttons, int(MsgOk));
    operationInProgress = false;
    QVERIFY(w.close());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
