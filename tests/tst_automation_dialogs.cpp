// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs of automation mode: when nobody can answer, a box returns its default answer
// without being shown, and without a display the overwrite question is not asked; when someone
// can answer, the box is shown as usual.
#include "support/scripted_dialogs.h"
#include "ui/automation_dialogs.h"

#include <QtTest>

// Puts AutomationDialogs in front of a scripted person and checks both the value it returns and
// how many requests reached that person. The two conditions, nobody to answer and no display, are
// passed in as plain flags, so the rows do not depend on the terminal or screen of the machine. A
// data function fills the table and the test of the same name runs once per row, with a new person
// and new dialogs each time. The test of the box line calls a static function and needs neither.
class TestAutomationDialogs : public QObject {
    Q_OBJECT
private slots:
    void testMessageBox_data();
    void testMessageBox();
    void testTaskDialog_data();
    void testTaskDialog();
    void testBoxLine_data();
    void testBoxLine();
};

void TestAutomationDialogs::testMessageBox_data() {
    QTest::addColumn<bool>("nobodyToAnswer");
    QTest::addColumn<bool>("noDisplay");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("shown");
    // The script below presses Yes in every row, yet OK is expected here: the answer has to come
    // from the buttons offered, not from the person.
    QTest::newRow("ok, nobody") << true << false << int(MsgOk) << int(MsgOk) << false;
    QTest::newRow("ok, no display") << false << true << int(MsgOk) << int(MsgOk) << false;
    // With a choice on offer the declining button is the default: No here, Cancel in the next row.
    QTest::newRow("yes/no, nobody") << true << false << int(MsgYes | MsgNo) << int(MsgNo) << false;
    QTest::newRow("ok/cancel, nobody")
        << true << false << int(MsgOk | MsgCancel) << int(MsgCancel) << false;
    // The scripted person presses Yes.
    QTest::newRow("yes/no, someone there")
        << false << false << int(MsgYes | MsgNo) << int(MsgYes) << true;
}

void TestAutomationDialogs::testMessageBox() {
    QFETCH(bool, nobodyToAnswer);
    QFETCH(bool, noDisplay);
    QFETCH(int, buttons);
    QFETCH(int, expected);
    QFETCH(bool, shown);
    ScriptedDialogs person;
    person.pushButton(MsgYes);
    AutomationDialogs dialogs(person, nobodyToAnswer, noDisplay);
    QCOMPARE(dialogs.messageBox(nullptr, QStringLiteral("Error!"), QStringLiteral("text"),
                                MsgIcon::Error, buttons),
             expected);
    // The answer alone would not show whether a box had appeared, so the requests that reached the
    // person are counted as well.
    QCOMPARE(person.requests.size(), shown ? 1 : 0);
}

void TestAutomationDialogs::testTaskDialog_data() {
    QTest::addColumn<bool>("nobodyToAnswer");
    QTest::addColumn<bool>("noDisplay");
    QTest::addColumn<int>("expected");
    // 0 is neither of the ids offered in the test, 106 and 107, so it cannot be mistaken for a
    // choice.
    QTest::newRow("no display: no button") << true << true << 0;
    // A display but no terminal: the question about a file's output is still shown.
    QTest::newRow("display, no terminal") << true << false << 106;
    QTest::newRow("someone there") << false << false << 106;
}

void TestAutomationDialogs::testTaskDialog() {
    QFETCH(bool, nobodyToAnswer);
    QFETCH(bool, noDisplay);
    QFETCH(int, expected);
    ScriptedDialogs person;
    person.pushButton(106);
    AutomationDialogs dialogs(person, nobodyToAnswer, noDisplay);
    TaskDialogSpec spec;
    spec.caption = QStringLiteral("Lumaport");
    spec.title = QStringLiteral("The file already exists");
    spec.buttons = {{106, QStringLiteral("Overwrite")}, {107, QStringLiteral("Skip")}};
    bool verification = false;
    QCOMPARE(dialogs.taskDialog(nullptr, spec, &verification), expected);
    // The table has no column for "shown": an expected 0 means that the question was not passed
    // on, 106 that it was passed on once.
    QCOMPARE(person.requests.size(), expected == 0 ? 0 : 1);
}

void TestAutomationDialogs::testBoxLine_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("caption and text") << "Error!"
                                      << "Output folder does not exists!"
                                      << "Error!: Output folder does not exists!";
    // The overwrite question: its title starts with its caption, which is said once.
    QTest::newRow("title repeats the caption")
        << "Output file already exists"
        << "Output file already exists. Would you like to overwrite it?"
        << "Output file already exists. Would you like to overwrite it?";
    // An empty caption must not leave a leading ": " before the text.
    QTest::newRow("no caption") << ""
                                << "text"
                                << "text";
}

void TestAutomationDialogs::testBoxLine() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(AutomationDialogs::boxLine(caption, text), line);
}

QTEST_MAIN(TestAutomationDialogs)
#include "tst_automation_dialogs.moc"
