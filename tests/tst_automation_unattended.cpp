// SPDX-License-Identifier: GPL-3.0-or-later
// The built program in automation mode with nobody to answer: no display named, no platform
// chosen, standard input a pipe. It must never wait for a person, tell a script what happened
// through its exit code (0 all converted or skipped, 1 nothing started, 2 files not converted)
// and write its boxes to standard error and its summary to standard output.
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A run lasting longer than this waited for something.
constexpr int kUnattendedLimitMs = 30000;

// Gives the text of a settings store. Each arg() fills the lowest-numbered place marker left, so
// codec, passed last, lands in %4 although that marker stands before %2 in the text. The numbers
// follow seven fixed zeros and must be a single digit: codec 7 becomes dword:00000007.
QString storeText(const QString& output, int overwrite, bool keepfolder, int codec) {
    return QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n"
                          "\"output\"=\"%1\"\r\n"
                          "\"threads\"=dword:00000002\r\n"
                          "\"codec\"=dword:0000000%4\r\n"
                          "\"overwrite\"=dword:0000000%2\r\n"
                          "\"keepfolder\"=dword:0000000%3\r\n"
                          "\"checkupdates\"=dword:00000000\r\n")
        .arg(output)
        .arg(overwrite)
        .arg(keepfolder ? 1 : 0)
        .arg(codec);
}

// Makes the parent folders first, since opening a file for writing does not. True means that the
// file was opened and took all the bytes; the default content is a single byte, enough for a
// regular file that stands where a folder is wanted.
bool makeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// QFile::copy neither makes the target's folder nor replaces an existing file, so the folder is
// made here, and false may also mean that the target was already there.
bool copyFixture(const QString& fixture, const QString& target) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(fixturePath(fixture), target);
}

// What a run left behind. exitCode is the program's own when it ended normally, -1 when it did not
// start or crashed, and -2 when it had to be killed for taking too long.
struct Outcome {
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QString out;
    QString err;
};

// Starts the program as a script would where there is no display, and waits for its end.
// home: the HOME it runs with (empty: the test's own); cron: without XDG_RUNTIME_DIR, as cron
// starts it.
// rawArgument: one more argument, as bytes (QProcess passes text only): a shell makes it.
Outcome runUnattended(const TestStore& store, const QStringList& arguments,
                      const QString& home = {}, bool cron = false,
                      const QByteArray& rawArgument = {}) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these three gone the program finds no display and no chosen platform, whatever the
    // session running the tests has set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Set and then removed for cron: the copied environment may already hold the variable, so
    // leaving out the insertion would not be enough.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), store.dir());
    if (cron)
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Both are replaced, because an XDG_CONFIG_HOME inherited from the test would take precedence
    // over the .config folder of the new HOME.
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    }
    program.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    if (rawArgument.isEmpty()) {
        program.start(binPath(QStringLiteral("lumaport")), arguments);
    } else {
        // Each byte becomes "\0" and three octal digits, so 0xff is written \0377 and "/" (0x2f)
        // is written \0057. The variable then holds plain ASCII, which passes through QString
        // unchanged.
        QString octal; // printf's %b form of every byte
        for (const char c : rawArgument)
            octal += QStringLiteral("\\0%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        env.insert(QStringLiteral("LUMAPORT_TEST_RAW"), octal);
        // The process holds its own copy of the environment, so the variable added above has to be
        // handed over again.
        program.setProcessEnvironment(env);
        // The shell takes the program's path as $0 and the ordinary arguments as $@, and adds the
        // decoded bytes as the last argument. Because of exec the program replaces the shell, so
        // the exit code, the output and a kill concern the program itself and not a shell around
        // it.
        program.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c",
                                  "exec \"$0\" \"$@\" \"$(printf '%b' \"$LUMAPORT_TEST_RAW\")\"",
                                  binPath(QStringLiteral("lumaport"))} +
                          arguments);
    }
    Outcome outcome;
    if (!program.waitForStarted(10000))
        return outcome;
    // Four times the limit, 120 seconds. A run that ends after, say, 40 seconds still hands over
    // its exit code and output and then fails the check of elapsedMs; one that goes on past 120
    // seconds is killed and marked -2.
    if (!program.waitForFinished(kUnattendedLimitMs * 4)) {
        program.kill();
        program.waitForFinished();
        outcome.exitCode = -2;
    } else if (program.exitStatus() == QProcess::NormalExit) {
        outcome.exitCode = program.exitCode();
    }
    outcome.elapsedMs = clock.elapsed();
    outcome.out = QString::fromUtf8(program.readAllStandardOutput());
    outcome.err = QString::fromUtf8(program.readAllStandardError());
    return outcome;
}

} // namespace

// The table says what a run must produce, and testRun() prepares the files for it by looking at
// the row's name. A new row therefore needs a branch of the same name there; without one the test
// fails.
class TestAutomationUnattended : public QObject {
    Q_OBJECT
private slots:
    void testRun_data();
    void testRun();
};

void TestAutomationUnattended::testRun_data() {
    QTest::addColumn<int>("expectedExit");
    // Lines that must appear; "SRC" and "OUT" stand for the source and output folders.
    QTest::addColumn<QStringList>("stderrHas");
    QTest::addColumn<QStringList>("stdoutHas");
    // Outputs that must exist afterwards, relative to the output folder.
    QTest::addColumn<QStringList>("outputs");

    // The form is caption, colon, text: a box that nobody can answer is written as one line.
    const QString missingFolder =
        QStringLiteral("Error!: Output folder does not exists! Please select another folder.");
    QTest::newRow("output folder under a file")
        << 1 << QStringList{missingFolder} << QStringList{} << QStringList{};
    // The same refusal as the row above, caused by permissions; it is left out when running as
    // root.
    QTest::newRow("output folder under a read-only folder")
        << 1 << QStringList{missingFolder} << QStringList{} << QStringList{};
    QTest::newRow("missing output folder is made")
        << 0 << QStringList{} << QStringList{"Processed 1 file(s).", "Failed to convert 0 file(s)."}
        << QStringList{"one.jpg"};
    // This list also fixes the summary of a clean run: both files are processed, none skipped and
    // none failed.
    QTest::newRow("success") << 0 << QStringList{}
                             << QStringList{"Conversion finished at: ", "Processed 2 file(s).",
                                            "Skipped existing 0 file(s).",
                                            "Failed to convert 0 file(s)."}
                             << QStringList{"one.jpg", "alpha.jpg"};
    // Qt's file-name codec cannot carry the name: the file is a counted failure, named with
    // its bytes as they are.
    QTest::newRow("name that is not UTF-8")
        << 2
        << QStringList{"Could not add file: SRC/bad\\xFF.heic (the name is not valid UTF-8, so "
                       "the file cannot be opened by name)"}
        << QStringList{"Processed 3 file(s).", "Failed to convert 1 file(s)."}
        << QStringList{"one.jpg", "alpha.jpg"};
    // The same name reaches the program as an argument instead of being found in a folder.
    // Failures count as processed: one.heic and the bad name make 2 here, and alpha.heic makes it
    // 3 in the row above.
    QTest::newRow("name that is not UTF-8, named")
        << 2
        << QStringList{"Could not add file: SRC/bad\\xFF.heic (the name is not valid UTF-8, so "
                       "the file cannot be opened by name)"}
        << QStringList{"Processed 2 file(s).", "Failed to convert 1 file(s)."}
        << QStringList{"one.jpg"};
    // Every file found is accounted for: those that cannot be added fail with their reason.
    QTest::newRow("damaged files found")
        << 2
        << QStringList{"Could not add file: SRC/text.heic (Could not read HEIF/AVIF file ",
                       "Could not add file: SRC/empty.heic (Could not read HEIF/AVIF file "}
        << QStringList{"Processed 3 file(s).", "Failed to convert 2 file(s)."}
        << QStringList{"one.jpg"};
    // The same file gives exit code 2 in the row above, where one.heic could still be converted.
    // Alone it leaves nothing to start, hence 1 and no summary.
    QTest::newRow("damaged file named alone")
        << 1
        << QStringList{"Could not add file: SRC/text.heic (Could not read HEIF/AVIF file ",
                       "Nothing to convert: none of the files could be added."}
        << QStringList{} << QStringList{};
    // Four files are counted: one.heic, the pipe, /dev/null and inner.heic. The folder named
    // folder.heic is not counted itself but searched, in spite of its extension.
    QTest::newRow("pipe and folder named as files")
        << 2
        << QStringList{"Could not add file: SRC/pipe.heic (not a regular file)",
                       "Could not add file: /dev/null (not a HEIF, HEIC or AVIF file)"}
        << QStringList{"Processed 4 file(s).", "Failed to convert 2 file(s)."}
        << QStringList{"one.jpg", "inner.jpg"};
    // The expected text holds a backslash and an "n", not a line break: the name has to stay on
    // one line of the log.
    QTest::newRow("line break in a name")
        << 2 << QStringList{"Could not add file: SRC/evil\\nProcessed 9 photos.heic ("}
        << QStringList{"Processed 2 file(s).", "Failed to convert 1 file(s)."}
        << QStringList{"one.jpg"};
    QTest::newRow("nothing named")
        << 1 << QStringList{"Nothing to convert: no file or folder was named."} << QStringList{}
        << QStringList{};
    QTest::newRow("path that does not exist")
        << 1
        << QStringList{"Could not add file: SRC/nothing-here (no such file or folder)",
                       "Nothing to convert: none of the files could be added."}
        << QStringList{} << QStringList{};
    // The list of outputs is empty because the stored output folder cannot be read. The picture
    // goes to the default folder under HOME, which testRun() checks separately.
    QTest::newRow("store is a pipe")
        << 0 << QStringList{"cannot be used (not a regular file): the defaults are used"}
        << QStringList{"Processed 1 file(s)."} << QStringList{};
    QTest::newRow("store is a folder")
        << 0 << QStringList{"cannot be used (not a regular file): the defaults are used"}
        << QStringList{"Processed 1 file(s)."} << QStringList{};
    // A bad value does not stop the run: it is reported, replaced by the default, and the picture
    // comes out as JPEG with exit code 0.
    QTest::newRow("format out of range")
        << 0
        << QStringList{"The stored value 7 of \"codec\" is out of range (0 to 3): the default 0 "
                       "is used."}
        << QStringList{"Processed 1 file(s)."} << QStringList{"one.jpg"};
    // A file some of whose images cannot be read: the others are written, and the file fails.
    QTest::newRow("some images damaged")
        << 2 << QStringList{"Conversion failed for: SRC/layers.heic ("}
        << QStringList{"Processed 1 file(s).", "Failed to convert 1 file(s)."}
        << QStringList{"layers-1.jpg", "layers-2.jpg", "layers-3.jpg", "layers-4.jpg",
                       "layers-5.jpg"};
    QTest::newRow("under cron") << 0 << QStringList{} << QStringList{"Processed 1 file(s)."}
                                << QStringList{"one.jpg"};
    // These files can be added and fail only in the conversion, so work did start: the code is 2,
    // where a file that cannot be added gives 1 when it is alone.
    QTest::newRow("every file damaged")
        << 2
        << QStringList{"Conversion failed for: SRC/a.heic", "Conversion failed for: SRC/b.heic"}
        << QStringList{"Failed to convert 2 file(s)."} << QStringList{};
    QTest::newRow("every output folder blocked by a file")
        << 2
        << QStringList{"Conversion failed for: SRC/a/one.heic",
                       "Conversion failed for: SRC/b/alpha.heic"}
        << QStringList{"Failed to convert 2 file(s)."} << QStringList{};
    QTest::newRow("read-only output folder")
        << 2 << QStringList{"Conversion failed for: SRC/one.heic"}
        << QStringList{"Failed to convert 1 file(s)."} << QStringList{};
    QTest::newRow("one damaged among good")
        << 2 << QStringList{"Conversion failed for: SRC/b.heic"}
        << QStringList{"Processed 2 file(s).", "Failed to convert 1 file(s)."}
        << QStringList{"one.jpg"};
    // A question that nobody can answer leaves the existing file alone. That is a skip, not a
    // failure, so the exit code stays 0.
    QTest::newRow("overwrite question counts as skip")
        << 0 << QStringList{"Conversion skipped for: SRC/one.heic"}
        << QStringList{"Skipped existing 1 file(s)."} << QStringList{};
}

// Runs one row in three steps: the branch for the row's name lays out files and changes the
// defaults below, the store is written from the result, and the program is run. The checks that
// follow start with those common to all rows and end with those for a special store, HOME, format
// or row.
void TestAutomationUnattended::testRun() {
    QFETCH(int, expectedExit);
    QFETCH(QStringList, stderrHas);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QStringList, outputs);
    const QString row = QString::fromLatin1(QTest::currentDataTag());

    TestStore store;
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString src = work.filePath("src");
    // Not const: some rows point it at a folder that does not exist yet. The store is written
    // after the branches, so it gets the final value.
    QString out = work.filePath("out");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    int overwrite = 1; // skip existing
    bool keepfolder = false;
    int codec = 0;
    QStringList arguments{"/AUTOMATE", src};
    QByteArray rawArgument; // an argument after those, as bytes that are not UTF-8
    QString home;           // the program's HOME when its store cannot be used
    bool cron = false;
    QString storeKind; // "pipe" or "folder": the store file is not a file
    QByteArray existingOutput;
    // A name that QTemporaryDir cannot remove either, so the test removes it.
    QByteArray undecodableName;

    if (row == "output folder under a file") {
        // A regular file as the parent stops even root from making a folder below it, unlike the
        // permissions used in the next branch.
        QVERIFY(makeFile(work.filePath("plain")));
        out = work.filePath("plain/pictures");
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
    } else if (row == "output folder under a read-only folder") {
        if (::geteuid() == 0)
            QSKIP("running as root, a read-only folder does not stop making one inside it; the "
                  "row \"output folder under a file\" covers the refusal");
        // The folder can be listed and entered but not written to, so "pictures" cannot be made
        // inside it. The permissions are given back after the run.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
        out += "/pictures";
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
    } else if (row == "missing output folder is made") {
        // Neither "fresh" nor "Pictures" exists, so the program has to make two levels.
        out = work.filePath("fresh/Pictures");
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
    } else if (row == "success") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(copyFixture("alpha.heic", src + "/alpha.heic"));
    } else if (row == "name that is not UTF-8") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(copyFixture("alpha.heic", src + "/alpha.heic"));
        undecodableName = QFile::encodeName(src) + "/bad\xff.heic";
        // The system call takes the name as bytes, which Qt's file classes cannot do for 0xff. The
        // file stays empty, which does not matter, as it is refused for its name.
        const int fd = ::open(undecodableName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    } else if (row == "name that is not UTF-8, named") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        undecodableName = QFile::encodeName(src) + "/bad\xff.heic";
        // The content is a good picture, copied under a plain name and then renamed by system
        // call, so nothing but the name can be the cause of the failure.
        QVERIFY(QFile::copy(fixturePath("one.heic"), src + "/stand-in.heic"));
        QCOMPARE(::rename(QFile::encodeName(src + "/stand-in.heic").constData(),
                          undecodableName.constData()),
                 0);
        arguments = QStringList{"/AUTOMATE", src + "/one.heic"};
        rawArgument = undecodableName;
    } else if (row == "damaged files found") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(copyFixture("not_heif.heic", src + "/text.heic"));
        QVERIFY(copyFixture("empty.heic", src + "/empty.heic"));
    } else if (row == "damaged file named alone") {
        QVERIFY(copyFixture("not_heif.heic", src + "/text.heic"));
        arguments = QStringList{"/AUTOMATE", src + "/text.heic"};
    } else if (row == "pipe and folder named as files") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(copyFixture("alpha.heic", src + "/folder.heic/inner.heic"));
        // Opening a pipe for reading blocks while nobody writes to it, so a program that opened
        // this file like a picture would hang until it is killed.
        QCOMPARE(::mkfifo(QFile::encodeName(src + "/pipe.heic").constData(), 0600), 0);
        arguments = QStringList{"/AUTOMATE", src + "/one.heic", src + "/pipe.heic", "/dev/null",
                                src + "/folder.heic"};
    } else if (row == "line break in a name") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(copyFixture("not_heif.heic", src + "/evil\nProcessed 9 photos.heic"));
    } else if (row == "nothing named") {
        arguments = QStringList{"/AUTOMATE"};
    } else if (row == "path that does not exist") {
        arguments = QStringList{"/AUTOMATE", src + "/nothing-here"};
    } else if (row == "store is a pipe" || row == "store is a folder") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        // Without a usable store the output folder is the default one under HOME; a HOME inside
        // the work folder keeps that picture in a place where the test can find and remove it.
        home = work.filePath("home");
        QVERIFY(QDir().mkpath(home));
        storeKind = row == "store is a pipe" ? "pipe" : "folder";
    } else if (row == "format out of range") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        // Still a single digit, as storeText() needs, but above the highest format, 3.
        codec = 7;
    } else if (row == "some images damaged") {
        if (!corpusAvailable())
            QSKIP("The shared corpus is not present");
        QVERIFY(QFile::copy(corpusPath("nokia_multilayer002_lhevc_two_grids.heic"),
                            src + "/layers.heic"));
    } else if (row == "under cron") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        cron = true;
    } else if (row == "every file damaged") {
        QVERIFY(copyFixture("truncated.heic", src + "/a.heic"));
        QVERIFY(copyFixture("truncated.heic", src + "/b.heic"));
    } else if (row == "every output folder blocked by a file") {
        // The folder layout is kept: the outputs' folders out/a and out/b are regular files.
        keepfolder = true;
        QVERIFY(copyFixture("one.heic", src + "/a/one.heic"));
        QVERIFY(copyFixture("alpha.heic", src + "/b/alpha.heic"));
        // With the folder layout kept, one.heic would go to out/a/one.jpg. A file named "a" makes
        // that impossible, for root as well; "b" does the same for the other picture.
        QVERIFY(makeFile(out + "/a"));
        QVERIFY(makeFile(out + "/b"));
    } else if (row == "read-only output folder") {
        if (::geteuid() == 0)
            QSKIP("running as root, a read-only folder does not stop writes; the row \"every "
                  "output folder blocked by a file\" covers outputs that cannot be written");
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
    } else if (row == "one damaged among good") {
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        QVERIFY(copyFixture("truncated.heic", src + "/b.heic"));
    } else if (row == "overwrite question counts as skip") {
        overwrite = 2; // ask
        QVERIFY(copyFixture("one.heic", src + "/one.heic"));
        // Text instead of a picture: the comparison at the end shows that not a byte of it was
        // changed.
        existingOutput = "an output from an earlier run";
        QVERIFY(makeFile(out + "/one.jpg", existingOutput));
    } else {
        // Stops a row whose name matches no branch, which would otherwise run on an empty source
        // folder.
        QFAIL("a row without a setup");
    }
    // For these two kinds no settings are written at all, so out, overwrite and codec have no
    // effect on the run. mkfifo does not make the folders above the pipe, hence the mkpath before
    // it.
    if (storeKind == "pipe") {
        QVERIFY(QDir().mkpath(QFileInfo(store.userFile()).absolutePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(store.userFile()).constData(), 0600), 0);
    } else if (storeKind == "folder") {
        QVERIFY(QDir().mkpath(store.userFile()));
    } else {
        store.writeUser(storeText(out, overwrite, keepfolder, codec));
    }

    const Outcome outcome = runUnattended(store, arguments, home, cron, rawArgument);
    if (!undecodableName.isEmpty())
        ::unlink(undecodableName.constData());
    // Done before the first check, because a failed check leaves the function at once and a folder
    // without write permission could not be emptied when the work folder is removed. The path is
    // spelled out because some rows have moved "out" elsewhere.
    QFile::setPermissions(work.filePath("out"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Both outputs go into nearly every failure message, since the exit code alone rarely tells
    // what the program did.
    const QString seen = QStringLiteral("stdout:\n%1\nstderr:\n%2").arg(outcome.out, outcome.err);
    // Comes before the comparison of exit codes, so that a hanging program is named as such
    // instead of as "exit -2".
    QVERIFY2(outcome.exitCode != -2, qPrintable("the program did not end by itself\n" + seen));
    QVERIFY2(outcome.exitCode == expectedExit,
             qPrintable(
                 QStringLiteral("exit %1, expected %2\n").arg(outcome.exitCode).arg(expectedExit) +
                 seen));
    QVERIFY2(outcome.elapsedMs < kUnattendedLimitMs, qPrintable(seen));
    for (const QString& line : stderrHas) {
        // Works on a copy, because replace() changes the string it is called on and the row's list
        // is const here.
        const QString expected = QString(line).replace("SRC", src).replace("OUT", out);
        QVERIFY2(outcome.err.contains(expected), qPrintable(expected + "\n" + seen));
    }
    for (const QString& line : stdoutHas)
        QVERIFY2(outcome.out.contains(line), qPrintable(line + "\n" + seen));
    // The summary is for standard output only; the boxes and log lines for standard error.
    QVERIFY2(!outcome.err.contains("file(s)."), qPrintable(seen));
    // A QImage is null both when the file is missing and when it cannot be decoded, so this covers
    // half-written pictures too.
    for (const QString& name : outputs)
        QVERIFY2(!QImage(out + "/" + name).isNull(), qPrintable(name + "\n" + seen));
    if (!existingOutput.isEmpty()) {
        QFile kept(out + "/one.jpg");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), existingOutput);
    }
    // Code 1 means that nothing was started, so there must be no summary either.
    if (expectedExit == 1)
        QVERIFY2(outcome.out.isEmpty(), qPrintable(seen));
    // Standard error holds our lines only: no platform warnings about the unseen window, none
    // about the runtime folder under cron, no question said twice.
    for (const char* chatter :
         {"This plugin does not support", "XDG_RUNTIME_DIR", "already exists: Output file"})
        QVERIFY2(!outcome.err.contains(QLatin1String(chatter)), qPrintable(seen));
    // Every line is one of ours: a name cannot forge one.
    QVERIFY2(!outcome.out.contains("Processed 9"), qPrintable(seen));
    // isFile() is also false for a path that is gone, so exists() is needed to show that the pipe
    // is still there and was not replaced by a file.
    if (storeKind == "pipe")
        QVERIFY(QFileInfo(store.userFile()).isFile() == false &&
                QFileInfo(store.userFile()).exists());
    if (storeKind == "folder")
        QVERIFY(QFileInfo(store.userFile()).isDir());
    // Set by the two rows with an unusable store: the picture must be in the default folder,
    // Pictures under HOME.
    if (!home.isEmpty())
        QVERIFY2(!QImage(home + "/Pictures/one.jpg").isNull(), qPrintable(seen));
    // The 7 written before the run must have become 0 in the saved store, so the next start does
    // not meet the bad value again.
    if (codec != 0)
        QVERIFY2(store.readUser().contains("\"codec\"=dword:00000000"),
                 qPrintable(store.readUser()));
    // The question is not shown to anyone, but its text must still be in standard error, where it
    // explains the skip.
    if (row == "overwrite question counts as skip")
        QVERIFY2(
            outcome.err.contains("Output file already exists. Would you like to overwrite it?"),
            qPrintable(seen));
}

// The test itself runs without a GUI application, so it needs no display either; QImage can read
// files without one.
QTEST_GUILESS_MAIN(TestAutomationUnattended)
#include "tst_automation_unattended.moc"
