// heifconvert_remove_staged: after a process died during a conversion, the files it was
// writing for the conversion's outputs go, and nothing else in the output folder. (That the
// names match what a conversion really stages: tst_conversion_run kills a converting helper.)
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

class TestStagedOutputs : public QObject {
    Q_OBJECT
private slots:
    void testRemovesOnlyWhatTheProcessStaged_data();
    void testRemovesOnlyWhatTheProcessStaged();
    void testMissingFolder();
};

namespace {

// A process id that no running process has (one of ours that ended).
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

void TestStagedOutputs::testRemovesOnlyWhatTheProcessStaged_data() {
    QTest::addColumn<QString>("output"); // the conversion's output name
    QTest::addColumn<QString>("name");   // {pid}: the dead process, {other}: another process
    QTest::addColumn<bool>("removed");
    const QString longStem(200, u'x');
    QTest::newRow("the output") << "photo.jpg"
                                << ".photo.jpg.{pid}-0123456789ab.tmp" << true;
    QTest::newRow("first of several") << "photo.jpg"
                                      << ".photo-1.jpg.{pid}-0123456789ab.tmp" << true;
    QTest::newRow("twelfth of several") << "photo.jpg"
                                        << ".photo-12.jpg.{pid}-00000000ffff.tmp" << true;
    QTest::newRow("without extension") << "photo"
                                       << ".photo-2.{pid}-0123456789ab.tmp" << true;
    QTest::newRow("name cut short") << longStem + ".png"
                                    << "." + longStem.left(180) + ".{pid}-0123456789ab.tmp" << true;
    QTest::newRow("another process's") << "photo.jpg"
                                       << ".photo.jpg.{other}-0123456789ab.tmp" << false;
    QTest::newRow("another output") << "photo.jpg"
                                    << ".photo2.jpg.{pid}-0123456789ab.tmp" << false;
    QTest::newRow("another output's several") << "photo.jpg"
                                              << ".photo-1-1.jpg.{pid}-0123456789ab.tmp" << false;
    QTest::newRow("no image zero") << "photo.jpg"
                                   << ".photo-0.jpg.{pid}-0123456789ab.tmp" << false;
    QTest::newRow("leading zero") << "photo.jpg"
                                  << ".photo-01.jpg.{pid}-0123456789ab.tmp" << false;
    QTest::newRow("finished output") << "photo.jpg"
                                     << "photo.jpg" << false;
    QTest::newRow("finished output of several") << "photo.jpg"
                                                << "photo-1.jpg" << false;
    QTest::newRow("user's file of a like name")
        << "photo.jpg"
        << ".photo.jpg.{pid}-0123456789ab.tmp.keep" << false;
    QTest::newRow("not hidden") << "photo.jpg"
                                << "photo.jpg.{pid}-0123456789ab.tmp" << false;
}

void TestStagedOutputs::testRemovesOnlyWhatTheProcessStaged() {
    QFETCH(QString, output);
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const pid_t dead = endedProcess();
    name.replace(QStringLiteral("{pid}"), QString::number(dead));
    name.replace(QStringLiteral("{other}"), QString::number(dead + 1));
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray outputPath = QFile::encodeName(dir.filePath(output));
    QCOMPARE(heifconvert_remove_staged(outputPath.constData(), static_cast<unsigned long>(dead)),
             removed ? 1 : 0);
    QCOMPARE(QFile::exists(file.fileName()), !removed);
}

void TestStagedOutputs::testMissingFolder() {
    QCOMPARE(heifconvert_remove_staged("/nonexistent-folder/photo.jpg", 1), -1);
    QCOMPARE(heifconvert_remove_staged("", 1), 0);
}

QTEST_GUILESS_MAIN(TestStagedOutputs)
#include "tst_staged_outputs.moc"
