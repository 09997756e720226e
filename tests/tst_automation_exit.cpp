// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the built program in automation mode with nothing it can convert: it must end by
// itself with exit code 1 and leave the settings store exactly as it was.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Writes a settings store, builds the inputs a row describes in a temporary folder, runs the
// program on them and compares the exit code and the store with what they should be. The store's
// text and modification time are taken before the start, so the comparison after the end shows
// whether the run touched it.
class TestAutomationExit : public QObject {
    Q_OBJECT
private slots:
    void testNothingUsable_data();
    void testNothingUsable();
};

void TestAutomationExit::testNothingUsable_data() {
    QTest::addColumn<QString>("switchText");
    QTest::addColumn<QStringList>("items"); // relative to a work folder; "FIXTURE:" copies one
    QTest::newRow("switch alone") << "/AUTOMATE" << QStringList{};
    QTest::newRow("lower case, missing file") << "/automate" << QStringList{"missing.heic"};
    // The ">" gives the copy another name: one.heic, a file other tests convert, is stored as
    // photo.jpg and must count as unusable under that name.
    QTest::newRow("not heif, unsupported, empty folder")
        << "/AUTOMATE"
        << QStringList{"FIXTURE:not_heif.heic", "FIXTURE:one.heic>photo.jpg", "empty/"};
    QTest::newRow("folder of unusable files") << "/AUTOMATE" << QStringList{"FOLDER"};
}

void TestAutomationExit::testNothingUsable() {
    QFETCH(QString, switchText);
    QFETCH(QStringList, items);
    TestStore store;
    const QString text =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n"
                       "\"width\"=dword:00000320\r\n\"col4\"=dword:0000004d\r\n\"checkupdates\"="
                       "dword:00000000\r\n");
    store.writeUser(text);
    const QDateTime written = QFileInfo(store.userFile()).lastModified();

    QTemporaryDir work;
    QStringList args{switchText};
    for (const QString& item : items) {
        if (item == QLatin1String("FOLDER")) {
            QDir().mkpath(work.filePath("F/sub"));
            QVERIFY(QFile::copy(fixturePath("not_heif.heic"), work.filePath("F/sub/a.heic")));
            QVERIFY(QFile::copy(fixturePath("empty.heic"), work.filePath("F/b.heic")));
            args << work.filePath("F");
        } else if (item.startsWith(QLatin1String("FIXTURE:"))) {
            // mid(8) drops the eight characters of "FIXTURE:". Without a ">" the split gives a
            // single part, which then serves as both source and target name.
            const QStringList parts = item.mid(8).split(u'>');
            const QString target = work.filePath(parts.last());
            QVERIFY(QFile::copy(fixturePath(parts.first()), target));
            args << target;
        } else if (item.endsWith(u'/')) {
            QDir().mkpath(work.filePath(item));
            args << work.filePath(item);
        } else {
            // Nothing is created here, so the program is given a path that does not exist.
            args << work.filePath(item);
        }
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), store.dir());
    program.setProcessEnvironment(env);
    program.start(binPath(QStringLiteral("lumaport")), args);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    if (!program.waitForFinished(60000)) {
        // The program is killed and waited for before the failure is reported, so that no process
        // outlives the test.
        program.kill();
        program.waitForFinished();
        QFAIL("the program did not end by itself");
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(store.readUser(), text);
    // Equal text is not enough: a run that saved the same values again would pass the line above
    // but change the time.
    QCOMPARE(QFileInfo(store.userFile()).lastModified(), written);
    QVERIFY(!QFileInfo::exists(store.machineFile()));
}

QTEST_GUILESS_MAIN(TestAutomationExit)
#include "tst_automation_exit.moc"
