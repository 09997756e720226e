// The settings store file: format, damaged files, and saves that keep what they did not write.
#include "platform/settings_store.h"
#include "platform/settings_store_file.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestRegistryStore : public QObject {
    Q_OBJECT
private slots:
    void testRoundTripKinds_data();
    void testRoundTripKinds();
    void testDamagedFiles_data();
    void testDamagedFiles();
    void testSaveKeepsOtherKeysAndValues();
    void testOpenWithoutCreateFailsOnMissingKey();
    void testValueOfOtherKindReadsAsMissing();
    void testSaveIsAtomicAndLeavesNoTemporaryFile();
    void testTwoProcessesSavingLeaveOneWholeSet();
    void testProcessKilledWhileSavingLeavesOneWholeSet();
};

namespace {

constexpr int kValues = 20;

// One save of a whole set of settings, every value `marker`, as a program's exit does.
void saveSet(int marker) {
    SettingsStore reg;
    if (!reg.openKey(QStringLiteral("Software\\X\\Settings"), true))
        return;
    for (int v = 0; v < kValues; ++v)
        reg.writeInteger(QStringLiteral("v%1").arg(v), marker);
}

// The marker of the set the store holds now; -1 when its values are not one whole set.
int storedSet() {
    SettingsStore reg;
    if (!reg.openKey(QStringLiteral("Software\\X\\Settings"), false))
        return -1;
    const std::optional<qint32> first = reg.readInteger(QStringLiteral("v0"));
    if (!first)
        return -1;
    for (int v = 1; v < kValues; ++v)
        if (reg.readInteger(QStringLiteral("v%1").arg(v)) != first)
            return -1;
    return *first;
}

// A process of its own that saves sets first, first + 1, ... count times, then leaves.
pid_t saverProcess(int first, int count) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int i = 0; i < count; ++i)
            saveSet(first + i);
        ::_exit(0);
    }
    return pid;
}

} // namespace

void TestRegistryStore::testRoundTripKinds_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("/home/anna/Pictures");
    QTest::newRow("quotes and backslashes") << QStringLiteral(R"(C:\a "b"\c)");
    QTest::newRow("newline") << QStringLiteral("line1\nline2");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Fotos/Ärger ☃");
    QTest::newRow("empty") << QString();
}

void TestRegistryStore::testRoundTripKinds() {
    QFETCH(QString, text);
    TestStore store;
    {
        SettingsStore reg;
        QVERIFY(reg.openKey(QStringLiteral("Software\\X\\Settings"), true));
        reg.writeString(QStringLiteral("s"), text);
        reg.writeInteger(QStringLiteral("n"), -1);
        reg.writeBool(QStringLiteral("b"), true);
    }
    QVERIFY(store.readUser().startsWith(QStringLiteral("Windows Registry Editor Version 5.00")));
    QVERIFY(store.readUser().contains(QStringLiteral("\"n\"=dword:ffffffff")));
    SettingsStore reg;
    QVERIFY(reg.openKey(QStringLiteral("software\\x\\settings"), false)); // keys ignore case
    QCOMPARE(reg.readString(QStringLiteral("s")).value(), text);
    QCOMPARE(reg.readInteger(QStringLiteral("n")).value(), -1);
    QCOMPARE(reg.readBool(QStringLiteral("b")).value(), true);
}

void TestRegistryStore::testDamagedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keepsGoodValue");
    const QByteArray good = "[HKEY_CURRENT_USER\\Software\\X]\n\"good\"=dword:00000007\n";
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("binary garbage")
        << QByteArray("\x00\x01\xff\xfe\x80garbage\x00\x1b[", 14) << false;
    QTest::newRow("garbage around a good value")
        << QByteArray("junk line\n\"orphan\"=dword:1\n") + good +
               "\"bad\"=dword:zz\n\"unterminated=\"x\n\"big\"=dword:1ffffffff\n[broken\n"
        << true;
    QTest::newRow("truncated mid-line") << good + "\"path\"=\"/home/a" << true;
}

void TestRegistryStore::testDamagedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(bool, keepsGoodValue);
    TestStore store;
    QFile f(store.userFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    SettingsStore reg;
    QVERIFY(reg.openKey(QStringLiteral("Software\\X"), true));
    QCOMPARE(reg.readInteger(QStringLiteral("good")).has_value(), keepsGoodValue);
    QVERIFY(!reg.valueExists(QStringLiteral("bad")));
    QVERIFY(!reg.valueExists(QStringLiteral("big")));
    QVERIFY(!reg.valueExists(QStringLiteral("path")));
    reg.writeInteger(QStringLiteral("new"), 3);
    reg.closeKey();
    SettingsStore again;
    QVERIFY(again.openKey(QStringLiteral("Software\\X"), false));
    QCOMPARE(again.readInteger(QStringLiteral("new")).value(), 3);
}

void TestRegistryStore::testSaveKeepsOtherKeysAndValues() {
    TestStore store;
    store.writeUser(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n"
                                   "\"colour\"=\"blue\"\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\X]\n"
                                   "\"keep\"=dword:0000004d\n\"change\"=\"old\"\n"));
    {
        SettingsStore reg;
        QVERIFY(reg.openKey(QStringLiteral("Software\\X"), false));
        reg.writeString(QStringLiteral("change"), QStringLiteral("new"));
    }
    SettingsStore other;
    QVERIFY(other.openKey(QStringLiteral("Software\\Other\\Program"), false));
    QCOMPARE(other.stringValue(QStringLiteral("colour")), QStringLiteral("blue"));
    SettingsStore reg;
    QVERIFY(reg.openKey(QStringLiteral("Software\\X"), false));
    QCOMPARE(reg.integerValue(QStringLiteral("keep")), 77);
    QCOMPARE(reg.stringValue(QStringLiteral("change")), QStringLiteral("new"));
}

void TestRegistryStore::testOpenWithoutCreateFailsOnMissingKey() {
    TestStore store;
    SettingsStore reg;
    QVERIFY(!reg.openKey(QStringLiteral("Software\\Missing"), false));
    QVERIFY(!QFile::exists(store.userFile()));
    QVERIFY(reg.openKey(QStringLiteral("Software\\Missing"), true));
    QVERIFY(QFile::exists(store.userFile())); // created keys are stored at once
}

void TestRegistryStore::testValueOfOtherKindReadsAsMissing() {
    TestStore store;
    store.writeUser(QStringLiteral("[HKEY_CURRENT_USER\\Software\\X]\n\"width\"=\"800\"\n"
                                   "\"path\"=dword:00000001\n"));
    SettingsStore reg;
    QVERIFY(reg.openKey(QStringLiteral("Software\\X"), false));
    QVERIFY(!reg.readInteger(QStringLiteral("width")).has_value());
    QVERIFY(!reg.readString(QStringLiteral("path")).has_value());
}

void TestRegistryStore::testSaveIsAtomicAndLeavesNoTemporaryFile() {
    TestStore store;
    {
        SettingsStore reg;
        QVERIFY(reg.openKey(QStringLiteral("Software\\X"), true));
        for (int i = 0; i < 50; ++i)
            reg.writeInteger(QStringLiteral("v%1").arg(i), i);
    }
    const QStringList files = QDir(store.dir()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
}

// Two instances saving at the same moment, again and again: the store always holds one whole
// set of values, the last one saved by either.
void TestRegistryStore::testTwoProcessesSavingLeaveOneWholeSet() {
    TestStore store;
    saveSet(0);
    const pid_t a = saverProcess(1000, 40), b = saverProcess(2000, 40);
    QVERIFY(a > 0 && b > 0);
    int status = 0;
    QCOMPARE(::waitpid(a, &status, 0), a);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(::waitpid(b, &status, 0), b);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int set = storedSet();
    QVERIFY2(set == 1039 || set == 2039, qPrintable(QString::number(set)));
}

// A process killed at any moment of its saves leaves a store that loads with one whole set,
// and the next save works, within seconds.
void TestRegistryStore::testProcessKilledWhileSavingLeavesOneWholeSet() {
    TestStore store;
    saveSet(0);
    QRandomGenerator random(4242);
    for (int round = 0; round < 8; ++round) {
        const pid_t saver = saverProcess(1, 100000);
        QVERIFY(saver > 0);
        ::usleep(useconds_t(random.bounded(2000, 60000)));
        ::kill(saver, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(saver, &status, 0), saver);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY2(storedSet() >= 0, qPrintable(store.readUser().left(400)));
        QElapsedTimer timer;
        timer.start();
        saveSet(7);
        QCOMPARE(storedSet(), 7);
        // A lock file cut off while it was being written counts as abandoned after 5 s.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        // No half-written temporary file stays beside the store.
        const QString storeName = QFileInfo(store.userFile()).fileName();
        const QStringList left =
            QDir(QFileInfo(store.userFile()).path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            QVERIFY2(name == storeName || name == storeName + QStringLiteral(".lock"),
                     qPrintable(left.join(u' ')));
    }
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_settings_store.moc"
