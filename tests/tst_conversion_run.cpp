// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion runs with the real conversion library on the generated fixtures: the statuses an
// entry goes through, ticks, the log and its summary, worker counts, the overwrite question
// shared by the workers, a stop while workers convert, and an entry removed during a stop.
#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
#include "core/conversion/conversion_worker.h"
#include "core/readers/helper_heif_service.h"
#include "support/named_child.h"
#include "support/recording_shell.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/progress_window.h"
#include "ui/run_prompts.h"
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

const WriterInfo jpegWriter{QStringLiteral("jpg"), QStringLiteral("JPEG Image|*.jpg")};

// Holds every conversion at its start until the test opens the gate, so that a test knows
// which files are in a worker's hands when it asks for a stop.
struct Gate {
    // Standard primitives, which a thread checker sees into (Qt's are not built for it here).
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;

    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        entered = 0;
        open = false;
    }
    int enteredCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};
Gate gate;

// The conversion library itself, in this process.
ConvertOutcome libraryConvert(const ConvertCall& call) {
    char detail[512] = {};
    const int code = convertimage_with_options(call.input.constData(), call.output.constData(),
                                               &call.options, detail, int(sizeof detail));
    return {code, QString::fromUtf8(detail)};
}

// Another program writes the planned output just before the library puts its own in place.
ConvertOutcome raceConvert(const ConvertCall& call) {
    QFile other(QFile::decodeName(call.output));
    if (other.open(QIODevice::WriteOnly))
        other.write("another program's");
    other.close();
    return libraryConvert(call);
}

ConvertOutcome gatedConvert(const ConvertCall& call) {
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ++gate.entered;
        gate.changed.wait(lock, [] { return gate.open; });
    }
    return libraryConvert(call);
}

#if defined(Q_OS_LINUX)
std::mutex observedLock;
QList<int> observedNice;

// Notes the nice value of the worker thread that converts, then converts.
ConvertOutcome niceRecordingConvert(const ConvertCall& call) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    {
        std::lock_guard<std::mutex> lock(observedLock);
        observedNice.append(nice);
    }
    return libraryConvert(call);
}
#endif

// The helper processes this test process started and that still run, each with the nice
// values of all its threads (from /proc).
struct RunningHelper {
    pid_t pid = 0;
    QList<int> threadNice;
};

// The fields of a /proc/.../stat file after the program name: [0] is the state, [1] the
// parent, [16] the nice value. Empty when unreadable.
QStringList statFields(const QString& path, QString* name = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.readAll());
    const qsizetype open = text.indexOf(u'('), close = text.lastIndexOf(u')');
    if (open < 0 || close < open)
        return {};
    if (name)
        *name = text.mid(open + 1, close - open - 1);
    return text.mid(close + 2).split(u' ');
}

QList<RunningHelper> runningHelpers() {
    QList<RunningHelper> found;
    const QString self = QString::number(::getpid());
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        QString name;
        const QStringList fields = statFields("/proc/" + process + "/stat", &name);
        // The system keeps 15 characters of the name.
        if (fields.size() < 17 || fields[1] != self || fields[0] == u"Z" ||
            !QStringLiteral("lumaport-heifhost").startsWith(name))
            continue;
        RunningHelper helper{pid_t(process.toInt()), {}};
        const QString tasks = "/proc/" + process + "/task";
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QStringList threadFields = statFields(tasks + u'/' + task + "/stat");
            if (threadFields.size() >= 17)
                helper.threadNice << threadFields[16].toInt();
        }
        found << helper;
    }
    return found;
}

std::mutex recordedLock;
QStringList recordedInputs;
QHash<QString, int> recordedFlags;

// Converts with `heif` (in a helper process, as the program does).
ConvertFunction convertWith(const HeifService& heif) {
    return [&heif](const ConvertCall& call) { return heif.convert(call); };
}

// The same, noting the input and the flags.
ConvertFunction recordingConvert(const HeifService& heif) {
    return [&heif](const ConvertCall& call) {
        {
            std::lock_guard<std::mutex> lock(recordedLock);
            const QString input = QString::fromUtf8(call.input);
            recordedInputs.append(input);
            recordedFlags.insert(QFileInfo(input).fileName(), call.options.flags);
        }
        return heif.convert(call);
    };
}

ConvertOutcome throwingConvert(const ConvertCall&) {
    throw std::runtime_error("the decoder ran out of memory");
}

// Copies a fixture into the source folder under a name of the test's choice.
QString copyFixture(const QString& fixture, const QString& dir, const QString& name) {
    const QString target = dir + u'/' + name;
    QFile::remove(target);
    if (!QFile::copy(fixturePath(fixture), target))
        return {};
    return target;
}

bool decodable(const QString& path) {
    QImage image(path);
    return !image.isNull() && image.width() > 0;
}

// One run with its context, list, settings, progress window and the statuses each entry went
// through.
class Harness {
public:
    Harness()
        : cfg(context.settings().unsignalledValues()), run(context.conversionRun()), form(run) {
        context.setDialogs(&dialogs);
        context.setShell(&shell);
        QVERIFY(src.isValid() && out.isValid());
        cfg.output = out.path();
        cfg.overwrite = heifconvert::ExistingOutput::skip;
        cfg.jpgquality = 90;
        cfg.threads = 1;
        cfg.priority = ThreadPriority::normal;
        run.setList(&model);
        // The window's part: the questions, error boxes and shell calls the workers wait for.
        run.setQuestionHandler([this](const PlanQuestion& question) {
            return askPlanQuestion(dialogs, nullptr, question);
        });
        QObject::connect(&run, &ConversionRun::jobError, &form,
                         [this](const QString& message) { showJobError(dialogs, message); });
        QObject::connect(&run, &ConversionRun::outputFolderRequested, &form,
                         [this](const QString& folder) { shell.openDocument(folder); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int r = from.row(); r <= to.row(); ++r) {
                                 if (from.column() <= ConversionListModel::ColStatus &&
                                     to.column() >= ConversionListModel::ColStatus)
                                     history[model.nodeAt(r)].append(model.at(r).status.kind);
                             }
                         });
    }

    // A failed test must not leave a worker running on the harness.
    ~Harness() {
        gate.release();
        // The workers use the run and the list: ending the test under them would crash later.
        if (!QTest::qWaitFor([this] { return !context.state().operationInProgress; }, 60000))
            qFatal("a conversion run is still going on at the end of the test");
    }

    NodeId add(const QString& fullpath) {
        FileEntry item;
        item.fullpath = fullpath;
        item.name = QFileInfo(fullpath).completeBaseName();
        return model.append(item);
    }

    void start() {
        QVERIFY(run.prepare(out.path(), false, jpegWriter).ok());
        run.startWorkers([this] {
            ++ended;
            if (run.workerEnded()) {
                form.finish();
                over = true;
            }
        });
        form.prepare();
    }

    void waitForEnd() { QTRY_VERIFY_WITH_TIMEOUT(over, 60000); }

    QStringList log() const {
        return child<QPlainTextEdit>(&form, "logView")->toPlainText().split(u'\n');
    }
    QString outPath(const QString& name) const { return out.filePath(name); }
    StatusKind statusOf(NodeId node) {
        return model.item(node) ? model.item(node)->status.kind : StatusKind(-1);
    }

    ScriptedDialogs dialogs;
    RecordingShell shell;
    QTemporaryDir src;
    QTemporaryDir out;
    AppContext context;
    Settings& cfg;
    ConversionListModel model;
    ConversionRun& run;
    ProgressWindow form;
    QHash<NodeId, QList<StatusKind>> history;
    int ended = 0;
    bool over = false;
};

} // namespace

class TestConversionRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testStatusesLogAndSummary_data();
    void testStatusesLogAndSummary();
    void testNoForAllAcrossWorkers();
    void testNewNameInRun();
    void testRenamedOutputIsLogged_data();
    void testRenamedOutputIsLogged();
    void testSameNameFromTwoFoldersInFlight();
    void testOutputTakenWhileConverting_data();
    void testOutputTakenWhileConverting();
    void testStopWhileTwoWorkersConvert();
    void testEntryRemovedAfterStop();
    void testExceptionLeavesEntryProcessing();
    void testPriorityLevels_data();
    void testPriorityLevels();
    void testHelperCrashFailsOneFile();
    void testRandomStopsLoseNothing();
    void testLastFileMayUseEveryCore_data();
    void testLastFileMayUseEveryCore();
    void testHelperWorksAtRunPriority_data();
    void testHelperWorksAtRunPriority();
    void testHelperKilledMidFileLeavesNoTemporaryFile_data();
    void testHelperKilledMidFileLeavesNoTemporaryFile();
};

void TestConversionRun::init() {
    gate.reset();
}

void TestConversionRun::cleanup() {
    gate.release(); // a failed test must not leave a worker waiting
}

void TestConversionRun::testStatusesLogAndSummary_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1 << 1;
    QTest::newRow("two workers") << 2 << 2;
    QTest::newRow("no worker stored: one starts") << 0 << 1;
    QTest::newRow("more workers than files") << 12 << 12;
}

void TestConversionRun::testStatusesLogAndSummary() {
    QFETCH(int, threads);
    QFETCH(int, workers);

    Harness h;
    const RecordingShell& shell = h.shell;
    const ScriptedDialogs& dialogs = h.dialogs;
    h.cfg.threads = threads;
    h.cfg.openfolder = true;
    const QString dir = h.src.path();
    const NodeId one = h.add(copyFixture("one.heic", dir, "one.heic"));
    const NodeId three = h.add(copyFixture("three.heic", dir, "three.heic"));
    const NodeId alpha = h.add(copyFixture("alpha.heic", dir, "alpha.heic"));
    const NodeId avif = h.add(copyFixture("one.avif", dir, "picture.avif"));
    const NodeId text = h.add(copyFixture("not_heif.heic", dir, "text.heic"));
    const NodeId cut = h.add(copyFixture("truncated.heic", dir, "cut.heic"));
    const NodeId existing = h.add(copyFixture("ten_bit.heic", dir, "existing.heic"));
    const NodeId unticked = h.add(copyFixture("mono.heic", dir, "unticked.heic"));
    h.model.setChecked(unticked, false);
    {
        QFile f(h.outPath("existing.jpg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }

    h.start();
    QVERIFY(h.context.state().operationInProgress);
    h.waitForEnd();
    QVERIFY(!h.context.state().operationInProgress);
    QCOMPARE(h.ended, workers);

    const QList<QPair<NodeId, StatusKind>> expected{
        {one, StatusKind::done},        {three, StatusKind::done},  {alpha, StatusKind::done},
        {avif, StatusKind::done},       {text, StatusKind::failed}, {cut, StatusKind::failed},
        {existing, StatusKind::skipped}};
    for (const auto& [node, status] : expected) {
        const QString name = h.model.item(node)->fullpath;
        QCOMPARE(h.history.value(node), (QList<StatusKind>{StatusKind::processing, status}));
        QCOMPARE(statusText(h.statusOf(node)), statusText(status));
        QVERIFY2(!h.model.isChecked(node), qPrintable(name));
    }
    // A failed entry tells why, in the library's words, where the pointer rests on its status.
    const auto statusTip = [&h](NodeId node) {
        return h.model
            .data(h.model.indexOfNode(node, ConversionListModel::ColStatus), Qt::ToolTipRole)
            .toString();
    };
    // The library's words for the result, then its explanation, as lumaport-convert gives them.
    QCOMPARE(statusTip(text), h.model.item(text)->status.message);
    QVERIFY2(statusTip(text).startsWith(
                 QString::fromUtf8(convertimage_result_text(HEIFCONVERT_INPUT_UNREADABLE)) + ": "),
             qPrintable(statusTip(text)));
    QCOMPARE(statusTip(cut), h.model.item(cut)->status.message);
    QVERIFY(!h.model.item(cut)->status.message.isEmpty());
    QCOMPARE(statusTip(one), QString("Done!"));
    QVERIFY(h.model.item(existing)->status.message.isEmpty());
    QVERIFY(h.history.value(unticked).isEmpty());
    QVERIFY(!h.model.isChecked(unticked));
    QCOMPARE(h.statusOf(unticked), StatusKind::ready);

    for (const char* name :
         {"one.jpg", "three-1.jpg", "three-2.jpg", "three-3.jpg", "alpha.jpg", "picture.jpg"})
        QVERIFY2(decodable(h.outPath(name)), name);
    QVERIFY(!QFileInfo::exists(h.outPath("text.jpg")));
    QVERIFY(!QFileInfo::exists(h.outPath("cut.jpg")));
    QVERIFY(!QFileInfo::exists(h.outPath("unticked.jpg")));
    QFile kept(h.outPath("existing.jpg"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    // Nothing but the outputs: no temporary files are left behind.
    QCOMPARE(QDir(h.out.path()).entryList(QDir::Files).size(), 7);

    const QStringList log = h.log();
    QCOMPARE(log.size(), 1 + 3 + 4);
    QVERIFY(log.first().startsWith("Conversion started at: "));
    const QStringList perFile = log.mid(1, 3);
    // A failure's line gives the library's reason, as the entry's status does.
    for (const NodeId failed : {text, cut}) {
        const FileEntry* item = h.model.item(failed);
        QVERIFY(!item->status.message.isEmpty());
        QVERIFY2(perFile.contains("Conversion failed for: " + item->fullpath + " (" +
                                  item->status.message + ")"),
                 qPrintable(perFile.join(u'\n')));
    }
    QVERIFY(perFile.contains("Conversion skipped for: " + h.model.item(existing)->fullpath));
    QVERIFY(log.at(4).startsWith("Conversion finished at: "));
    QCOMPARE(log.at(5), QString("Processed 6 file(s)."));
    QCOMPARE(log.at(6), QString("Skipped existing 1 file(s)."));
    QCOMPARE(log.at(7), QString("Failed to convert 2 file(s)."));
    QCOMPARE(child<QLabel>(&h.form, "progressLabel")->text(), QString("Overall Progress (100%)"));

    // Every worker that ends asks for the output folder, the surplus ones too.
    QCOMPARE(shell.calls.size(), workers);
    for (const ShellCall& c : shell.calls)
        QCOMPARE(c.target, h.out.path());
    QVERIFY(qAbs(h.run.progress().percent - 100.0) < 1e-9);
    QVERIFY(h.run.waitingJobs().isEmpty());
    QVERIFY(dialogs.requests.isEmpty());
}

void TestConversionRun::testNoForAllAcrossWorkers() {
    Harness h;
    ScriptedDialogs& dialogs = h.dialogs;
    h.cfg.threads = 2;
    h.cfg.overwrite = heifconvert::ExistingOutput::ask;
    QList<NodeId> nodes;
    for (const char* name : {"a.heic", "b.heic", "c.heic", "d.heic"}) {
        nodes << h.add(copyFixture("one.heic", h.src.path(), QString::fromLatin1(name)));
        QFile f(h.outPath(QString::fromLatin1(name).replace(".heic", ".jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    dialogs.push({107, true, {}}); // "No", applied to all files
    h.start();
    h.waitForEnd();
    QCOMPARE(dialogs.requests.size(), 1);
    for (NodeId n : nodes)
        QCOMPARE(h.statusOf(n), StatusKind::skipped);
    QCOMPARE(h.log().at(h.log().size() - 2), QString("Skipped existing 4 file(s)."));

    // The next run asks again.
    for (NodeId n : nodes)
        h.model.setChecked(n, true);
    h.over = false;
    dialogs.push({106, false, {}}); // "Yes", this file only
    dialogs.push({107, true, {}});
    h.start();
    h.waitForEnd();
    QCOMPARE(dialogs.requests.size(), 3);
    QVERIFY(!dialogs.requests.at(1).verificationIn);
    QCOMPARE(h.log().at(h.log().size() - 3), QString("Processed 1 file(s)."));
}

void TestConversionRun::testNewNameInRun() {
    Harness h;
    ScriptedDialogs& dialogs = h.dialogs;
    h.cfg.overwrite = heifconvert::ExistingOutput::ask;
    const NodeId a = h.add(copyFixture("one.heic", h.src.path(), "a.heic"));
    const NodeId b = h.add(copyFixture("one.heic", h.src.path(), "b.heic"));
    for (const char* name : {"a.jpg", "b.jpg"}) {
        QFile f(h.outPath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    dialogs.push({102, true, {}}); // "Enter new name", for all files
    dialogs.pushFiles({h.outPath("chosen.jpg")});
    dialogs.pushFiles({}); // cancelled
    h.start();
    h.waitForEnd();

    QCOMPARE(dialogs.requests.size(), 3);
    QCOMPARE(dialogs.requests.at(1).kind, QString("save"));
    QCOMPARE(dialogs.requests.at(2).kind, QString("save"));
    QCOMPARE(h.statusOf(a), StatusKind::done);
    QVERIFY(decodable(h.outPath("chosen.jpg")));
    QCOMPARE(h.statusOf(b), StatusKind::skipped);
    const QStringList log = h.log();
    QCOMPARE(log.at(1), h.model.item(a)->fullpath + " saved as " + h.outPath("chosen.jpg"));
    QCOMPARE(log.at(2), "Conversion skipped for: " + h.model.item(b)->fullpath);
    QCOMPARE(log.at(log.size() - 2), QString("Skipped existing 1 file(s)."));
}

void TestConversionRun::testRenamedOutputIsLogged_data() {
    QTest::addColumn<int>("overwrite");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("savedAs"); // the output named in the log; empty: no such line
    const int rename = int(heifconvert::ExistingOutput::rename);
    const int write = int(heifconvert::ExistingOutput::overwrite);
    QTest::newRow("renamed beside the one there") << rename << true << "a_1.jpg";
    QTest::newRow("rename setting, nothing there") << rename << false << "";
    QTest::newRow("overwritten") << write << true << "";
}

void TestConversionRun::testRenamedOutputIsLogged() {
    QFETCH(int, overwrite);
    QFETCH(bool, existing);
    QFETCH(QString, savedAs);
    Harness h;
    h.cfg.overwrite = heifconvert::ExistingOutput(overwrite);
    const NodeId a = h.add(copyFixture("one.heic", h.src.path(), "a.heic"));
    if (existing) {
        QFile f(h.outPath("a.jpg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    h.start();
    h.waitForEnd();
    QCOMPARE(h.statusOf(a), StatusKind::done);
    const QStringList lines = h.log().filter(" saved as ");
    if (savedAs.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    } else {
        QCOMPARE(lines, QStringList{h.model.item(a)->fullpath + " saved as " + h.outPath(savedAs)});
        QVERIFY(decodable(h.outPath(savedAs)));
    }
}

void TestConversionRun::testSameNameFromTwoFoldersInFlight() {
    Harness h;
    h.cfg.threads = 2;
    h.cfg.overwrite = heifconvert::ExistingOutput::skip;
    h.run.setConvertFunction(&gatedConvert);
    QVERIFY(QDir(h.src.path()).mkpath("phone1") && QDir(h.src.path()).mkpath("phone2"));
    const NodeId first = h.add(copyFixture("one.heic", h.src.path() + "/phone1", "IMG.heic"));
    const NodeId second = h.add(copyFixture("alpha.heic", h.src.path() + "/phone2", "IMG.heic"));
    h.start();
    // Whichever is planned first is being written when the other is planned: the other must
    // not replace it.
    QTRY_VERIFY_WITH_TIMEOUT(h.statusOf(first) == StatusKind::skipped ||
                                 h.statusOf(second) == StatusKind::skipped,
                             30000);
    QCOMPARE(gate.enteredCount(), 1);
    QVERIFY(!QFileInfo::exists(h.outPath("IMG.jpg")));
    gate.release();
    h.waitForEnd();
    const QList<StatusKind> statuses{h.statusOf(first), h.statusOf(second)};
    QVERIFY(statuses.contains(StatusKind::done) && statuses.contains(StatusKind::skipped));
    QVERIFY(decodable(h.outPath("IMG.jpg")));
    QCOMPARE(QDir(h.out.path()).entryList(QDir::Files), QStringList{"IMG.jpg"});
    QCOMPARE(h.log().at(h.log().size() - 2), QString("Skipped existing 1 file(s)."));
}

// The output's name is taken after it was planned free (another run into the same folder): the
// skip setting leaves the other file and counts the entry skipped; the rename setting keeps it
// and writes the next free name, which the run then knows as the entry's output.
void TestConversionRun::testOutputTakenWhileConverting_data() {
    QTest::addColumn<int>("overwrite");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("skip") << int(heifconvert::ExistingOutput::skip) << int(StatusKind::skipped)
                          << QStringList{"x.jpg"};
    QTest::newRow("rename") << int(heifconvert::ExistingOutput::rename) << int(StatusKind::done)
                            << QStringList{"x.jpg", "x_1.jpg"};
}

void TestConversionRun::testOutputTakenWhileConverting() {
    QFETCH(int, overwrite);
    QFETCH(int, status);
    QFETCH(QStringList, files);
    Harness h;
    h.cfg.overwrite = heifconvert::ExistingOutput(overwrite);
    h.run.setConvertFunction(&raceConvert);
    const NodeId node = h.add(copyFixture("one.heic", h.src.path(), "x.heic"));
    h.start();
    h.waitForEnd();
    QCOMPARE(int(h.statusOf(node)), status);
    QCOMPARE(QDir(h.out.path()).entryList(QDir::Files, QDir::Name), files);
    QFile other(h.outPath("x.jpg"));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("another program's"));
    if (files.size() > 1)
        QVERIFY(decodable(h.outPath("x_1.jpg")));
}

void TestConversionRun::testStopWhileTwoWorkersConvert() {
    Harness h;
    h.cfg.threads = 2;
    h.run.setConvertFunction(&gatedConvert);
    QList<NodeId> nodes;
    for (int i = 0; i < 5; ++i)
        nodes << h.add(copyFixture("three.heic", h.src.path(), QString("f%1.heic").arg(i)));
    h.start();
    QTRY_COMPARE_WITH_TIMEOUT(gate.enteredCount(), 2, 30000);
    QCOMPARE(h.statusOf(nodes[0]), StatusKind::processing);
    QCOMPARE(h.statusOf(nodes[1]), StatusKind::processing);

    h.form.onCancelClicked();
    QVERIFY(h.context.state().conversionCancelRequested);
    gate.release();
    h.waitForEnd();

    // The two files in hand finish, complete, and are marked canceled.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(statusText(h.statusOf(nodes[i])), QString("Canceled"));
        QVERIFY(!h.model.isChecked(nodes[i]));
        for (int k = 1; k <= 3; ++k)
            QVERIFY(decodable(h.outPath(QString("f%1-%2.jpg").arg(i).arg(k))));
    }
    // The queued ones are untouched and stay queued.
    for (int i = 2; i < 5; ++i) {
        QCOMPARE(h.statusOf(nodes[i]), StatusKind::ready);
        QVERIFY(h.model.isChecked(nodes[i]));
        QVERIFY(h.history.value(nodes[i]).isEmpty());
    }
    QCOMPARE(h.run.waitingJobs().size(), 3);
    QCOMPARE(QDir(h.out.path()).entryList(QDir::Files).size(), 6);
    QCOMPARE(gate.enteredCount(), 2);

    const QStringList log = h.log();
    QCOMPARE(log.size(), 1 + 2 + 4);
    QVERIFY(log.mid(1, 2).contains("Conversion canceled for: " + h.model.item(nodes[0])->fullpath));
    QVERIFY(log.mid(1, 2).contains("Conversion canceled for: " + h.model.item(nodes[1])->fullpath));
    QCOMPARE(log.at(4), QString("Processed 2 file(s)."));
    QCOMPARE(log.at(6), QString("Failed to convert 0 file(s)."));
}

void TestConversionRun::testEntryRemovedAfterStop() {
    Harness h;
    h.cfg.threads = 2;
    h.run.setConvertFunction(&gatedConvert);
    QList<NodeId> nodes;
    for (int i = 0; i < 3; ++i)
        nodes << h.add(copyFixture("one.heic", h.src.path(), QString("f%1.heic").arg(i)));
    h.start();
    QTRY_COMPARE_WITH_TIMEOUT(gate.enteredCount(), 2, 30000);
    const QString removedPath = h.model.item(nodes[0])->fullpath;

    h.context.state().conversionCancelRequested = true;
    h.model.removePositions({h.model.positionOf(nodes[0])});
    QCOMPARE(h.model.count(), 2);
    gate.release();
    h.waitForEnd();

    QCOMPARE(h.model.positionOf(nodes[0]), -1);
    QCOMPARE(h.history.value(nodes[0]), QList<StatusKind>{StatusKind::processing});
    QCOMPARE(h.statusOf(nodes[1]), StatusKind::canceled);
    QCOMPARE(h.statusOf(nodes[2]), StatusKind::ready);
    const QStringList log = h.log();
    QVERIFY(!child<QPlainTextEdit>(&h.form, "logView")->toPlainText().contains(removedPath));
    QCOMPARE(log.size(), 1 + 1 + 4);
    QCOMPARE(log.at(3), QString("Processed 2 file(s)."));
}

void TestConversionRun::testExceptionLeavesEntryProcessing() {
    Harness h;
    ScriptedDialogs& dialogs = h.dialogs;
    h.run.setConvertFunction(&throwingConvert);
    const NodeId a = h.add(copyFixture("one.heic", h.src.path(), "a.heic"));
    const NodeId b = h.add(copyFixture("one.heic", h.src.path(), "b.heic"));
    h.start();
    h.waitForEnd();

    // Shown once per job; the worker goes on with the next one.
    QCOMPARE(dialogs.requests.size(), 2);
    QCOMPARE(dialogs.requests.at(0).text, QString("the decoder ran out of memory"));
    QCOMPARE(dialogs.requests.at(0).icon, MsgIcon::Error);
    for (NodeId n : {a, b}) {
        QCOMPARE(h.statusOf(n), StatusKind::processing);
        QVERIFY(h.model.isChecked(n));
    }
    QCOMPARE(h.log().at(2), QString("Processed 0 file(s)."));
    QCOMPARE(h.log().at(4), QString("Failed to convert 0 file(s)."));
}

void TestConversionRun::testPriorityLevels_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("nice");
    // Only the levels at or below normal: raising a thread needs a privilege the test may
    // not have (the worker then stays at normal, which the program accepts).
    QTest::newRow("idle") << 0 << 19;
    QTest::newRow("lowest") << 1 << 10;
    QTest::newRow("below normal") << 2 << 5;
    QTest::newRow("normal") << 3 << 0;
}

void TestConversionRun::testPriorityLevels() {
    QFETCH(int, level);
    QFETCH(int, nice);
    QCOMPARE(niceForPriority(level), nice);
    QCOMPARE(niceForPriority(level - 10), niceForPriority(0));
    QCOMPARE(niceForPriority(level + 10), niceForPriority(6));
#if defined(Q_OS_LINUX)
    errno = 0;
    const int uiNice = getpriority(PRIO_PROCESS, id_t(gettid())); // the test may run niced

    Harness h;
    h.cfg.threads = 2;
    h.cfg.priority = ThreadPriority(level);
    h.run.setConvertFunction(&niceRecordingConvert);
    observedNice.clear();
    h.add(copyFixture("one.heic", h.src.path(), "a.heic"));
    h.add(copyFixture("one.heic", h.src.path(), "b.heic"));
    h.start();
    h.waitForEnd();
    std::lock_guard<std::mutex> lock(observedLock);
    QCOMPARE(observedNice, (QList<int>{nice, nice}));
    // The UI thread keeps its own level.
    errno = 0;
    QCOMPARE(getpriority(PRIO_PROCESS, id_t(gettid())), uiNice);
#endif
}

// Files that make the conversion's helper process abort while parsing or crash while decoding
// end as "Failed!" with a log line; the files around them convert and the run ends normally.
void TestConversionRun::testHelperCrashFailsOneFile() {
    const HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
    Harness h;
    h.run.setConvertFunction(convertWith(helpers));
    h.cfg.threads = 2;
    const QString dir = h.src.path();
    const NodeId first = h.add(copyFixture("one.heic", dir, "first.heic"));
    const NodeId aborts =
        h.add(markedFixtureCopy("one.heic", dir, "LUMAPORT-TEST-ABORT", "aborts.heic"));
    const NodeId crashes =
        h.add(markedFixtureCopy("one.heic", dir, "LUMAPORT-TEST-CRASH-ON-DECODE", "crashes.heic"));
    const NodeId last = h.add(copyFixture("three.heic", dir, "last.heic"));
    h.start();
    h.waitForEnd();
    QCOMPARE(statusText(h.statusOf(first)), statusText(StatusKind::done));
    QCOMPARE(statusText(h.statusOf(aborts)), statusText(StatusKind::failed));
    QCOMPARE(statusText(h.statusOf(crashes)), statusText(StatusKind::failed));
    const QString died = QString::fromUtf8(convertimage_result_text(HEIFCONVERT_HELPER_CRASHED));
    QCOMPARE(h.model.item(aborts)->status.message, died);
    QCOMPARE(h.model.item(crashes)->status.message, died);
    QCOMPARE(statusText(h.statusOf(last)), statusText(StatusKind::done));
    QVERIFY(decodable(h.outPath("first.jpg")));
    QVERIFY(decodable(h.outPath("last-3.jpg")));
    QVERIFY(!QFileInfo::exists(h.outPath("aborts.jpg")));
    QVERIFY(!QFileInfo::exists(h.outPath("crashes.jpg")));
    QCOMPARE(QDir(h.out.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    const QStringList log = h.log();
    QVERIFY(log.contains("Conversion failed for: " + dir + "/aborts.heic (" + died + ")"));
    QVERIFY(log.contains("Conversion failed for: " + dir + "/crashes.heic (" + died + ")"));
}

// Two workers convert 2,000 small files and are stopped at random moments, run after run, until
// every file is converted: each output is whole, each entry says what happened to its file, no
// temporary file stays behind, and no file is converted twice.
void TestConversionRun::testRandomStopsLoseNothing() {
    const HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost")));
    Harness h;
    h.run.setConvertFunction(recordingConvert(helpers));
    h.cfg.threads = 2;
    constexpr int kFiles = 2000;
    const QString name = QStringLiteral("f%1");
    QList<NodeId> nodes;
    for (int i = 0; i < kFiles; ++i) {
        const QString base = name.arg(i, 4, 10, QLatin1Char('0'));
        nodes << h.add(copyFixture("one.heic", h.src.path(), base + ".heic"));
    }
    QRandomGenerator random(20261216);
    QSet<QString> converted;
    int stops = 0, rounds = 0;
    for (int round = 1;; ++round) {
        QVERIFY(round < 60);
        QSet<QString> waiting;
        for (NodeId node : nodes)
            if (h.model.isChecked(node))
                waiting.insert(h.model.item(node)->fullpath);
        if (waiting.isEmpty())
            break;
        rounds = round;
        recordedInputs.clear();
        h.over = false;
        h.start();
        if (round <= 6) { // then one run to the end
            QTest::qWait(int(random.bounded(20, 600)));
            if (!h.over) {
                h.form.onCancelClicked();
                ++stops;
            }
        }
        h.waitForEnd();

        // This run took only files that were waiting, each once.
        const QSet<QString> thisRun(recordedInputs.begin(), recordedInputs.end());
        QCOMPARE(thisRun.size(), recordedInputs.size());
        for (const QString& input : thisRun) {
            QVERIFY2(waiting.contains(input), qPrintable(input));
            QVERIFY2(!converted.contains(input), qPrintable(input));
        }
        converted.unite(thisRun);

        // Each entry says what happened to its file; nothing else is in the output folder.
        for (int i = 0; i < kFiles; ++i) {
            const FileEntry* item = h.model.item(nodes[i]);
            const QString output = h.outPath(name.arg(i, 4, 10, QLatin1Char('0')) + ".jpg");
            if (converted.contains(item->fullpath)) {
                QVERIFY2(item->status.kind == StatusKind::done ||
                             item->status.kind == StatusKind::canceled,
                         qPrintable(statusText(item->status.kind)));
                QVERIFY(!h.model.isChecked(nodes[i]));
                QVERIFY2(QFileInfo(output).size() > 0, qPrintable(output));
            } else {
                QCOMPARE(item->status.kind, StatusKind::ready);
                QVERIFY(h.model.isChecked(nodes[i]));
                QVERIFY2(!QFileInfo::exists(output), qPrintable(output));
            }
        }
        QCOMPARE(QDir(h.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                 converted.size());
    }
    QCOMPARE(converted.size(), kFiles);
    qInfo("%d runs, %d of them stopped", rounds, stops);
    QVERIFY2(stops >= 3, qPrintable(QString::number(stops)));
    for (int i = 0; i < kFiles; ++i) {
        const QString output = h.outPath(name.arg(i, 4, 10, QLatin1Char('0')) + ".jpg");
        QVERIFY2(decodable(output), qPrintable(output));
    }
}

// The last file of a run has the cores of the workers that are ending: it is converted with
// HEIFCONVERT_SPARE_CORES (through the helper), every other file, and a run of one worker,
// without. With "Keep HDR (gain map)" off, every file is converted with HEIFCONVERT_NO_GAIN_MAP;
// the skip setting gives every file HEIFCONVERT_KEEP_EXISTING.
void TestConversionRun::testLastFileMayUseEveryCore_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("gainMap");
    QTest::newRow("one worker") << 1 << true;
    QTest::newRow("two workers") << 2 << true;
    QTest::newRow("two workers, no gain map") << 2 << false;
}

void TestConversionRun::testLastFileMayUseEveryCore() {
    QFETCH(int, threads);
    QFETCH(bool, gainMap);
    const HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost")));
    Harness h;
    h.run.setConvertFunction(recordingConvert(helpers));
    h.cfg.threads = threads;
    h.cfg.jpggainmap = gainMap;
    QList<NodeId> nodes;
    for (const char* name : {"a.heic", "b.heic", "c.heic", "d.heic", "e.heic"})
        nodes << h.add(copyFixture("one.heic", h.src.path(), QString::fromLatin1(name)));
    recordedFlags.clear();
    h.start();
    h.waitForEnd();
    for (NodeId node : nodes)
        QCOMPARE(h.statusOf(node), StatusKind::done);
    // The harness's skip setting: no output is ever replaced, not even one written meanwhile.
    const int all = (gainMap ? 0 : int(HEIFCONVERT_NO_GAIN_MAP)) | int(HEIFCONVERT_KEEP_EXISTING);
    const int spare = all | (threads > 1 ? int(HEIFCONVERT_SPARE_CORES) : 0);
    std::lock_guard<std::mutex> lock(recordedLock);
    QCOMPARE(recordedFlags, (QHash<QString, int>{{"a.heic", all},
                                                 {"b.heic", all},
                                                 {"c.heic", all},
                                                 {"d.heic", all},
                                                 {"e.heic", spare}}));
}

// The helper that converts a worker's files runs at the priority the run asks for, and at
// normal again for the next run or for reading a file as a folder scan does.
void TestConversionRun::testHelperWorksAtRunPriority_data() {
    // a run's priority level; -1: a file read; -2: a helper started ahead, as the program does
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("nice");
    QTest::newRow("idle run") << QList<int>{0} << 19;
    QTest::newRow("below normal run") << QList<int>{2} << 5;
    QTest::newRow("normal run") << QList<int>{3} << 0;
    QTest::newRow("idle run, then a normal run") << QList<int>{0, 3} << 0;
    QTest::newRow("idle run, then a file read") << QList<int>{0, -1} << 0;
    QTest::newRow("normal run, then an idle run") << QList<int>{3, 0} << 19;
    QTest::newRow("helper started ahead, idle run") << QList<int>{-2, 0} << 19;
}

void TestConversionRun::testHelperWorksAtRunPriority() {
#if defined(Q_OS_LINUX)
    QFETCH(QList<int>, steps);
    QFETCH(int, nice);
    errno = 0;
    const int uiNice = getpriority(PRIO_PROCESS, id_t(gettid()));
    // Without privilege nothing goes below the level the test started at.
    const int expected = ::geteuid() == 0 ? nice : qMax(nice, uiNice);
    HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost")));
    for (int level : steps) {
        if (level == -2) {
            helpers.prestart(1);
            continue;
        }
        if (level == -1) {
            QCOMPARE(helpers.inspect(fixturePath(QStringLiteral("one.heic"))).images.size(), 1);
            continue;
        }
        Harness h; // one worker, so one helper
        h.run.setConvertFunction(convertWith(helpers));
        h.cfg.priority = ThreadPriority(level);
        const NodeId node = h.add(copyFixture("one.heic", h.src.path(), "a.heic"));
        h.start();
        h.waitForEnd();
        QCOMPARE(statusText(h.statusOf(node)), statusText(StatusKind::done));
    }
    const QList<RunningHelper> running = runningHelpers();
    QCOMPARE(running.size(), 1);
    QVERIFY(!running[0].threadNice.isEmpty());
    for (int threadNice : running[0].threadNice)
        QCOMPARE(threadNice, expected);
#else
    QSKIP("nice values are Linux's");
#endif
}

// A helper killed in the middle of a file (crashed, or killed while the run stops) leaves no
// temporary file of that file's outputs in the output folder: only the earlier outputs.
void TestConversionRun::testHelperKilledMidFileLeavesNoTemporaryFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lastOutput"); // the output being written when the helper dies
    QTest::addColumn<int>("staged");         // the output files staged by then
    QTest::addColumn<bool>("stopFirst");
    const QString large = QStringLiteral("samsung_s24ultra_200mp_grid768_irot270.heic");
    QTest::newRow("one large image") << large << "big.jpg" << 1 << false;
    QTest::newRow("second of two images") << "apple_visionpro_spatial_stereo_pair.heic"
                                          << "big-2.jpg" << 2 << false;
    QTest::newRow("while the run stops") << large << "big.jpg" << 1 << true;
}

void TestConversionRun::testHelperKilledMidFileLeavesNoTemporaryFile() {
#if defined(Q_OS_LINUX)
    QFETCH(QString, file);
    QFETCH(QString, lastOutput);
    QFETCH(int, staged);
    QFETCH(bool, stopFirst);
    const QString source = corpusPath(file);
    if (source.isEmpty())
        QSKIP("the corpus (../shared/corpus) is absent");
    const HelperHeifService service(binPath(QStringLiteral("lumaport-heifhost")));
    Harness h; // one worker: the files go in order, through one helper
    h.run.setConvertFunction(convertWith(service));
    const QString dir = h.src.path();
    const NodeId first = h.add(copyFixture("one.heic", dir, "first.heic"));
    QVERIFY(QFile::copy(source, dir + "/big.heic"));
    const NodeId big = h.add(dir + "/big.heic");
    h.start();

    // The helper stages an output before it decodes that image: kill it once the last one is
    // staged, long before it could be finished.
    const QDir out(h.out.path());
    const QStringList hidden{QStringLiteral(".big*.tmp")};
    QElapsedTimer waited;
    waited.start();
    while (!out.entryList(QStringList{"." + lastOutput + ".*.tmp"}, QDir::Files | QDir::Hidden)
                .size() &&
           waited.elapsed() < 60000) {
        QCoreApplication::processEvents();
        ::usleep(1000);
    }
    const QList<RunningHelper> helpers = runningHelpers();
    QCOMPARE(helpers.size(), 1);
    if (stopFirst)
        h.form.onCancelClicked();
    QCOMPARE(out.entryList(hidden, QDir::Files | QDir::Hidden).size(), staged);
    QCOMPARE(::kill(helpers[0].pid, SIGKILL), 0);
    h.waitForEnd();

    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("first.jpg")});
    QCOMPARE(statusText(h.statusOf(first)), statusText(StatusKind::done));
    QCOMPARE(statusText(h.statusOf(big)),
             statusText(stopFirst ? StatusKind::canceled : StatusKind::failed));
#else
    QSKIP("kills a helper process the Linux way");
#endif
}

QTEST_MAIN(TestConversionRun)
#include "tst_conversion_run.moc"
