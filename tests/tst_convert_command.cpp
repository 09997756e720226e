// SPDX-License-Identifier: GPL-3.0-or-later
// The Convert command as the main window runs it: a whole run behind the modal progress
// window, automation mode ending with exit code 0 (settings saved) or, when Convert refuses,
// with exit code 1 (settings untouched), and the output folder controls.
#include "core/app/app_context.h"
#include "core/readers/helper_heif_service.h"
#include "core/settings/settings.h"
#include "support/named_child.h"
#include "support/recording_shell.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/file_adder.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// A main window with its progress window, a private store, and the program's end recorded
// instead of carried out.
struct Window {
    // The handler captures this Window's address, so the struct has to stay where it was built.
    // Replacing the handler keeps an ending program from taking the test process with it, and a
    // test can then compare both the codes and how many times they were reported.
    explicit Window(AppContext& context) : w(std::make_unique<MainWindow>(context)) {
        w->setTerminateHandler([this](int code) { exits.append(code); });
    }
    // Appends straight to the list model instead of going through the adder. That is how a file
    // with no HEIF content can sit in the list and fail during the run, where the adder would have
    // refused it. Returns 0 when the copy fails, which includes a target that already exists,
    // since QFile::copy() does not overwrite.
    NodeId add(const QString& fixture, const QString& dir, const QString& name) {
        const QString target = dir + u'/' + name;
        if (!QFile::copy(fixturePath(fixture), target))
            return 0;
        FileEntry item;
        item.fullpath = target;
        // The base name runs up to the last dot, so "a.heic" is listed as "a".
        item.name = QFileInfo(target).completeBaseName();
        return w->files()->append(item);
    }
    std::unique_ptr<MainWindow> w;
    QList<int> exits;
};

// Presses the progress window's "Ok" once the run has written its summary.
void pressOkWhenFinished(ProgressWindow* form, bool* pressed) {
    // convertChecked() does not return until the progress window is done with, so nothing after
    // that call could press the button. The timer has to be started beforehand and fires from the
    // event loop that runs meanwhile. As a child of the form, it goes away with the form at the
    // latest.
    auto* poll = new QTimer(form);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, form, [form, poll, pressed] {
        // The window is still hidden when the timer starts, and the button reads "Ok" only at the
        // end of a run. Testing both keeps an early tick from clicking a button that would cancel.
        if (!form->isVisible() ||
            child<QPushButton>(form, "cancelButton")->text() != QLatin1String("Ok"))
            return;
        // The timer retires itself after one press, so each run needs its own call of this
        // function.
        poll->deleteLater();
        *pressed = true;
        child<QPushButton>(form, "cancelButton")->click();
    });
    poll->start();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test slot, so the tests may run in any
// order or alone. Each one builds its own Window on the stack, and that window is gone before
// cleanup() releases the context it refers to.
class TestConvertCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testRunBehindProgressWindow();
    void testRefusedFilesOpenTheNextLog();
    void testRefusalKeepsWindow();
    void testAutomationRunWithFailureExitsTwoAndSaves();
    void testAutomationMakesMissingOutputFolder();
    void testAutomationRefusalExitsOneWithoutSaving();
    void testSameFolderAndKeepStructure();
    void testSelectAndOpenFolder();
    void testCorpusThroughTheWindow();

private:
    std::unique_ptr<TestStore> store_;
    // cleanup() does not reset the two folders. Each is deleted from disk when the next init()
    // replaces it, or when the test object itself is destroyed.
    std::unique_ptr<QTemporaryDir> src_;
    std::unique_ptr<QTemporaryDir> out_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
};

void TestConvertCommand::init() {
    store_ = std::make_unique<TestStore>();
    src_ = std::make_unique<QTemporaryDir>();
    out_ = std::make_unique<QTemporaryDir>();
    context_ = std::make_unique<AppContext>();
}

void TestConvertCommand::cleanup() {
    // Runs the event loop for up to a minute until a run left over from a failed test has ended,
    // because the context must not be destroyed under it. If the flag stays set, the macro records
    // a failure and returns before the resets below.
    QTRY_VERIFY_WITH_TIMEOUT(!context_->state().operationInProgress, 60000);
    // The context goes before the store, so it does not outlive the settings storage it was
    // created with.
    context_.reset();
    store_.reset();
}

// Mixes a one-image file, a three-image file and one that is not HEIF, so a single run covers
// plain output names, numbered output names and a failure that must not stop the others.
void TestConvertCommand::testRunBehindProgressWindow() {
    // Declared before the window so that it is destroyed after it: the context is handed only a
    // pointer to this object.
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    const NodeId a = win.add("one.heic", src_->path(), "a.heic");
    const NodeId b = win.add("three.heic", src_->path(), "b.heic");
    const NodeId bad = win.add("not_heif.heic", src_->path(), "bad.heic");
    context_->settings().edit([](Settings& s) {
        s.threads = 2;
        s.codec = OutputFormat::png;
        s.openfolder = false;
    });
    // Only the edit field is filled in here. The comparison with the settings after the run shows
    // that the folder gets from the field into the stored value without a separate step.
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(out_->path());

    bool pressed = false;
    pressOkWhenFinished(win.w->progressWindow(), &pressed);
    win.w->convertChecked();

    // Had the run been refused, no progress window would have finished and the flag would still be
    // false.
    QVERIFY(pressed);
    QVERIFY(!win.w->progressWindow()->isVisible());
    QVERIFY(!context_->state().operationInProgress);
    QCOMPARE(context_->settings().values().output, out_->path());
    ConversionListModel* m = win.w->files();
    QCOMPARE(m->item(a)->status.kind, StatusKind::done);
    QCOMPARE(m->item(b)->status.kind, StatusKind::done);
    QCOMPARE(m->item(bad)->status.kind, StatusKind::failed);
    // The run unticks the files it has dealt with, the failed one included, so pressing Convert
    // again would not repeat them.
    QCOMPARE(m->uncheckedCount(), 3);
    QVERIFY(!QImage(out_->filePath("a.png")).isNull());
    // The number is added only for a file with several images: a.heic gives a.png, while the third
    // image of b.heic gives b-3.png.
    QVERIFY(!QImage(out_->filePath("b-3.png")).isNull());
    const QStringList log =
        child<QPlainTextEdit>(win.w->progressWindow(), "logView")->toPlainText().split(u'\n');
    // In these tests the log has five fixed lines plus one for each failed or refused file,
    // inserted after the first line. With one failure that makes 6 lines, the "Processed" line at
    // index 2 + 1 = 3 and the "Failed" line at 4 + 1 = 5.
    QCOMPARE(log.size(), 6);
    QVERIFY(!m->item(bad)->status.message.isEmpty());
    QCOMPARE(log.at(1), "Conversion failed for: " + m->item(bad)->fullpath + " (" +
                            m->item(bad)->status.message + ")");
    // The count is of source files, not images: b.heic alone holds three images but adds one.
    QCOMPARE(log.at(3), QString("Processed 3 file(s)."));
    QCOMPARE(log.at(5), QString("Failed to convert 1 file(s)."));
    // Outside automation mode a finished run leaves the program open, even when a file has failed.
    QVERIFY(win.exits.isEmpty());
    QVERIFY(dialogs.requests.isEmpty());
    QVERIFY(win.w->taskbarProgress());
}

// Files that could not be added are named, with their reasons, at the start of the next run's
// log and counted as failed there; the run after it no longer names them.
void TestConvertCommand::testRefusedFilesOpenTheNextLog() {
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    win.add("one.heic", src_->path(), "a.heic");
    const QString text = src_->filePath("text.heic");
    QVERIFY(QFile::copy(fixturePath("not_heif.heic"), text));
    // This file is never created. The line break in its name would split its log entry in two if
    // it were written as it is.
    const QString missing = src_->filePath("gone\n.heic");
    win.w->adder().addFile(text);
    win.w->adder().addFile(missing);
    // Only a.heic is listed. The two refused files exist solely as notes for the next log, so they
    // can be counted there but not converted.
    QCOMPARE(win.w->files()->count(), 1);
    context_->settings().edit([](Settings& s) {
        s.threads = 1;
        s.openfolder = false;
        // The test converts a.heic twice into the same folder, so the second run meets the output
        // of the first and has to replace it.
        s.overwrite = heifconvert::ExistingOutput::overwrite;
    });
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(out_->path());

    bool pressed = false;
    pressOkWhenFinished(win.w->progressWindow(), &pressed);
    win.w->convertChecked();
    QVERIFY(pressed);
    QStringList log =
        child<QPlainTextEdit>(win.w->progressWindow(), "logView")->toPlainText().split(u'\n');
    // Two refused files after the opening line and no conversion failure: 5 + 2 = 7 lines.
    QCOMPARE(log.size(), 7);
    QVERIFY2(
        log.at(1).startsWith("Could not add file: " + text + " (Could not read HEIF/AVIF file "),
        qPrintable(log.at(1)));
    // The line break of the name is written out: the log keeps one line per file.
    QCOMPARE(log.at(2),
             "Could not add file: " + src_->filePath("gone\\n.heic") + " (no such file or folder)");
    // One listed file and two refused ones make 3 processed. The 2 failures are the refused files
    // alone, so a.heic itself converted.
    QCOMPARE(log.at(4), QString("Processed 3 file(s)."));
    QCOMPARE(log.at(6), QString("Failed to convert 2 file(s)."));
    // Refused files count against the result of the run as a whole, although the only listed file
    // was converted.
    QVERIFY(!context_->conversionRun().convertedOrSkippedAll());

    // The next run converts what is checked again; the refused files were told once.
    win.w->files()->setChecked(win.w->files()->nodeAt(0), true);
    // The flag still holds true from the first run and that run's timer has deleted itself, so
    // both are set up anew.
    pressed = false;
    pressOkWhenFinished(win.w->progressWindow(), &pressed);
    win.w->convertChecked();
    QVERIFY(pressed);
    log = child<QPlainTextEdit>(win.w->progressWindow(), "logView")->toPlainText().split(u'\n');
    // With nothing to name, the log is back to its five fixed lines, and the summaries move up to
    // index 2 and 4.
    QCOMPARE(log.size(), 5);
    QCOMPARE(log.at(2), QString("Processed 1 file(s)."));
    QCOMPARE(log.at(4), QString("Failed to convert 0 file(s)."));
}

// Covers two refusals, a folder that cannot be made and a run already under way. Neither may end
// the program, the second not even with automation mode on.
void TestConvertCommand::testRefusalKeepsWindow() {
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    win.add("one.heic", src_->path(), "a.heic");
    // A missing output folder is made; one below a regular file cannot be.
    QFile blocker(out_->filePath("file"));
    // Opening for writing creates an empty regular file. A path that goes through it cannot be
    // created, and the system's reason for that is the "Not a directory" in the message.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(out_->filePath("file/missing"));
    win.w->convertChecked();
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].text,
             QString("Output folder does not exists! Please select another folder.\n\n%1 cannot "
                     "be made: Not a directory.")
                 .arg(out_->filePath("file/missing")));
    QVERIFY(win.exits.isEmpty());
    QVERIFY(!win.w->terminatedByAutomation());
    QVERIFY(!win.w->progressWindow()->isVisible());
    // The file keeps its initial status, so the refusal came before any file was touched.
    QCOMPARE(win.w->files()->at(0).status.kind, StatusKind::ready);

    // A refusal while a run goes on leaves even automation mode running.
    context_->state().automationMode = true;
    // Raises the flag by hand instead of starting a real run. It is lowered again before the
    // comparisons, because a failed QCOMPARE returns from the test at once and cleanup() would
    // then wait its full minute for a run that does not exist.
    context_->state().operationInProgress = true;
    win.w->convertChecked();
    context_->state().operationInProgress = false;
    QCOMPARE(dialogs.requests.size(), 2);
    QCOMPARE(dialogs.requests[1].text, QString("Conversion already started"));
    QVERIFY(win.exits.isEmpty());
}

void TestConvertCommand::testAutomationRunWithFailureExitsTwoAndSaves() {
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    win.add("one.heic", src_->path(), "a.heic");
    win.add("alpha.heic", src_->path(), "b.heic");
    win.add("truncated.heic", src_->path(), "c.heic");
    context_->settings().edit([](Settings& s) {
        s.threads = 2;
        s.codec = OutputFormat::jpeg;
    });
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(out_->path());
    // The store must not mention an output folder yet, otherwise finding one at the end would not
    // prove that this run saved it.
    QVERIFY(!store_->readUser().contains("output"));

    context_->state().automationMode = true;
    // No timer presses "Ok" here: in automation mode the run closes its progress window by itself.
    // The call returns after the run has ended, so the results can be checked straight away.
    win.w->applyAutomationRule();

    // A failed file makes the run end with 2, so a script can tell; the others converted.
    QCOMPARE(win.exits, QList<int>{2});
    QCOMPARE(context_->state().exitCode, 2);
    // This flag stays false after a run that took place, even one with failures. It is true only
    // after a refusal, as the test of exit code 1 shows.
    QVERIFY(!win.w->terminatedByAutomation());
    QVERIFY(!win.w->progressWindow()->isVisible());
    QVERIFY(!QImage(out_->filePath("a.jpg")).isNull());
    QVERIFY(!QImage(out_->filePath("b.jpg")).isNull());
    QVERIFY(!context_->state().operationInProgress);
    // The normal close path wrote the settings.
    const QString saved = store_->readUser();
    QVERIFY(saved.contains("Windows Registry Editor Version 5.00"));
    QVERIFY(saved.contains("\"width\"=dword:"));
    // The closing quote is left out of the comparison, so only the beginning of the saved value is
    // checked.
    QVERIFY2(saved.contains("\"output\"=\"" + out_->path()), qPrintable(saved));
    QVERIFY(dialogs.requests.isEmpty());
}

void TestConvertCommand::testAutomationMakesMissingOutputFolder() {
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    win.add("one.heic", src_->path(), "a.heic");
    context_->settings().edit([](Settings& s) {
        s.threads = 1;
        s.codec = OutputFormat::jpeg;
    });
    // Two levels are missing, "new" and "pictures" inside it, so creating just the last one would
    // not be enough.
    const QString missing = out_->filePath("new/pictures");
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(missing);

    context_->state().automationMode = true;
    win.w->applyAutomationRule();

    QCOMPARE(win.exits, QList<int>{0});
    // The folder is made without asking, since no one may be there to answer in automation mode.
    QVERIFY(dialogs.requests.isEmpty());
    QVERIFY(!QImage(missing + "/a.jpg").isNull());
}

void TestConvertCommand::testAutomationRefusalExitsOneWithoutSaving() {
    const QString before =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n"
                       "\"threads\"=dword:00000002\r\n");
    // The stored text has neither an output folder nor a window size. A save on closing would add
    // such entries, so comparing the whole text at the end reveals any write.
    store_->writeUser(before);
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    win.add("one.heic", src_->path(), "a.heic");
    // Automation mode makes a missing output folder; one under a regular file cannot be made.
    QFile blocker(out_->filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(out_->filePath("file/missing"));

    context_->state().automationMode = true;
    win.w->applyAutomationRule();

    // The refusal is shown as usual, then the program ends.
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].caption, QString("Error!"));
    QCOMPARE(dialogs.requests[0].text,
             QString("Output folder does not exists! Please select another folder.\n\n%1 cannot "
                     "be made: Not a directory.")
                 .arg(out_->filePath("file/missing")));
    QCOMPARE(win.exits, QList<int>{1});
    QCOMPARE(context_->state().exitCode, 1);
    QVERIFY(win.w->terminatedByAutomation());
    QVERIFY(!win.w->progressWindow()->isVisible());
    // Closing now goes the short way: nothing is written.
    win.w->close();
    // Closing and destroying the window are both covered, since either could be a place where
    // settings are written.
    win.w.reset();
    QCOMPARE(store_->readUser(), before);
}

void TestConvertCommand::testSameFolderAndKeepStructure() {
    Window win(*context_);
    MainWindow& w = *win.w;
    auto* sameFolder = child<QCheckBox>(&w, "sameFolderBox");
    auto* keepStructure = child<QCheckBox>(&w, "keepStructureBox");
    auto* outputFolder = child<QLineEdit>(&w, "outputFolderEdit");
    const QList<QWidget*> folderControls = {keepStructure, outputFolder,
                                            child<QPushButton>(&w, "browseButton"),
                                            child<QPushButton>(&w, "openFolderButton")};
    // Turned on first so that the check further down shows it being cleared, not merely found off.
    context_->settings().edit([](Settings& s) { s.openfolder = true; });
    // setChecked() does not emit clicked(), so the handler is called by hand. This also gives the
    // test a known start with the folder controls enabled: click() on a disabled button does
    // nothing, and the next step would be lost.
    sameFolder->setChecked(false);
    w.onSameFolderClicked();
    keepStructure->click();
    QVERIFY(context_->settings().values().keepfolder);

    // Writing next to the source files leaves no use for a separate folder, so ticking this box
    // clears both dependent settings and disables the four folder controls.
    sameFolder->click();
    QVERIFY(context_->settings().values().samefolder);
    QVERIFY(!context_->settings().values().keepfolder);
    QVERIFY(!context_->settings().values().openfolder);
    QVERIFY(!keepStructure->isChecked());
    for (QWidget* c : folderControls)
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));

    // Unticking gives the controls back but not the earlier choice: the structure box stays
    // unticked until the user ticks it again.
    sameFolder->click();
    QVERIFY(!context_->settings().values().samefolder);
    for (QWidget* c : folderControls)
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(!keepStructure->isChecked());

    // Ticking the structure box unticks the same-folder box.
    sameFolder->setChecked(true);
    // The box was ticked without a click, so the setting is changed by hand to match it. The
    // structure box is still enabled at this point, which lets the test reach a state with both
    // boxes ticked.
    context_->settings().edit([](Settings& s) { s.samefolder = true; });
    keepStructure->setChecked(true);
    w.onKeepStructureClicked();
    QVERIFY(!sameFolder->isChecked());
    QVERIFY(!context_->settings().values().samefolder);
    QVERIFY(context_->settings().values().keepfolder);
    QVERIFY(outputFolder->isEnabled());
}

void TestConvertCommand::testSelectAndOpenFolder() {
    ScriptedDialogs dialogs;
    RecordingShell shell;
    context_->setDialogs(&dialogs);
    context_->setShell(&shell);
    Window win(*context_);
    MainWindow& w = *win.w;
    auto* outputFolder = child<QLineEdit>(&w, "outputFolderEdit");
    context_->settings().edit([](Settings& s) { s.output = QStringLiteral("/start/here"); });
    // Scripted answers are used up in the order they were pushed. An empty list stands for a
    // dialog closed without a choice, and the stored folder must survive it.
    dialogs.pushFiles({}); // cancelled
    w.chooseOutputFolder();
    QCOMPARE(context_->settings().values().output, QString("/start/here"));
    dialogs.pushFiles({out_->path()});
    w.chooseOutputFolder();
    QCOMPARE(dialogs.requests.size(), 2);
    QCOMPARE(dialogs.requests[0].kind, QString("folder"));
    QCOMPARE(dialogs.requests[0].caption, QString("Select Directory"));
    // The text of a folder request is the folder the dialog starts in, here the one stored in the
    // settings.
    QCOMPARE(dialogs.requests[0].text, QString("/start/here"));
    QCOMPARE(context_->settings().values().output, out_->path());
    QCOMPARE(outputFolder->text(), out_->path());

    // Differs from the folder chosen just before, so the recorded call shows that the button opens
    // what the field says. The path need not exist, because the shell only records the request.
    outputFolder->setText(QStringLiteral("/typed/by/hand"));
    child<QPushButton>(&w, "openFolderButton")->click();
    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(shell.calls[0].kind, QString("open"));
    QCOMPARE(shell.calls[0].target, QString("/typed/by/hand"));
}

namespace {

// What the shared corpus list says libheif 1.19 decodes, by file name.
QHash<QString, bool> corpusDecodes() {
    // An unreadable list gives an empty result rather than an error; the caller guards against
    // that by requiring more than 50 entries.
    QHash<QString, bool> decodes;
    QFile manifest(corpusPath(QStringLiteral("manifest.tsv")));
    if (!manifest.open(QIODevice::ReadOnly))
        return decodes;
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    const QList<QByteArray> head = lines.value(0).split('\t');
    // The column is looked up by its heading, so others may be added or moved around it. A missing
    // heading gives -1.
    const qsizetype column = head.indexOf("decodes_1_19");
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> cells = line.split('\t');
        // Rejects both a missing heading (-1) and column 0, which holds the file name. The size
        // check skips short lines, such as the empty one after the final line break.
        if (column > 0 && cells.size() > column)
            decodes.insert(QString::fromUtf8(cells[0]), cells[column].trimmed() == "yes");
    }
    return decodes;
}

// A whole JPEG: starts with SOI, ends with EOI.
bool wholeJpeg(const QString& path) {
    // Checks only the two ends, which is enough to notice an output cut off while being written.
    // It does not decode the picture. Four bytes is the least that can hold both markers without
    // overlap.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 4)
        return false;
    const QByteArray head = f.read(2);
    f.seek(f.size() - 2);
    return head == QByteArray("\xff\xd8", 2) && f.read(2) == QByteArray("\xff\xd9", 2);
}

} // namespace

// Every file of the shared corpus as a user meets it: the folder added to the window, converted
// on two workers through the helper processes. Each file the list takes ends converted or
// failed, the log names each failure, every output is whole, and nothing else is written.
void TestConvertCommand::testCorpusThroughTheWindow() {
    if (!corpusAvailable())
        QSKIP("The shared corpus is not present");
    const QHash<QString, bool> decodes = corpusDecodes();
    // Without this, an unreadable list would make each lookup below return false, and the check on
    // files that should decode could no longer fail.
    QVERIFY(decodes.size() > 50);
    // Replaces the context made by init() with one that decodes through the helper program. This
    // must come before the Window, which is built on a reference to the context.
    context_ = std::make_unique<AppContext>(
        std::make_unique<HelperHeifService>(binPath(QStringLiteral("lumaport-heifhost"))));
    ScriptedDialogs dialogs;
    context_->setDialogs(&dialogs);
    Window win(*context_);
    win.w->adder().queueFolders({corpusPath(QString())});
    win.w->adder().scanQueuedFolders();
    ConversionListModel* m = win.w->files();
    QVERIFY(m->count() > 40);
    context_->settings().edit([](Settings& s) {
        s.threads = 2;
        s.codec = OutputFormat::jpeg;
        s.openfolder = false;
    });
    child<QLineEdit>(win.w, "outputFolderEdit")->setText(out_->path());
    bool pressed = false;
    pressOkWhenFinished(win.w->progressWindow(), &pressed);
    win.w->convertChecked();
    QVERIFY(pressed);

    const QString log = child<QPlainTextEdit>(win.w->progressWindow(), "logView")->toPlainText();
    QStringList expectedOutputs;
    int failed = 0;
    for (int i = 0; i < m->count(); ++i) {
        const FileEntry& item = m->at(i);
        const QString name = QFileInfo(item.fullpath).fileName();
        // Including the closing bracket and the line break ties the match to the complete reason,
        // not just to its beginning.
        const bool namedAsFailed = log.contains("Conversion failed for: " + item.fullpath + " (" +
                                                item.status.message + ")\n");
        // The model keeps the image count as text, and toInt() gives 0 when it is not a number.
        const int images = item.images.toInt();
        const QString stem = QFileInfo(item.fullpath).completeBaseName();
        if (item.status.kind == StatusKind::failed) {
            ++failed;
            QVERIFY2(namedAsFailed, qPrintable(name));
            // Checked in one direction only: a file listed as decodable must not fail, but one
            // listed as not decodable, or not listed at all, may still convert.
            QVERIFY2(!decodes.value(name), qPrintable(name + " decodes but failed"));
            // A file of several images keeps those that decode, under their own numbers.
            for (int k = 1; images > 1 && k <= images; ++k)
                if (QFileInfo::exists(out_->filePath(stem + QStringLiteral("-%1.jpg").arg(k))))
                    expectedOutputs << stem + QStringLiteral("-%1.jpg").arg(k);
            continue;
        }
        QVERIFY2(item.status.kind == StatusKind::done, qPrintable(name));
        QVERIFY2(!namedAsFailed, qPrintable(name));
        // A single image gives "stem.jpg"; three give "stem-1.jpg" to "stem-3.jpg". Unlike for a
        // failed file, each of them is required to exist.
        for (int k = 1; k <= images; ++k)
            expectedOutputs << (images == 1 ? stem : stem + QStringLiteral("-%1").arg(k)) + ".jpg";
    }
    for (const QString& output : expectedOutputs)
        QVERIFY2(wholeJpeg(out_->filePath(output)), qPrintable(output));
    // Hidden files are included so that a leftover temporary file would show up as an extra entry.
    QStringList written = QDir(out_->path()).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    // Both lists are sorted by the same rule, so the comparison depends on the names alone. It
    // fails for a missing output, an extra one, or two sources expected to produce the same name.
    expectedOutputs.sort();
    QCOMPARE(written, expectedOutputs);
    // Every file of the corpus is accounted for: a file the list did not take is named with
    // its reason, and counted as failed.
    int refused = 0;
    const QStringList corpusFiles = QDir(corpusPath(QString())).entryList(QDir::Files);
    for (const QString& name : corpusFiles) {
        const QString path = QDir(corpusPath(QString())).filePath(name);
        // Passes over files whose type is not supported, which are not reported, and those already
        // checked in the list. What is left must have been refused by the adder.
        if (!win.w->adder().isSupportedFile(path) || m->containsPath(path))
            continue;
        ++refused;
        QVERIFY2(log.contains("Could not add file: " + path + " ("), qPrintable(name));
    }
    // The summary adds up both kinds of failure, those during conversion and those on adding.
    QVERIFY2(log.contains(QStringLiteral("Failed to convert %1 file(s).").arg(failed + refused)),
             qPrintable(log));
    qInfo("%d files listed, %d failed, %d outputs", int(m->count()), failed,
          int(expectedOutputs.size()));
    QVERIFY(dialogs.requests.isEmpty());
}

QTEST_MAIN(TestConvertCommand)
#include "tst_convert_command.moc"
