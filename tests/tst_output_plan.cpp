// SPDX-License-Identifier: GPL-3.0-or-later
// Output planning: the base folder, the three layouts, the existing-output test, the overwrite
// policies with the question and the save dialog, and the refusals of the Convert command, with
// the questions and refusals shown as the window shows them.
#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
#include "core/conversion/output_planner.h"
#include "core/settings/settings.h"
#include "support/memory_file_list.h"
#include "support/scripted_dialogs.h"
#include "ui/run_prompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {

// Makes missing parent folders first, so a test can name a file in a folder that is not there yet.
// QVERIFY by default returns from this helper only: a failed open marks the test as failed, but
// the calling test runs on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The policy is a plain int so that the data tables can hold it, even a number outside the known
// policies. In the rows below 0 overwrites, 1 skips and 3 renames; the tests of the question use
// 2.
Settings flatConfig(const QString& output, int overwrite) {
    Settings c;
    c.output = output;
    c.overwrite = heifconvert::ExistingOutput(overwrite);
    return c;
}

// The extension carries no dot. The filter is the text the save dialog is expected to receive
// unchanged, which testQuestionAnswers checks.
const WriterInfo jpegWriter{QStringLiteral("jpg"), QStringLiteral("JPEG Image|*.jpg")};

// The planner at the start of a run over these settings.
void startRun(OutputPlanner& planner, const Settings& c, const WriterInfo& writer,
              const QString& basepath = {}) {
    // Starting a run also clears the remembered answer, its "all files" flag and the outputs in
    // flight. Some tests therefore call this a second time on the same planner.
    planner.startRun(PlanSettings::from(c, basepath, writer));
}

// Plans a job as the run does, each question asked as the window asks it (no dialogs: answered
// as a question closed without a choice).
bool plan(OutputPlanner& planner, JobPaths& job, Dialogs* dialogs = nullptr) {
    // The planner never shows a dialog itself: it returns a step, and a step of kind ask must be
    // answered before the job's paths are final. The loop allows an answer to lead to a further
    // question. The result is true only for goAhead, so a skipped job gives false.
    PlanStep step = planner.planOutput(job);
    while (step.kind == PlanStep::Kind::ask) {
        const PlanAnswer reply =
            dialogs ? askPlanQuestion(*dialogs, nullptr, step.question) : PlanAnswer{};
        step = planner.answer(job, step.question, reply);
    }
    return step.kind == PlanStep::Kind::goAhead;
}

// Scripted replies take the button as an int, hence the casts. testQuestionText and the answers
// table spell out the raw ids instead, so a changed id shows up there.
constexpr int kYes = int(OverwriteButton::yes);
constexpr int kNo = int(OverwriteButton::no);
constexpr int kNewName = int(OverwriteButton::newName);

// Leaves a job queued in the run, as a run that was prepared and never started does. The
// settings' output is kept.
void leaveJobQueued(ConversionRun& run, Settings& c) {
    // prepare() writes its output folder into the settings, here the temporary one. The old text
    // is put back at the end so that the caller can check what its own prepare() stored.
    const QString output = c.output;
    QTemporaryDir tmp;
    MemoryFileList leftover;
    leftover.add("/left/over.heic");
    run.setList(&leftover);
    QVERIFY(run.prepare(tmp.path(), false, jpegWriter).ok());
    // Proves that a job really is left behind; without it, a later check that the queue was
    // cleared could pass with nothing to clear.
    QCOMPARE(run.waitingJobs().size(), 1);
    // The list is a local of this function, so the run must let go of it before it is destroyed.
    // The caller has to set its own list afterwards.
    run.setList(nullptr);
    c.output = output;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, running it once per row. The class has no fields, so the tests pass nothing to each other
// through it and each builds the planner, settings and lists it needs.
class TestOutputPlan : public QObject {
    Q_OBJECT
private slots:

    void testBasePath_data();
    void testBasePath();
    void testLayouts_data();
    void testLayouts();
    void testKeepStructureCreatesFolders();
    void testExistingAndPolicies_data();
    void testExistingAndPolicies();
    void testQuestionText();
    void testQuestionAnswers_data();
    void testQuestionAnswers();
    void testNoForAllSkipsUntilNextRun();
    void testOutputInFlightCounts_data();
    void testOutputInFlightCounts();
    void testNewNameCancelledSkips();
    void testRefusals_data();
    void testRefusals();
    void testOutputFolderMade_data();
    void testOutputFolderMade();
    void testRelativeOutputFolderIsNotMade();
    void testQueueInDisplayOrder();
    void testKeepStructureWithoutCommonFolder();
    void testMissingOutputWithSameFolderStarts();
    void testContextsShareNothing();
};

// An expected base folder ends with a separator; an empty string means that the paths have no
// folder in common.
void TestOutputPlan::testBasePath_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two folders under one") << QStringList{"/a/b/x.heic", "/a/c/y.heic"} << "/a/";
    QTest::newRow("single entry: its folder") << QStringList{"/a/b/x.heic"} << "/a/b/";
    QTest::newRow("same folder") << QStringList{"/a/b/x.heic", "/a/b/y.heic"} << "/a/b/";
    QTest::newRow("only the root shared") << QStringList{"/a/x.heic", "/b/y.heic"} << "/";
    // The two paths share the text "/a/b", but "bc" and "b" are different folders, so the result
    // must go back to the last whole folder, "/a/".
    QTest::newRow("name prefix is no folder")
        << QStringList{"/a/bc/x.heic", "/a/b/y.heic"} << "/a/";
    // Finding the common folder respects case, while cutting it off a source path later does not,
    // as testKeepStructureCreatesFolders checks.
    QTest::newRow("case counts") << QStringList{"/A/x.heic", "/a/x.heic"} << "/";
    QTest::newRow("deeper second path")
        << QStringList{"/a/x.heic", "/a/b/c/y.heic", "/a/b/z.heic"} << "/a/";
    // The last part of an entry counts as its file name, so "/a/b" lies in "/a/" even though the
    // other path has a folder of that name.
    QTest::newRow("shorter path than the level") << QStringList{"/a/b/x.heic", "/a/b"} << "/a/";
    QTest::newRow("first path without separator") << QStringList{"x.heic", "/a/y.heic"} << "";
    QTest::newRow("no common first level") << QStringList{"/a/b/x.heic", "y.heic"} << "";
    QTest::newRow("empty list") << QStringList{} << "";
}

// Each row goes through both overloads, the plain string list and the file list, which must give
// the same answer.
void TestOutputPlan::testBasePath() {
    QFETCH(QStringList, paths);
    QFETCH(QString, expected);
    QCOMPARE(basePath(paths), expected);
    MemoryFileList list;
    list.addAll(paths);
    QCOMPARE(basePath(list), expected);
}

// The outputdir column keeps the form each layout produces: the flat layout hands back the output
// setting as written, while the same-folder layout gives the source's folder with its closing
// separator.
void TestOutputPlan::testLayouts_data() {
    QTest::addColumn<bool>("samefolder");
    QTest::addColumn<bool>("keepfolder");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("basepath");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("outputpath");
    QTest::addColumn<QString>("outputdir");
    QTest::addColumn<QString>("outputAfter");

    QTest::newRow("flat") << false << false << "/out"
                          << ""
                          << "jpg"
                          << "/a/b/x.heic"
                          << "/out/x.jpg"
                          << "/out"
                          << "/out";
    // A run that keeps the structure leaves a separator at the end of the setting. A later flat
    // run must not double it: "/out/" and x give "/out/x.png", not "/out//x.png".
    QTest::newRow("flat, separator kept from a kept-structure run") << false << false << "/out/"
                                                                    << ""
                                                                    << "png"
                                                                    << "/a/b/x.heic"
                                                                    << "/out/x.png"
                                                                    << "/out/"
                                                                    << "/out/";
    // The dot belongs to the folder "a.b", not to the file name, so nothing is cut off and the new
    // extension is added to "noext".
    QTest::newRow("flat, name without extension") << false << false << "/out"
                                                  << ""
                                                  << "jpg"
                                                  << "/a.b/noext"
                                                  << "/out/noext.jpg"
                                                  << "/out"
                                                  << "/out";
    QTest::newRow("flat, only the last extension") << false << false << "/out"
                                                   << ""
                                                   << "jpg"
                                                   << "/a/x.tar.heic"
                                                   << "/out/x.tar.jpg"
                                                   << "/out"
                                                   << "/out";
    QTest::newRow("same folder") << true << false << "/out"
                                 << ""
                                 << "jpg"
                                 << "/a/b/x.HEIC"
                                 << "/a/b/x.jpg"
                                 << "/a/b/"
                                 << "/out";
    // With both flags set, the base path "/a/" and the output "/out" play no part: the result
    // lands beside its source.
    QTest::newRow("same folder wins over kept structure") << true << true << "/out"
                                                          << "/a/"
                                                          << "png"
                                                          << "/a/b/x.avif"
                                                          << "/a/b/x.png"
                                                          << "/a/b/"
                                                          << "/out";
}

void TestOutputPlan::testLayouts() {
    QFETCH(bool, samefolder);
    QFETCH(bool, keepfolder);
    QFETCH(QString, output);
    QFETCH(QString, basepath);
    QFETCH(QString, ext);
    QFETCH(QString, source);
    QFETCH(QString, outputpath);
    QFETCH(QString, outputdir);
    QFETCH(QString, outputAfter);

    // Policy 0 goes ahead whatever is on the disk, so the invented paths need not exist and no
    // question can come up.
    Settings c = flatConfig(output, 0);
    c.samefolder = samefolder;
    c.keepfolder = keepfolder;
    OutputPlanner planner;
    startRun(planner, c, WriterInfo{ext, QString()}, basepath);
    JobPaths job{source, {}, {}};
    QVERIFY(plan(planner, job));
    QCOMPARE(job.outputpath, outputpath);
    QCOMPARE(job.outputdir, outputdir);
    // Neither of these layouts may touch the user's setting; adding the separator to it is checked
    // in the kept-structure test.
    QCOMPARE(c.output, outputAfter);
}

// Goes through ConversionRun rather than a bare planner, because here the base folder is worked
// out from the list and the planning makes folders and changes the settings. The source files need
// not exist; only their paths matter.
void TestOutputPlan::testKeepStructureCreatesFolders() {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString out = root + "/out";
    QVERIFY(QDir().mkpath(out));
    const QStringList sources{root + "/a/b/x.heic", root + "/a/c/y.heic"};

    Settings c = flatConfig(out, 0);
    c.keepfolder = true;
    MemoryFileList list;
    list.addAll(sources);
    ProcessState state;
    ConversionRun run(state, c);
    run.setList(&list);
    QVERIFY(run.prepare(out, true, jpegWriter).ok());
    OutputPlanner& planner = run.planner();
    // The sources lie in root/a/b and root/a/c, so the deepest folder they share is root/a/. What
    // follows it in a source path is rebuilt below the output folder.
    QCOMPARE(planner.settings().basePath, root + "/a/");

    JobPaths first{sources[0], {}, {}};
    QVERIFY(run.planOutput(first));
    QCOMPARE(c.output, out + "/"); // the setting itself gains the separator
    // Taking root/a/ off root/a/b/x.heic leaves b/x.heic, which becomes b/x.jpg below the output
    // folder.
    QCOMPARE(first.outputpath, out + "/b/x.jpg");
    QCOMPARE(first.outputdir, out + "/b/");
    // The subfolder is there as soon as the job is planned, before any image is written.
    QVERIFY(QFileInfo(out + "/b").isDir());

    JobPaths second{sources[1], {}, {}};
    QVERIFY(run.planOutput(second));
    QCOMPARE(second.outputpath, out + "/c/y.jpg");
    QVERIFY(QFileInfo(out + "/c").isDir());

    // The base folder is found ignoring case, as written in the entry.
    PlanSettings upper = planner.settings();
    // The changed settings go straight to the planner, since prepare() would work the base folder
    // out of the list again and undo the change.
    upper.basePath = root + "/A/";
    planner.startRun(upper);
    JobPaths third{sources[0], {}, {}};
    QVERIFY(run.planOutput(third));
    QCOMPARE(third.outputpath, out + "/b/x.jpg");
}

// A name in the present column that ends with a slash is made as a folder, the others as files.
// The outputName column is the path the job ends up with, even where the policy skips it.
void TestOutputPlan::testExistingAndPolicies_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<int>("overwrite");
    QTest::addColumn<bool>("goahead");
    QTest::addColumn<QString>("outputName");

    QTest::newRow("nothing there, skip policy") << QStringList{} << 1 << true << "x.jpg";
    QTest::newRow("overwrite") << QStringList{"x.jpg"} << 0 << true << "x.jpg";
    QTest::newRow("skip") << QStringList{"x.jpg"} << 1 << false << "x.jpg";
    // An output of several images is written as x-1.jpg, x-2.jpg and so on, so x-1.jpg stands for
    // an existing x.jpg although that exact name is free.
    QTest::newRow("first of a multi-image output counts")
        << QStringList{"x-1.jpg"} << 1 << false << "x.jpg";
    // Only the exact name and the "-1" form count. A lone x-2.jpg, a renamed x_1.jpg or another
    // extension does not make x.jpg taken, so even the skip policy goes ahead.
    QTest::newRow("other numbers do not count")
        << QStringList{"x-2.jpg", "x_1.jpg", "x.png"} << 1 << true << "x.jpg";
    QTest::newRow("a folder named like the output is no output")
        << QStringList{"x.jpg/"} << 1 << true << "x.jpg";
    QTest::newRow("rename") << QStringList{"x.jpg"} << 3 << true << "x_1.jpg";
    // The numbers are tried in order from 1: x.jpg and x_1.jpg are taken, so the job gets x_2.jpg.
    QTest::newRow("rename past taken numbers")
        << QStringList{"x.jpg", "x_1.jpg"} << 3 << true << "x_2.jpg";
    // x-1.jpg makes x.jpg count as taken, so a number is needed. x_1.jpg is free, and the
    // x_2-2.jpg lying about has no bearing on it.
    QTest::newRow("rename tests the exact name")
        << QStringList{"x-1.jpg", "x_2-2.jpg"} << 3 << true << "x_1.jpg";
    // A candidate is tested like the first name, with its "-1" form: x_1-1.jpg rules out x_1.jpg,
    // and x_2.jpg is the first one free.
    QTest::newRow("rename passes names whose multi-image outputs exist")
        << QStringList{"x-1.jpg", "x_1-1.jpg"} << 3 << true << "x_2.jpg";
    // A number that matches no policy behaves like overwrite: no question, and the name is kept.
    QTest::newRow("unknown policy goes ahead") << QStringList{"x.jpg"} << 9 << true << "x.jpg";
}

void TestOutputPlan::testExistingAndPolicies() {
    QFETCH(QStringList, present);
    QFETCH(int, overwrite);
    QFETCH(bool, goahead);
    QFETCH(QString, outputName);

    QTemporaryDir tmp;
    for (const QString& name : present) {
        if (name.endsWith('/'))
            QVERIFY(QDir().mkpath(tmp.filePath(name)));
        else
            touch(tmp.filePath(name));
    }
    ScriptedDialogs dialogs;
    Settings c = flatConfig(tmp.path(), overwrite);
    OutputPlanner planner;
    startRun(planner, c, jpegWriter);
    JobPaths job{"/photos/x.heic", {}, {}};
    // The scripted dialogs are passed in although no row uses policy 2, so that a question asked
    // by mistake would be recorded and caught by the last check.
    QCOMPARE(plan(planner, job, &dialogs), goahead);
    QCOMPARE(job.outputpath, tmp.filePath(outputName));
    QVERIFY(dialogs.requests.isEmpty());
}

// Compares the dialog's wording to the letter, so a change to a text in the program has to be made
// here as well.
void TestOutputPlan::testQuestionText() {
    QTemporaryDir tmp;
    touch(tmp.filePath("x.jpg"));
    ScriptedDialogs dialogs;
    // A scripted reply gives the button first and then whether the box for all files is ticked.
    dialogs.push({kYes, false, {}});
    Settings c = flatConfig(tmp.path(), 2);
    OutputPlanner planner;
    startRun(planner, c, jpegWriter);
    JobPaths job{"/photos/x.heic", {}, {}};
    QVERIFY(plan(planner, job, &dialogs));

    QCOMPARE(dialogs.requests.size(), 1);
    const DialogRequest& r = dialogs.requests.first();
    QCOMPARE(r.kind, QString("task"));
    QCOMPARE(r.task.caption, QString("Output file already exists"));
    QCOMPARE(r.task.title, QString("Output file already exists. Would you like to overwrite it?"));
    QCOMPARE(r.task.footer, QString("You can change the default action in program settings."));
    QCOMPARE(r.task.verificationText, QString("Apply action to the all files"));
    QCOMPARE(r.task.icon, MsgIcon::Warning);
    // The file is named below the question: the output that is there and its source.
    QCOMPARE(r.task.text,
             QString("Output file: %1\nSource file: /photos/x.heic").arg(tmp.filePath("x.jpg")));
    // The ids, the labels and their order are all compared, because the answer comes back as one
    // of these ids.
    const QList<QPair<int, QString>> buttons{{106, "Yes"}, {107, "No"}, {102, "Enter new name"}};
    QCOMPARE(r.task.buttons, buttons);
    // The box must start unticked, or a quick Yes would settle every later conflict of the run
    // too.
    QVERIFY(!r.verificationIn);
}

// An empty picked column means that no save dialog is expected for that button.
void TestOutputPlan::testQuestionAnswers_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("goahead");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("outputName");
    QTest::newRow("Yes") << 106 << true << int(OverwriteChoice::overwrite) << ""
                         << "x.jpg";
    QTest::newRow("No") << 107 << false << int(OverwriteChoice::skip) << ""
                        << "x.jpg";
    QTest::newRow("Enter new name") << 102 << true << int(OverwriteChoice::newName) << "mine.jpg"
                                    << "mine.jpg";
}

void TestOutputPlan::testQuestionAnswers() {
    QFETCH(int, button);
    QFETCH(bool, goahead);
    QFETCH(int, answer);
    QFETCH(QString, picked);
    QFETCH(QString, outputName);

    QTemporaryDir tmp;
    touch(tmp.filePath("x.jpg"));
    ScriptedDialogs dialogs;
    // Replies must be scripted before plan() runs, since the dialogs are asked inside it: first
    // the question, then the file picked in the save dialog.
    dialogs.push({button, false, {}});
    if (!picked.isEmpty())
        dialogs.pushFiles({tmp.filePath(picked)});
    Settings c = flatConfig(tmp.path(), 2);
    OutputPlanner planner;
    startRun(planner, c, jpegWriter);
    JobPaths job{"/photos/x.heic", {}, {}};
    QCOMPARE(plan(planner, job, &dialogs), goahead);
    // The choice is remembered even with the box unticked. What makes it count for later files is
    // the separate flag read through appliesToAll(), which is why the second conflict below still
    // asks.
    QCOMPARE(int(planner.rememberedChoice()), answer);
    QCOMPARE(job.outputpath, tmp.filePath(outputName));
    if (!picked.isEmpty()) {
        // One request for the question and one for the save dialog it leads to.
        QCOMPARE(dialogs.requests.size(), 2);
        const DialogRequest& save = dialogs.requests.at(1);
        QCOMPARE(save.kind, QString("save"));
        QCOMPARE(save.text, tmp.path()); // starts in the output folder
        QCOMPARE(save.filter, jpegWriter.saveFilter);
        QCOMPARE(save.defaultSuffix, QString("jpg"));
    }
    // Without the box ticked the next conflict asks again.
    dialogs.push({kYes, false, {}});
    // The same source again: x.jpg is still on the disk whichever button was chosen, so it
    // conflicts once more.
    JobPaths next{"/photos/x.heic", {}, {}};
    QVERIFY(plan(planner, next, &dialogs));
    QCOMPARE(dialogs.requests.last().kind, QString("task"));
}

void TestOutputPlan::testNoForAllSkipsUntilNextRun() {
    QTemporaryDir tmp;
    touch(tmp.filePath("x.jpg"));
    // Only the first image of a multi-image output is there, which must be enough for y.jpg to
    // fall under the remembered No.
    touch(tmp.filePath("y-1.jpg"));
    ScriptedDialogs dialogs;
    // A single reply is scripted for two conflicts, as the ticked box must settle the second one
    // without a dialog.
    dialogs.push({kNo, true, {}});
    Settings c = flatConfig(tmp.path(), 2);
    OutputPlanner planner;
    startRun(planner, c, jpegWriter);

    JobPaths x{"/p/x.heic", {}, {}};
    QVERIFY(!plan(planner, x, &dialogs));
    QVERIFY(planner.appliesToAll());
    JobPaths y{"/p/y.heic", {}, {}};
    QVERIFY(!plan(planner, y, &dialogs));
    // A remembered No applies to conflicts only; z has no output yet and must still be converted.
    JobPaths free{"/p/z.heic", {}, {}};
    QVERIFY(plan(planner, free, &dialogs));
    QCOMPARE(dialogs.requests.size(), 1);

    // The next run forgets the answer and unticks the box.
    startRun(planner, c, jpegWriter);
    dialogs.push({kYes, false, {}});
    JobPaths again{"/p/x.heic", {}, {}};
    QVERIFY(plan(planner, again, &dialogs));
    QCOMPARE(dialogs.requests.size(), 2);
    // The tick from the first run must not show up in the new run's dialog.
    QVERIFY(!dialogs.requests.at(1).verificationIn);
}

// An output that is planned but not yet written counts as taken, just like one on the disk. The
// rows give the result for the last source planned while x.jpg is in flight.
void TestOutputPlan::testOutputInFlightCounts_data() {
    QTest::addColumn<int>("overwrite");
    QTest::addColumn<bool>("goahead");
    QTest::addColumn<QString>("outputName");
    QTest::newRow("skip") << 1 << false << "x.jpg";
    QTest::newRow("rename") << 3 << true << "x_2.jpg";
    QTest::newRow("overwrite") << 0 << true << "x.jpg";
}

// The output folder stays empty throughout, so each conflict here can come only from the planner's
// own record of outputs in flight.
void TestOutputPlan::testOutputInFlightCounts() {
    QFETCH(int, overwrite);
    QFETCH(bool, goahead);
    QFETCH(QString, outputName);

    // Two sources with one name, both planned before either output is written.
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    Settings c = flatConfig(tmp.path(), overwrite);
    OutputPlanner planner;
    startRun(planner, c, jpegWriter);
    JobPaths first{"/phone1/x.heic", {}, {}};
    QVERIFY(plan(planner, first, &dialogs));
    QVERIFY(planner.inFlight(first.outputpath));
    // Under the rename policy one more source is planned in between. It takes x_1.jpg, which is
    // then in flight as well and pushes the next source on to x_2.jpg.
    if (overwrite == 3) {
        JobPaths renamed{"/phone2/x.heic", {}, {}};
        QVERIFY(plan(planner, renamed, &dialogs));
        QCOMPARE(renamed.outputpath, tmp.filePath("x_1.jpg"));
    }
    JobPaths second{"/phone3/x.heic", {}, {}};
    QCOMPARE(plan(planner, second, &dialogs), goahead);
    QCOMPARE(second.outputpath, tmp.filePath(outputName));
    QVERIFY(dialogs.requests.isEmpty());

    // Once the first worker is done with it, only the disk counts: here it failed.
    planner.releaseOutput(first.outputpath);
    JobPaths third{"/phone4/x.heic", {}, {}};
    QVERIFY(plan(planner, third, &dialogs));
    QCOMPARE(third.outputpath, tmp.filePath("x.jpg"));
    // A new run starts with nothing in flight.
    startRun(planner, c, jpegWriter);
    // The third job was planned a moment ago and never released, so only the new start can have
    // cleared it.
    QVERIFY(!planner.inFlight(third.outputpath));
}

// Cancelling the save dialog skips that one file but does not drop the choice made for all files.
void TestOutputPlan::testNewNameCancelledSkips() {
    QTemporaryDir tmp;
    touch(tmp.filePath("x.jpg"));
    touch(tmp.filePath("y.jpg"));
    ScriptedDialogs dialogs;
    dialogs.push({kNewName, true, {}});
    // An empty list of files is how the script expresses a cancelled dialog. The next entry is the
    // pick for y.
    dialogs.pushFiles({}); // cancelled
    dialogs.pushFiles({tmp.filePath("other.jpg")});
    Settings c = flatConfig(tmp.path(), 2);
    OutputPlanner planner;
    startRun(planner, c, jpegWriter);
    JobPaths x{"/p/x.heic", {}, {}};
    QVERIFY(!plan(planner, x, &dialogs));
    // With the box ticked the next conflict goes straight to the save dialog.
    JobPaths y{"/p/y.heic", {}, {}};
    QVERIFY(plan(planner, y, &dialogs));
    QCOMPARE(y.outputpath, tmp.filePath("other.jpg"));
    // The question and the cancelled save dialog for x, then only a save dialog for y.
    QCOMPARE(dialogs.requests.size(), 3);
    QCOMPARE(dialogs.requests.at(2).kind, QString("save"));
}

// Each row breaks one condition and keeps the others in order, so the refusal shown can have only
// one cause. OUT in the text stands for the real folder, which is known only when the test runs.
void TestOutputPlan::testRefusals_data() {
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("owned");

    const QStringList two{"/p/a.heic", "/p/b.heic"};
    // The one refusal that is expected to be shown with an owner window; the rows below expect
    // none.
    QTest::newRow("already running")
        << true << true << two << true << "Operation in progress"
        << "Conversion already started" << int(MsgIcon::Warning) << true;
    QTest::newRow("output folder cannot be made")
        << false << false << two << true << "Error!"
        << "Output folder does not exists! Please select another folder.\n\nOUT cannot be made: "
           "Not a directory."
        << int(MsgIcon::Error) << false;
    QTest::newRow("empty list") << false << true << QStringList{} << true << "Warning!"
                                << "Conversion list is empty. Please add files before start "
                                   "conversion."
                                << int(MsgIcon::Warning) << false;
    QTest::newRow("nothing checked") << false << true << two << false << "Warning!"
                                     << "Please select at least one file from conversion list."
                                     << int(MsgIcon::Warning) << false;
}

void TestOutputPlan::testRefusals() {
    QFETCH(bool, inProgress);
    QFETCH(bool, outputExists);
    QFETCH(QStringList, entries);
    QFETCH(bool, checked);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(bool, owned);

    QTemporaryDir tmp;
    // A missing folder is made; one below a regular file cannot be.
    touch(tmp.filePath("file"));
    // No folder can be made below a regular file, which gives a failure that does not depend on
    // the user's access rights.
    const QString out = outputExists ? tmp.path() : tmp.filePath("file/missing");
    text.replace("OUT", out);
    // A value no row passes to prepare(), so the check at the end can tell a kept setting from a
    // written one.
    Settings c = flatConfig("/before", 2);
    MemoryFileList list;
    for (const auto& e : entries)
        list.add(e, checked);
    ProcessState state;
    ConversionRun run(state, c);
    ScriptedDialogs dialogs;
    // This must come before the progress flag is set, because the helper calls prepare() itself
    // and would be refused. It also clears the run's list, so the real one is set after it.
    leaveJobQueued(run, c);
    run.setList(&list);
    state.operationInProgress = inProgress;
    QWidget owner;

    const PrepareResult prepared = run.prepare(out, false, jpegWriter);
    QVERIFY(!prepared.ok());
    QVERIFY(dialogs.requests.isEmpty()); // the run only says why; the window shows it
    // The refusal may be read only because ok() was false just above; a run that can start has
    // none to show.
    showRefusal(dialogs, &owner, *prepared.refusal);

    QCOMPARE(dialogs.requests.size(), 1);
    const DialogRequest& r = dialogs.requests.first();
    QCOMPARE(r.kind, QString("message"));
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.text, text);
    QCOMPARE(int(r.icon), icon);
    QCOMPARE(r.owned, owned);
    // The edit's text reaches the setting unless a run was already going on.
    QCOMPARE(c.output, inProgress ? QString("/before") : out);
    // A refusal for want of checked files must still have emptied the queue, or the job left over
    // from before could be converted by a later start.
    if (!checked)
        QVERIFY(run.waitingJobs().isEmpty());
    // A refused run leaves the entries as they were: none may be marked as waiting or failed.
    for (const auto& e : list.entries)
        QCOMPARE(e.item.status.kind, StatusKind::ready);
}

// The Convert command makes a missing output folder, as /AUTOMATE does, and refuses only one
// that cannot be made, with the system's reason.
void TestOutputPlan::testOutputFolderMade_data() {
    QTest::addColumn<QString>("output"); // below the test's folder; "" for the folder itself
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QString>("reason"); // empty: the run starts
    QTest::newRow("there") << "" << false << "";
    QTest::newRow("missing") << "Pictures" << false << "";
    QTest::newRow("missing with its parents") << "a/b/c" << false << "";
    QTest::newRow("below a file") << "file/Pictures" << false << "Not a directory";
    // The path itself exists but is a file, so it fails for the same reason as a path below it.
    QTest::newRow("a file") << "file" << false << "Not a directory";
    // Beside each source: the output folder is not looked at, nor made.
    QTest::newRow("same folder as the source") << "file/Pictures" << true << "";
}

void TestOutputPlan::testOutputFolderMade() {
    QFETCH(QString, output);
    QFETCH(bool, sameFolder);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    touch(tmp.filePath("file"));
    const QString out = output.isEmpty() ? tmp.path() : tmp.filePath(output);
    // The setting starts empty; the folder under test reaches the run only through the argument of
    // prepare().
    Settings c = flatConfig(QString(), 2);
    c.samefolder = sameFolder;
    MemoryFileList list;
    list.add("/p/a.heic");
    ProcessState state;
    ConversionRun run(state, c);
    run.setList(&list);

    const PrepareResult prepared = run.prepare(out, false, jpegWriter);
    if (reason.isEmpty()) {
        QVERIFY(prepared.ok());
        // The same-folder row passes a path that could not be made at all. The run starts anyway
        // and the folder is still missing, hence the negation.
        QCOMPARE(QFileInfo(out).isDir(), !sameFolder);
        return;
    }
    QVERIFY(!prepared.ok());
    // The system's reason follows the general text after a blank line, together with the full path
    // that was tried.
    QCOMPARE(prepared.refusal->text,
             "Output folder does not exists! Please select another folder.\n\n" + out +
                 " cannot be made: " + reason + ".");
    QVERIFY(!QFileInfo(out).isDir());
}

void TestOutputPlan::testRelativeOutputFolderIsNotMade() {
    // A relative path would be made wherever the program happened to start.
    Settings c = flatConfig(QString(), 2);
    MemoryFileList list;
    list.add("/p/a.heic");
    ProcessState state;
    ConversionRun run(state, c);
    run.setList(&list);
    // The process id keeps the name apart from that of another test process running in the same
    // working folder.
    const QString relative =
        QStringLiteral("lumaport-no-such-folder-%1").arg(QCoreApplication::applicationPid());
    const PrepareResult prepared = run.prepare(relative, false, jpegWriter);
    QVERIFY(!prepared.ok());
    // No path and no reason follow the general text here, unlike in the test above: a relative
    // path is refused without trying to make it.
    QCOMPARE(prepared.refusal->text,
             QString("Output folder does not exists! Please select another folder."));
    QVERIFY(!QFileInfo::exists(relative));
}

// A new run must queue the checked entries in list order and carry nothing over from the last one,
// neither a job nor an answer.
void TestOutputPlan::testQueueInDisplayOrder() {
    QTemporaryDir tmp;
    Settings c = flatConfig(QString(), 2);
    MemoryFileList list;
    list.add("/p/a.heic", true);
    list.add("/p/b.heic", false);
    const NodeId third = list.add("/p/c.heic", true);
    ProcessState state;
    ConversionRun run(state, c);
    ScriptedDialogs dialogs;
    leaveJobQueued(run, c);
    run.setList(&list);
    // An answer for all files left from the last run.
    JobPaths asked{"/p/a.heic", {}, {}};
    // Plants the answer directly, without a real conflict: Skip, with the box for all files
    // ticked.
    run.planner().answer(asked, PlanQuestion{}, PlanAnswer{OverwriteChoice::skip, true, {}});
    // Makes sure there is something to forget before prepare() is tested for forgetting it.
    QVERIFY(run.planner().appliesToAll());

    QVERIFY(run.prepare(tmp.path(), false, jpegWriter).ok());
    QVERIFY(dialogs.requests.isEmpty());
    QCOMPARE(run.checkedCount(), 2);
    const QList<QueuedJob> queue = run.waitingJobs();
    // Two, not three: the job left over from the earlier run is gone.
    QCOMPARE(queue.size(), 2);
    QCOMPARE(queue.at(0).filepath, QString("/p/a.heic"));
    QCOMPARE(queue.at(0).index, 0);
    QCOMPARE(queue.at(1).filepath, QString("/p/c.heic"));
    QCOMPARE(queue.at(1).node, third);
    // The index is the entry's place in the whole list, not in the queue. The unchecked b.heic
    // still takes up 1, so c.heic has 2 although it is second in the queue.
    QCOMPARE(queue.at(1).index, 2);
    QCOMPARE(run.planner().rememberedChoice(), OverwriteChoice::none);
    QVERIFY(!run.planner().appliesToAll());
    QCOMPARE(run.planner().settings().writer.extension, QString("jpg"));
}

// Follows one run object through three calls of prepare() while the list changes, so each call
// must work its base folder out afresh.
void TestOutputPlan::testKeepStructureWithoutCommonFolder() {
    QTemporaryDir tmp;
    Settings c = flatConfig(QString(), 2);
    c.keepfolder = true;
    MemoryFileList list;
    list.add("/a/b/x.heic");
    ProcessState state;
    ConversionRun run(state, c);
    run.setList(&list);
    ScriptedDialogs dialogs;

    QVERIFY(run.prepare(tmp.path(), true, jpegWriter).ok());
    // With a single entry the base folder is that entry's own folder.
    QCOMPARE(run.planner().settings().basePath, QString("/a/b/"));
    QVERIFY(c.keepfolder);

    // An entry without a shared first level: no base folder, the flat layout from now on.
    list.add("relative.heic");
    QVERIFY(run.prepare(tmp.path(), true, jpegWriter).ok());
    QCOMPARE(run.planner().settings().basePath, QString());
    // prepare() was asked to keep the structure but switches the setting off itself, as there is
    // no base folder to cut off.
    QVERIFY(!c.keepfolder);
    JobPaths job{"/a/b/x.heic", {}, {}};
    QVERIFY(run.planOutput(job));
    // The flat layout puts the file straight into the output folder; no "b" folder appears between
    // them.
    QCOMPARE(job.outputpath, tmp.filePath("x.jpg"));

    // With the box unticked the last base folder stays but is not used.
    c.keepfolder = false;
    // Takes the relative entry out again, so a base folder of "/a/b/" would be possible. It must
    // stay empty all the same, because this call does not ask for the structure.
    list.remove(list.nodeAt(1));
    QVERIFY(run.prepare(tmp.path(), false, jpegWriter).ok());
    QCOMPARE(run.planner().settings().basePath, QString());
}

// When outputs go beside their sources, the output folder is not needed, so a missing one must not
// stop the run.
void TestOutputPlan::testMissingOutputWithSameFolderStarts() {
    QTemporaryDir tmp;
    Settings c = flatConfig(QString(), 2);
    c.samefolder = true;
    MemoryFileList list;
    list.add("/p/a.heic");
    ProcessState state;
    ConversionRun run(state, c);
    run.setList(&list);
    ScriptedDialogs dialogs;
    QVERIFY(run.prepare(tmp.filePath("missing"), false, jpegWriter).ok());
    QVERIFY(dialogs.requests.isEmpty());
    QCOMPARE(run.waitingJobs().size(), 1);
}

// Two contexts, as two tests make them: a run under way in one neither refuses the other's
// Convert nor shows in its queue or settings.
void TestOutputPlan::testContextsShareNothing() {
    QTemporaryDir tmp;
    MemoryFileList list;
    list.add("/p/a.heic");
    ScriptedDialogs dialogs;
    AppContext first;
    AppContext second;
    // Both contexts report to the same scripted dialogs, so a question or message from either
    // would show up in the one list checked below.
    first.setDialogs(&dialogs);
    second.setDialogs(&dialogs);
    first.conversionRun().setList(&list);
    QVERIFY(first.conversionRun().prepare(tmp.path(), false, jpegWriter).ok());
    // Set by hand, after prepare(), to stand for a run under way; the same flag makes prepare()
    // refuse in testRefusals.
    first.state().operationInProgress = true;

    QVERIFY(second.conversionRun().waitingJobs().isEmpty());
    // Has to be checked before the second context prepares its own run, which stores a folder in
    // its settings.
    QVERIFY(second.settings().values().output.isEmpty());
    second.conversionRun().setList(&list);
    // Would be refused as already running if the two contexts shared their state.
    QVERIFY(second.conversionRun().prepare(tmp.path(), true, jpegWriter).ok());
    QVERIFY(dialogs.requests.isEmpty());
    QCOMPARE(first.settings().values().output, tmp.path());
    QCOMPARE(first.conversionRun().planner().settings().basePath, QString());
    // The second run keeps the structure and gets the base folder "/p/", while the first, prepared
    // without it, still has none.
    QCOMPARE(second.conversionRun().planner().settings().basePath, QString("/p/"));
}

QTEST_MAIN(TestOutputPlan)
#include "tst_output_plan.moc"
