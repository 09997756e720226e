// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Tests the store file at the level of bytes, processes and files in the folder, below the
// settings record. Simple cases write through one SettingsStore, let it close, and read through
// another or look at the file itself. The harder ones use saveSet and storedSet, which write and
// recognise a set of equal numbers, so that a mixture of two saves can be told from a whole one.
// Child processes made by saverProcess save at the same time, get killed, or lend their number to
// a leftover file. A store must be closed before its results are read.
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
    void testSaveRemovesOnlyAbandonedSaves_data();
    void testSaveRemovesOnlyAbandonedSaves();
    void testUnreadableStoreIsNeverWritten_data();
    void testUnreadableStoreIsNeverWritten();
    void testSaveKeepsLinesItDoesNotRead_data();
    void testSaveKeepsLinesItDoesNotRead();
};

namespace {

// Shared by saveSet and storedSet, which must agree on how many values make a whole set: v0 to
// v19.
constexpr int kValues = 20;

// One save of a whole set of settings, every value `marker`, as a program's exit does.
void saveSet(int marker) {
    SettingsStore reg;
    // A failed open gives no message here. The tests notice it because storedSet then does not
    // return the marker they expect.
    if (!reg.openKey(QStringLiteral("Software\\X\\Settings"), true))
        return;
    for (int v = 0; v < kValues; ++v)
        reg.writeInteger(QStringLiteral("v%1").arg(v), marker);
}

// The marker of the set the store holds now; -1 when its values are not one whole set.
int storedSet() {
    SettingsStore reg;
    // Opened without creating, so that looking at the store does not change it. The markers in use
    // are 0 or more, so -1 cannot be mistaken for one.
    if (!reg.openKey(QStringLiteral("Software\\X\\Settings"), false))
        return -1;
    const std::optional<qint32> first = reg.readInteger(QStringLiteral("v0"));
    if (!first)
        return -1;
    // Both sides are optionals, so a value that is missing differs from the first just as a wrong
    // number does, and either makes the set incomplete.
    for (int v = 1; v < kValues; ++v)
        if (reg.readInteger(QStringLiteral("v%1").arg(v)) != first)
            return -1;
    return *first;
}

// A process of its own that saves sets first, first + 1, ... count times, then leaves.
pid_t saverProcess(int first, int count) {
    const pid_t pid = ::fork();
    // The child leaves by _exit, which skips the destructors and exit handlers it shares with the
    // test program; otherwise it would run the parent's cleanup, too. In the parent, fork's result
    // is passed on, so a failure arrives as -1 and callers check for a number above 0.
    if (pid == 0) {
        for (int i = 0; i < count; ++i)
            saveSet(first + i);
        ::_exit(0);
    }
    return pid;
}

// A store that exists and that this user may not read, as the seam stands for it.
class UnreadableStore : public SettingsStore {
public:
    // Closes while this class still exists. In the base class's destructor a virtual call no
    // longer reaches the override below, so a save made there would read the file in the ordinary
    // way.
    ~UnreadableStore() override { closeKey(); }

protected:
    std::optional<QByteArray> readStoreFile(const QString& path) const override {
        // An empty result stands for a file that is there but cannot be read. A file that is
        // missing is a different case and goes to the normal reading.
        if (QFile::exists(path))
            return std::nullopt;
        return SettingsStore::readStoreFile(path);
    }
};

// What the program does with the store at start and at exit; false when any of it went
// through (a key opened, so values would be read from or written to nothing).
bool startAndExit(SettingsStore& reg) {
    const QString key = QStringLiteral("Software\\X\\Settings");
    if (reg.openKey(key, true))
        return false;
    // Written although the open has failed, as a program would that does not look at the result.
    // The value must go nowhere.
    reg.writeInteger(QStringLiteral("width"), 800);
    reg.closeKey();
    return !reg.openKey(key, false);
}

QByteArray utf16Export(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    // The bytes ff fe mark little-endian UTF-16, and each unit follows with its low byte first:
    // the letter A, hex 0041, becomes 41 00.
    QByteArray bytes("\xff\xfe", 2);
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return bytes;
}

} // namespace

void TestRegistryStore::testRoundTripKinds_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("/home/anna/Pictures");
    // The texts in these rows hold the characters that have a meaning in the file itself. Quotes
    // and backslashes must not end the value early, and the newline in the next row must not split
    // it over two lines.
    QTest::newRow("quotes and backslashes") << QStringLiteral(R"(C:\a "b"\c)");
    QTest::newRow("newline") << QStringLiteral("line1\nline2");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Fotos/Ärger ☃");
    QTest::newRow("empty") << QString();
}

void TestRegistryStore::testRoundTripKinds() {
    QFETCH(QString, text);
    TestStore store;
    {
        // The block ends the life of this store before the file is looked at, so that the values
        // are written by then.
        SettingsStore reg;
        QVERIFY(reg.openKey(QStringLiteral("Software\\X\\Settings"), true));
        reg.writeString(QStringLiteral("s"), text);
        reg.writeInteger(QStringLiteral("n"), -1);
        reg.writeBool(QStringLiteral("b"), true);
    }
    QVERIFY(store.readUser().startsWith(QStringLiteral("Windows Registry Editor Version 5.00")));
    // A negative number is stored as its 32 bits, so -1 appears as eight f digits and must come
    // back as -1 below.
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
    // The length is given because the first byte is zero, which would otherwise make the content
    // empty and the row the same as the one before.
    QTest::newRow("binary garbage")
        << QByteArray("\x00\x01\xff\xfe\x80garbage\x00\x1b[", 14) << false;
    // Each bad line costs only itself. A value before any key belongs to nothing, zz is no hex
    // number, 1ffffffff has nine digits and does not fit in 32 bits, and the last header has no
    // closing bracket. The good value between them must still be read as 7.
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
    QVERIFY(store.writeUserBytes(content));
    SettingsStore reg;
    // Creates the key if needed, since the rows without the good value hold no such key.
    QVERIFY(reg.openKey(QStringLiteral("Software\\X"), true));
    QCOMPARE(reg.readInteger(QStringLiteral("good")).has_value(), keepsGoodValue);
    QVERIFY(!reg.valueExists(QStringLiteral("bad")));
    QVERIFY(!reg.valueExists(QStringLiteral("big")));
    QVERIFY(!reg.valueExists(QStringLiteral("path")));
    // A damaged file must still take new values. It is read back through a second store, so the 3
    // comes from the file and not from memory.
    reg.writeInteger(QStringLiteral("new"), 3);
    reg.closeKey();
    SettingsStore again;
    QVERIFY(again.openKey(QStringLiteral("Software\\X"), false));
    QCOMPARE(again.readInteger(QStringLiteral("new")).value(), 3);
}

// Changes one value of a key and expects its neighbour and a key of another program to be as
// before. Hex 4d is the 77 checked at the end.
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
    // Asking for a missing key has no side effect: no file appears until a caller asks for the key
    // to be created.
    QVERIFY(!QFile::exists(store.userFile()));
    QVERIFY(reg.openKey(QStringLiteral("Software\\Missing"), true));
    QVERIFY(QFile::exists(store.userFile())); // created keys are stored at once
}

void TestRegistryStore::testValueOfOtherKindReadsAsMissing() {
    TestStore store;
    // The kinds are swapped on purpose: the width is a text and the path a number. The text 800 is
    // not converted although it looks like a number; the caller gets nothing and can use its
    // default.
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
    // Hidden files are listed as well, because the temporary files of a save begin with a dot.
    // After a normal close neither such a file nor a lock file may be left.
    const QStringList files = QDir(store.dir()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
}

// Two instances saving at the same moment, again and again: the store always holds one whole
// set of values, the last one saved by either.
void TestRegistryStore::testTwoProcessesSavingLeaveOneWholeSet() {
    TestStore store;
    // Puts a whole set in place before the two processes start, so the key already exists for
    // both.
    saveSet(0);
    const pid_t a = saverProcess(1000, 40), b = saverProcess(2000, 40);
    QVERIFY(a > 0 && b > 0);
    int status = 0;
    QCOMPARE(::waitpid(a, &status, 0), a);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(::waitpid(b, &status, 0), b);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int set = storedSet();
    // Each process saves 40 sets, so their last markers are 1000 + 39 and 2000 + 39. One of them
    // must be the final state: an earlier marker would mean a lost save, and -1 a mixture of both.
    QVERIFY2(set == 1039 || set == 2039, qPrintable(QString::number(set)));
}

// A process killed at any moment of its saves leaves a store that loads with one whole set,
// and the next save works, within seconds.
void TestRegistryStore::testProcessKilledWhileSavingLeavesOneWholeSet() {
    TestStore store;
    saveSet(0);
    // A fixed start value gives the same series of waiting times in each run, though where in a
    // save the kill lands still varies.
    QRandomGenerator random(4242);
    for (int round = 0; round < 8; ++round) {
        // Far more saves than fit into the wait of 2 to 60 milliseconds, so the child is still
        // busy when it is killed. The check for a signal below would fail if it had come to its
        // end.
        const pid_t saver = saverProcess(1, 100000);
        QVERIFY(saver > 0);
        ::usleep(useconds_t(random.bounded(2000, 60000)));
        ::kill(saver, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(saver, &status, 0), saver);
        QVERIFY(WIFSIGNALED(status));
        // Any whole set will do, since nobody knows how far the child came. That includes the set
        // from before it started.
        QVERIFY2(storedSet() >= 0, qPrintable(store.readUser().left(400)));
        QElapsedTimer timer;
        timer.start();
        saveSet(7);
        QCOMPARE(storedSet(), 7);
        // A lock file cut off while it was being written counts as abandoned after 5 s.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        // No half-written temporary file stays beside the store.
        const QString storeName = QFileInfo(store.userFile()).fileName();
        // Looked at after the next save, which has to clear away what the killed one left. A lock
        // file may be there, unlike after an undisturbed save.
        const QStringList left =
            QDir(QFileInfo(store.userFile()).path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            QVERIFY2(name == storeName || name == storeName + QStringLiteral(".lock"),
                     qPrintable(left.join(u' ')));
    }
}

// A save clears away the temporary files of saves that died, and nothing else beside the store.
void TestRegistryStore::testSaveRemovesOnlyAbandonedSaves_data() {
    QTest::addColumn<QString>("name"); // {pid}: the process the row names
    QTest::addColumn<bool>("processRuns");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("survives");
    // These names resemble a save but lack the full pattern of process number and ending, so they
    // count as the user's own files. Age makes no difference to that, as the rows with 3600
    // seconds show.
    QTest::newRow("backup") << "HKEY_CURRENT_USER.reg.backup" << false << 0 << true;
    QTest::newRow("six characters") << "HKEY_CURRENT_USER.reg.old123" << false << 0 << true;
    QTest::newRow("six characters, old") << "HKEY_CURRENT_USER.reg.2026q4" << false << 3600 << true;
    QTest::newRow("hidden look-alike")
        << ".HKEY_CURRENT_USER.reg.save-backup.tmp" << false << 3600 << true;
    QTest::newRow("another store's save")
        << ".HKEY_LOCAL_MACHINE.reg.save-{pid}-0123abcd.tmp" << false << 3600 << true;
    QTest::newRow("save under way")
        << ".HKEY_CURRENT_USER.reg.save-{pid}-0123abcd.tmp" << true << 0 << true;
    // Two things decide about a file with the right name. If its process has ended, it goes at
    // once, even when new; if the process runs, it stays while it is recent, but an hour of age
    // outweighs even that, as the next row shows.
    QTest::newRow("save of a process that died")
        << ".HKEY_CURRENT_USER.reg.save-{pid}-0123abcd.tmp" << false << 0 << false;
    QTest::newRow("save older than any live one")
        << ".HKEY_CURRENT_USER.reg.save-{pid}-0123abcd.tmp" << true << 3600 << false;
}

void TestRegistryStore::testSaveRemovesOnlyAbandonedSaves() {
    QFETCH(QString, name);
    QFETCH(bool, processRuns);
    QFETCH(int, ageSeconds);
    QFETCH(bool, survives);
    TestStore store;
    saveSet(1);
    // The test's own process certainly runs, so its number serves for a save that is under way.
    pid_t pid = ::getpid();
    if (!processRuns) { // a process that has ended
        // With a count of 0 the child saves nothing and ends at once. Only after waitpid has
        // collected it does its number stop naming a process.
        pid = saverProcess(0, 0);
        QVERIFY(pid > 0);
        QCOMPARE(::waitpid(pid, nullptr, 0), pid);
    }
    name.replace(QStringLiteral("{pid}"), QString::number(pid));
    QFile sibling(QDir(store.dir()).filePath(name));
    QVERIFY(sibling.open(QIODevice::WriteOnly));
    sibling.write("the user's");
    sibling.close();
    // The time can only be set on an open file, and it is set after the content was written, as
    // writing would make the file new again. ReadWrite leaves the content in place.
    if (ageSeconds > 0)
        QVERIFY(sibling.open(QIODevice::ReadWrite) &&
                sibling.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                    QFileDevice::FileModificationTime));
    sibling.close();
    saveSet(2);
    QCOMPARE(storedSet(), 2);
    // The second save is what clears up, so the outcome is looked at only after it has been seen
    // to work.
    QCOMPARE(QFile::exists(sibling.fileName()), survives);
}

// A store that exists and cannot be read holds the user's values, perhaps other programs'
// keys: the program runs on its defaults and writes nothing, at start or at exit.
void TestRegistryStore::testUnreadableStoreIsNeverWritten_data() {
    QTest::addColumn<bool>("throughSeam");
    QTest::newRow("no read permission") << false;
    QTest::newRow("read fails") << true;
}

void TestRegistryStore::testUnreadableStoreIsNeverWritten() {
    QFETCH(bool, throughSeam);
    TestStore store;
    const QByteArray content = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Other]\n\"kept\"=dword:00000001\n";
    QVERIFY(store.writeUserBytes(content));
    if (throughSeam) {
        UnreadableStore reg;
        QVERIFY(startAndExit(reg));
    } else {
        // Root reads any file: a child drops to an ordinary user for the attempt.
        constexpr uid_t kNobody = 65534;
        // Permissions do not hold root back, so under root the folder and the file are given to
        // the ordinary user whose part the child will play. The parent keeps its rights to check
        // the file later.
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(::chown(QFile::encodeName(store.dir()).constData(), kNobody, kNobody) == 0 &&
                    ::chown(QFile::encodeName(store.userFile()).constData(), kNobody, kNobody) ==
                        0);
        // Leaves the owner the right to write but not to read, so only the store's own rule keeps
        // it from replacing what it could not read.
        QVERIFY(::chmod(QFile::encodeName(store.userFile()).constData(), 0200) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is changed first, because after giving up the user identity the process
            // may no longer do so. The exit code 77 tells the parent that the change was refused,
            // which skips the row and does not fail it.
            if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(77);
            SettingsStore reg;
            ::_exit(startAndExit(reg) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            QSKIP("root cannot become an ordinary user here; the seam row covers the rule");
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(::chmod(QFile::encodeName(store.userFile()).constData(), 0600) == 0);
    }
    QFile file(store.userFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The other program's value must be there to the last byte, and the listing after it shows
    // that the attempts left no temporary or lock file.
    QCOMPARE(file.readAll(), content);
    QCOMPARE(QDir(store.dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
}

// Comments, values of kinds the store does not read and their continuation lines, in our key
// and in others', come back byte for byte and in place; only the values written change.
void TestRegistryStore::testSaveKeepsLinesItDoesNotRead_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray head = "Windows Registry Editor Version 5.00\r\n\r\n";
    // Holds kinds the store does not read, a value that runs over two lines, a comment with odd
    // spacing, and a path that is not ours. Any tidying up of the text would show as a difference.
    const QByteArray other = "; another program's key\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                             "\"bin\"=hex:01,02,03\r\n"
                             "\"expand\"=hex(2):25,00,48,00,4f,00,4d,00,\\\r\n"
                             "  45,00,25,00,00,00\r\n"
                             ";\tcomment  with   spaces \r\n"
                             "\"multi\"=hex(7):61,00,00,00,00,00\r\n"
                             "\"qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                             "\"path\"=\"theirs\"\r\n\r\n";
    const QByteArray ourHeader = "[HKEY_CURRENT_USER\\Software\\X\\Settings]\r\n";
    const QByteArray ourOthers = "; set by hand\r\n"
                                 "\"bin\"=hex:ff,\\\r\n"
                                 "  00\r\n"
                                 "\"expand\"=hex(2):41,00,00,00\r\n"
                                 "\"multi\"=hex(7):62,00,00,00,00,00\r\n"
                                 "\"qword\"=HEX(B):02,00,00,00,00,00,00,00\r\n";
    const QByteArray newPath = "\"path\"=\"new\"\r\n";
    // The 800 written by the test, in hex: 3 * 256 + 2 * 16 = 800, hence 320. No row has a width
    // before, so this line is always a new one.
    const QByteArray newWidth = "\"width\"=dword:00000320\r\n";
    // The old path is replaced where it stands. The new width goes directly after the last value
    // of our key, and so before the closing comment.
    QTest::newRow("other key before ours")
        << head + other + ourHeader + ourOthers + "\"path\"=\"old\"\r\n; last comment\r\n"
        << head + other + ourHeader + ourOthers + newPath + newWidth + "; last comment\r\n";
    // Here the last value of our key is one the store does not read, and the width still goes
    // after it, before the blank line and the next key.
    QTest::newRow("other key after ours")
        << head + ourHeader + "\"path\"=\"old\"\r\n" + ourOthers + "\r\n" + other
        << head + ourHeader + newPath + ourOthers + newWidth + "\r\n" + other;
    // The file keeps its encoding: what came as UTF-16 is written back as UTF-16, with the same
    // mark at the start.
    QTest::newRow("registry editor's UTF-16")
        << utf16Export(head + other + ourHeader + ourOthers + "\"path\"=\"old\"\r\n")
        << utf16Export(head + other + ourHeader + ourOthers + newPath + newWidth);
    // The old path covers two lines, and both must go. A continuation line left behind would be
    // stuck to nothing.
    QTest::newRow("our name held by another kind")
        << head + ourHeader + "\"path\"=hex(2):41,00,\\\r\n  00,00\r\n" + ourOthers
        << head + ourHeader + newPath + ourOthers + newWidth;
    // This file ends its lines with a plain newline, and the new lines follow that. The last line
    // had no end at all and must get one, or the width would run into the path. No heading is
    // added.
    QTest::newRow("last line without its end")
        << QByteArray("[HKEY_CURRENT_USER\\Software\\X\\Settings]\n;c\n\"path\"=\"old\"")
        << QByteArray("[HKEY_CURRENT_USER\\Software\\X\\Settings]\n;c\n\"path\"=\"new\"\n"
                      "\"width\"=dword:00000320\n");
}

void TestRegistryStore::testSaveKeepsLinesItDoesNotRead() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestStore store;
    QVERIFY(store.writeUserBytes(before));
    {
        SettingsStore reg;
        QVERIFY(reg.openKey(QStringLiteral("Software\\X\\Settings"), false));
        // Lines that are kept are still not offered as values: to a caller, a kind the store does
        // not read looks like a missing value.
        QVERIFY(!reg.valueExists(QStringLiteral("bin"))); // not a kind we read
        reg.writeString(QStringLiteral("path"), QStringLiteral("new"));
        reg.writeInteger(QStringLiteral("width"), 800);
    }
    QFile file(store.userFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes, because line ends and encoding are part of what must be kept and
    // reading as text could hide a change in them.
    QCOMPARE(file.readAll(), after);
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_settings_store.moc"
