// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window: bar rounding, label texts, the log's start and summary lines, the
// buttons, and the taskbar progress with and without a session bus.
#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
#include "platform/desktop_notifier.h"
#include "platform/taskbar_progress.h"
#include "support/fake_notifications.h"
#include "support/named_child.h"
#include "ui/progress_window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// An empty log still gives one entry, because splitting an empty text yields a list with one empty
// string. A size of 1 therefore does not prove that a line was written, which is why the tests
// also look at how the first line begins.
QStringList logLines(ProgressWindow& form) {
    return form.findChild<QPlainTextEdit*>("logView")->toPlainText().split('\n');
}

// Has a run's workers report as they would: each its share of the progress, the files it
// skipped and the conversions that failed.
void setWorkers(ConversionRun& run, const QList<double>& progress, const QList<int>& skipped,
                const QList<int>& failed) {
    // The progress list decides how many workers there are, so it has to be full length even when
    // the other two lists are empty.
    run.resetCounters(int(progress.size()));
    for (int i = 0; i < progress.size(); ++i) {
        run.setProgress(i, progress[i]);
        // value(i) gives 0 past the end of a list, so a caller may pass {} when nothing was
        // skipped or failed. A count of 2 becomes two separate reports from the same worker.
        for (int k = 0; k < skipped.value(i); ++k)
            run.publishStatus(i, JobStatus{0, {StatusKind::skipped, {}}, {}});
        for (int k = 0; k < failed.value(i); ++k)
            run.publishStatus(i, JobStatus{0, {StatusKind::failed, {}}, {}});
    }
}

} // namespace

// Stands in for the desktop's launcher. It is connected by the text of its slot's signature, so
// the slot has to stay a slot taking a QString and a QVariantMap; a mismatch shows up when the
// program runs, as a failed connect, not when it is built.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    // Filled together with uris, one entry per signal, so the same position in both lists belongs
    // to the same signal.
    QList<QVariantMap> updates;
    QStringList uris;
public slots:
    void update(const QString& uri, const QVariantMap& properties) {
        uris.append(uri);
        updates.append(properties);
    }
};

class TestProgress : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, a failed one too, so the German locale of
    // testLabelUsesUserLocale cannot turn the decimal points of later texts into commas.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void testRounding_data();
    void testRounding();
    void testLabelText_data();
    void testLabelText();
    void testLabelUsesUserLocale();
    void testPrepareTickFinish();
    void testHalfwayWithThreeWorkers();
    void testCancelAndOk();
    void testEscapeAndCloseDoNothing();
    void testMinimize();
    void testTaskbarWithoutBus();
    void testTaskbarOnLauncherBus();
    void testFilesCountBesideThePercentage();
    void testKeysCloseTheFinishedWindow_data();
    void testKeysCloseTheFinishedWindow();
    void testNotifiesWhenTheProgramIsNotInFront();
};

// Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again, where rounding
// halves up would give 1, 2 and 3. The halves are exact in binary, so these rows test real ties
// and not values a little beside them.
void TestProgress::testRounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("49.5") << 49.5 << 50;
    QTest::newRow("50.5") << 50.5 << 50;
    QTest::newRow("a third") << 100.0 / 3 << 33;
    QTest::newRow("two thirds") << 200.0 / 3 << 67;
    QTest::newRow("99.5") << 99.5 << 100;
    QTest::newRow("100") << 100.0 << 100;
    QTest::newRow("0") << 0.0 << 0;
}

void TestProgress::testRounding() {
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(roundHalfEven(value), expected);
}

// Two decimals are kept even for whole numbers, and the percent sign is not part of the text.
// Rounding may carry: 99.996 reads 100.00 although the value has not reached 100.
void TestProgress::testLabelText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a third") << 33.3333 << "33.33";
    QTest::newRow("whole") << 5.0 << "5.00";
    QTest::newRow("four digits round up") << 99.996 << "100.00";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("two thirds") << 200.0 / 3 << "66.67";
    QTest::newRow("small") << 0.123456 << "0.12";
    QTest::newRow("hundred") << 100.0 << "100.00";
    QTest::newRow("four digits before two decimals") << 8.33333 << "8.33";
}

void TestProgress::testLabelText() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(progressText(value), expected);
}

// The decimal sign comes from the default locale at the moment of the call, so changing the
// default is enough and no window is needed.
void TestProgress::testLabelUsesUserLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(progressText(33.3333), QString("33,33"));
    QCOMPARE(progressText(99.996), QString("100,00"));
}

// Takes one window through a whole run and into the next: prepare, ticks, finish, prepare. The
// ticks are direct calls to updateProgress, so the figures do not depend on when the timer fires.
void TestProgress::testPrepareTickFinish() {
    AppContext context;
    ConversionRun& run = context.conversionRun();
    QWidget mainwindow;
    mainwindow.setGeometry(100, 100, 800, 600);
    ProgressWindow form(run, &mainwindow);
    // Written before prepare, so that the single line counted below shows that prepare empties the
    // log before it writes the start line.
    form.addLogLine("left from the last run");
    setWorkers(run, {0, 0}, {0, 0}, {0, 0});

    form.prepare();
    auto* label = form.findChild<QLabel*>("progressLabel");
    auto* bar = form.findChild<QProgressBar*>("progressBar");
    auto* cancel = form.findChild<QPushButton*>("cancelButton");
    QVERIFY(label && bar && cancel);
    QCOMPARE(label->text(), QString("Overall Progress 0%"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(cancel->text(), QString("Cancel"));
    QVERIFY(child<QTimer>(&form, "tickTimer")->isActive());
    QCOMPARE(child<QTimer>(&form, "tickTimer")->interval(), 100);
    QStringList lines = logLines(form);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith("Conversion started at: "));
    QVERIFY(lines[0].size() > QString("Conversion started at: ").size());

    // The first tick replaces the fixed opening text with the bracketed form and its two decimals,
    // even though the progress is still zero.
    form.updateProgress();
    QCOMPARE(label->text(), QString("Overall Progress (0.00%)"));

    // A worker's progress is its share of the whole run, so the overall figure is the sum and not
    // the average: 33.33 + 33.33 gives 66.67 on the label and, rounded, 67 on the bar.
    setWorkers(run, {100.0 / 3, 100.0 / 3}, {1, 0}, {0, 2});
    run.publishStatus(
        0, JobStatus{0, {StatusKind::done, {}}, {}}); // with the two failed, three processed
    form.updateProgress();
    QCOMPARE(label->text(), QString("Overall Progress (66.67%)"));
    QCOMPARE(bar->value(), 67);

    // The window listens to the run's signal, so the line lands in the log between the start line
    // and the summary.
    emit run.logLine("Conversion failed for: /p/a.heic");
    form.finish();
    QVERIFY(!child<QTimer>(&form, "tickTimer")->isActive());
    QCOMPARE(cancel->text(), QString("Ok"));
    // The workers still stand at 66.67 here; finish sets label and bar to the end by itself, with
    // the fixed text "100%" and no decimals.
    QCOMPARE(label->text(), QString("Overall Progress (100%)"));
    QCOMPARE(bar->value(), 100);
    QCOMPARE(form.skippedTotal(), 1);
    QCOMPARE(form.failedTotal(), 2);
    lines = logLines(form);
    // One start line, one message from the run and four summary lines.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[1], QString("Conversion failed for: /p/a.heic"));
    QVERIFY(lines[2].startsWith("Conversion finished at: "));
    // The skipped file is left out of this count and has its own line, while the failed ones
    // appear here and again in the last line: 1 done + 2 failed = 3.
    QCOMPARE(lines[3], QString("Processed 3 file(s)."));
    QCOMPARE(lines[4], QString("Skipped existing 1 file(s)."));
    QCOMPARE(lines[5], QString("Failed to convert 2 file(s)."));

    // The next run starts from a clean window.
    form.prepare();
    QCOMPARE(logLines(form).size(), 1);
    QCOMPARE(cancel->text(), QString("Cancel"));
    QCOMPARE(label->text(), QString("Overall Progress 0%"));
    QCOMPARE(bar->value(), 0);
    // Centred on the main window.
    const QRect m = mainwindow.frameGeometry();
    // Half of the space left over on each axis, in whole pixels. In a main window 600 high, a form
    // 300 high would start (600 - 300) / 2 = 150 below the top.
    QCOMPARE(form.pos(), QPoint(m.left() + (m.width() - form.width()) / 2,
                                m.top() + (m.height() - form.height()) / 2));
    // The second prepare started the timer again and no finish follows, so the test stops it
    // itself.
    child<QTimer>(&form, "tickTimer")->stop();
}

void TestProgress::testHalfwayWithThreeWorkers() {
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run);
    // Three workers with two of twelve equal parts each make 6 x 8.33 = 50. The sum of such
    // doubles may miss 50 by a tiny amount, which the rounding of the bar and the two decimals of
    // the label both absorb.
    const double share = 100.0 / 12;
    setWorkers(run, {2 * share, 2 * share, 2 * share}, {}, {});
    form.prepare();
    form.updateProgress();
    QCOMPARE(child<QProgressBar>(&form, "progressBar")->value(), 50);
    QCOMPARE(child<QLabel>(&form, "progressLabel")->text(), QString("Overall Progress (50.00%)"));
    child<QTimer>(&form, "tickTimer")->stop();
}

void TestProgress::testCancelAndOk() {
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run);
    setWorkers(run, {0}, {}, {});
    form.prepare();
    // Has to be queued before exec, which does not return until the window is dismissed; the click
    // then happens inside exec's own event loop.
    QTimer::singleShot(0, &form, [&] {
        QVERIFY(form.isVisible());
        QTest::mouseClick(child<QPushButton>(&form, "cancelButton"), Qt::LeftButton);
    });
    form.exec();
    // The click asks the run to stop and hides the window, but it does not end the run: that is
    // left to finish, called further down.
    QVERIFY(context.state().conversionCancelRequested);
    QVERIFY(!form.isVisible());
    // Hidden after a stop, the timer goes on until the run ends.
    QVERIFY(child<QTimer>(&form, "tickTimer")->isActive());
    form.finish();
    QCOMPARE(child<QPushButton>(&form, "cancelButton")->text(), QString("Ok"));
}

// While a run goes on the window can be left through its buttons but not by Escape or by closing
// it. QWidget::close sends the same close event as a title bar's close button, so the call below
// covers that way too.
void TestProgress::testEscapeAndCloseDoNothing() {
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run);
    setWorkers(run, {0}, {}, {});
    form.prepare();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    form.close();
    QVERIFY(form.isVisible());
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(form.windowTitle(), QString("Progress..."));
    child<QTimer>(&form, "tickTimer")->stop();
}

// The form is shown without prepare, so the button is tested outside a run and there is no timer
// to stop. One click has to minimize both windows.
void TestProgress::testMinimize() {
    AppContext context;
    ConversionRun& run = context.conversionRun();
    QWidget mainwindow;
    mainwindow.show();
    ProgressWindow form(run, &mainwindow);
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "minimizeButton"), Qt::LeftButton);
    QVERIFY(mainwindow.isMinimized());
    QVERIFY(form.isMinimized());
    QCOMPARE(child<QPushButton>(&form, "minimizeButton")->text(), QString("Minimize"));
}

void TestProgress::testTaskbarWithoutBus() {
    // No window: the object never reaches the system and does nothing.
    TaskbarProgress none({});
    // Without a window the object ignores setPosition: it keeps the 10 that a new object reports,
    // and the 55 is dropped.
    QVERIFY(!none.available());
    none.setPosition(55);
    QCOMPARE(none.position(), 10);

    // A bus that is not connected stands for a system without launcher progress.
    QDBusConnection dead =
        QDBusConnection::connectToBus(QString("unix:path=/nonexistent"), QString("lumaport-dead"));
    // Set before the object below is made, and set back to nullptr at the end, because the pointer
    // refers to a local variable of this test.
    TaskbarProgress::setBusForTesting(&dead);
    QWidget w;
    // The window is passed as a function because asking a widget for winId() makes it create its
    // native window; this way that can wait until the id is wanted.
    TaskbarProgress bar([&w] { return quintptr(w.winId()); });
    QVERIFY(!bar.available());
    bar.setPosition(55);
    QCOMPARE(bar.position(), 10);
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run, &w);
    // A taskbar that is not available must not hold up the window: its own bar still reaches 40.
    form.setTaskbar(&bar);
    setWorkers(run, {40}, {}, {});
    form.prepare();
    form.updateProgress();
    QCOMPARE(child<QProgressBar>(&form, "progressBar")->value(), 40);
    child<QTimer>(&form, "tickTimer")->stop();
    TaskbarProgress::setBusForTesting(nullptr);
    QDBusConnection::disconnectFromBus(QString("lumaport-dead"));
}

void TestProgress::testTaskbarOnLauncherBus() {
    QProcess daemon;
    // --nofork keeps the daemon as the direct child of this QProcess, so that kill() below ends
    // it, and --print-address writes the address of the new bus to standard output, where the test
    // reads it.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed; the launcher signal cannot be observed");
    QVERIFY(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    {
        // Two connections, so that the signal really travels over the bus from one to the other.
        // They live in this block so that both objects are gone before their names are
        // disconnected below.
        QDBusConnection sender = QDBusConnection::connectToBus(address, "lumaport-send");
        QDBusConnection receiver = QDBusConnection::connectToBus(address, "lumaport-receive");
        QVERIFY(sender.isConnected() && receiver.isConnected());
        LauncherListener listener;
        // The empty service name accepts any sender; the object path, the interface and the signal
        // name do the filtering.
        QVERIFY(receiver.connect(QString(), "/com/canonical/unity/launcherentry/lumaport",
                                 "com.canonical.Unity.LauncherEntry", "Update", &listener,
                                 SLOT(update(QString, QVariantMap))));
        TaskbarProgress::setBusForTesting(&sender);
        {
            // The inner block ends the life of the object while the listener is still connected,
            // so the signal sent on its destruction can be seen too.
            QWidget w;
            TaskbarProgress bar([&w] { return quintptr(w.winId()); });
            QVERIFY(bar.available());
            QCOMPARE(bar.state(), TaskbarProgress::NoProgress);
            QCOMPARE(bar.position(), 10);
            bar.setPosition(42);
            QCOMPARE(bar.position(), 42);
            // Signals arrive through the event loop, so the test has to wait. It waits for an
            // update that contains a progress value, as one without it may come first.
            QTRY_VERIFY(!listener.updates.isEmpty() &&
                        listener.updates.last().contains("progress"));
            // The bus carries a fraction of 1, not a percentage: 42 is sent as 0.42.
            QCOMPARE(listener.updates.last().value("progress").toDouble(), 0.42);
            QVERIFY(listener.updates.last().value("progress-visible").toBool());
            QCOMPARE(listener.uris.last(), TaskbarProgress::launcherUri());
        }
        // Freeing the object takes the progress off the button.
        QTRY_VERIFY(!listener.updates.last().contains("progress"));
        QCOMPARE(listener.updates.last().value("progress-visible").toBool(), false);
        TaskbarProgress::setBusForTesting(nullptr);
    }
    QDBusConnection::disconnectFromBus("lumaport-send");
    QDBusConnection::disconnectFromBus("lumaport-receive");
    // Waiting after the kill keeps QProcess from being destroyed while its child is still running.
    daemon.kill();
    daemon.waitForFinished();
}

void TestProgress::testFilesCountBesideThePercentage() {
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run);
    setWorkers(run, {0, 0}, {}, {});
    form.prepare();
    auto* count = child<QLabel>(&form, "countLabel");
    // The total is whatever the run reports as checked, so the expected text is built from the
    // same call; the wording itself is pinned further down with fixed numbers.
    QCOMPARE(count->text(), filesText(0, run.checkedCount()));
    setWorkers(run, {40, 10}, {1, 0}, {0, 1});
    run.publishStatus(0, JobStatus{0, {StatusKind::done, {}}, {}});
    form.updateProgress();
    // Skipped files count here, unlike in the "Processed" line of the summary: 1 done + 1 skipped
    // + 1 failed = 3.
    QCOMPARE(count->text(), filesText(3, run.checkedCount()));
    QCOMPARE(filesText(3, 9), QStringLiteral("3 of 9 files"));
    // The percentage keeps its own label and text.
    QCOMPARE(child<QLabel>(&form, "progressLabel")->text(), QString("Overall Progress (50.00%)"));
    child<QTimer>(&form, "tickTimer")->stop();
}

// Qt tells the main Return key from the Enter key of the number pad, so each needs its own row.
void TestProgress::testKeysCloseTheFinishedWindow_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestProgress::testKeysCloseTheFinishedWindow() {
    QFETCH(int, key);
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run);
    setWorkers(run, {0}, {}, {});
    form.prepare();
    // Noted inside the lambda and checked after exec, because a failing QVERIFY would leave the
    // lambda and not the test.
    bool stillUpWhileRunning = false;
    QTimer::singleShot(0, &form, [&] {
        // While the run goes on the key does nothing...
        QTest::keyClick(&form, Qt::Key(key));
        stillUpWhileRunning = form.isVisible();
        // ...once it has ended it closes the window as "Ok" does.
        form.finish();
        // A real key press goes to the widget with the focus and climbs to the window if nobody
        // takes it. Without a focused widget the key goes straight to the window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                        Qt::Key(key));
    });
    // Ends exec after five seconds if the key does not close the window, so that a failure cannot
    // hang the test. It fires once, so it is still active afterwards only if the window closed
    // earlier.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &form, [&] { form.dismiss(); });
    guard.start(5000);
    form.exec();
    QVERIFY(guard.isActive()); // closed by the key, not by the guard
    QVERIFY(stillUpWhileRunning);
    QVERIFY(!form.isVisible());
}

void TestProgress::testNotifiesWhenTheProgramIsNotInFront() {
    PrivateBus bus;
    if (!bus.started())
        QSKIP("dbus-daemon is not installed; the notification cannot be observed");
    FakeNotificationServer server;
    // The server has to be on the bus before the window finishes a run, or the notification would
    // find nobody to take it.
    QVERIFY(bus.serve(server));
    DesktopNotifier notifier(bus.client());
    AppContext context;
    ConversionRun& run = context.conversionRun();
    ProgressWindow form(run);
    form.setNotifier(&notifier);
    setWorkers(run, {100}, {1}, {2});
    form.prepare();
    // No window of the program is active (the user is elsewhere): the desktop is told.
    QVERIFY(!QApplication::activeWindow());
    form.finish();
    // The notification crosses the bus and is answered in the event loop, so it is not there yet
    // when finish returns.
    QTRY_COMPARE(server.calls.size(), 1);
    QCOMPARE(server.calls[0].summary, QStringLiteral("Conversion finished"));
    QVERIFY2(server.calls[0].body.contains(QStringLiteral("1 skipped, 2 failed")),
             qPrintable(server.calls[0].body));
    // In automation mode the script that started the program reads the summary instead.
    form.setConsoleEcho(true);
    form.prepare();
    form.finish();
    // Proving that nothing is sent takes a wait: a second notification gets this long to arrive
    // before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(server.calls.size(), 1);
    child<QTimer>(&form, "tickTimer")->stop();
}

QTEST_MAIN(TestProgress)
#include "tst_progress_window.moc"
