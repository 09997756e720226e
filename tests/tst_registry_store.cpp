// The settings store file: format, damaged files, and saves that keep what they did not write.
#include "platform/registry_file.h"
#include "platform/registry_store.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

// Writes settings through TRegistry and checks that they can be read back, that damaged input does
// no harm to good values, and that a save leaves untouched data alone. Each test makes its own
// TestStore before any TRegistry, and the outcome is judged through registry calls, the stored
// file itself, or both. Tests that write values end the writer by scope or CloseKey before they
// look at the result, so nothing is read back through the object that wrote it. Qt Test runs the
// private slots, calling a test once for each row of its _data partner.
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
};

void TestRegistryStore::testRoundTripKinds_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("/home/anna/Pictures");
    QTest::newRow("quotes and backslashes") << QStringLiteral(R"(C:\a "b"\c)");
    QTest::newRow("newline") << QStringLiteral("line1\nline2");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Fotos/Ärger ☃");
    // A null QString compares equal to an empty one, so this row accepts either, but the value
    // itself must exist after the reload.
    QTest::newRow("empty") << QString();
}

void TestRegistryStore::testRoundTripKinds() {
    QFETCH(QString, text);
    TestStore store;
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\X\\Settings"), true));
        reg.WriteString(QStringLiteral("s"), text);
        reg.WriteInteger(QStringLiteral("n"), -1);
        reg.WriteBool(QStringLiteral("b"), true);
    }
    QVERIFY(store.readUser().startsWith(QStringLiteral("Windows Registry Editor Version 5.00")));
    // The signed -1 is stored as its 32-bit two's complement pattern, eight lower-case hex digits,
    // and must come back as -1 below.
    QVERIFY(store.readUser().contains(QStringLiteral("\"n\"=dword:ffffffff")));
    TRegistry reg;
    // With create off, a case-sensitive lookup would fail here instead of quietly making a second
    // key.
    QVERIFY(reg.OpenKey(QStringLiteral("software\\x\\settings"), false)); // keys ignore case
    QCOMPARE(reg.readString(QStringLiteral("s")).value(), text);
    QCOMPARE(reg.readInteger(QStringLiteral("n")).value(), -1);
    QCOMPARE(reg.readBool(QStringLiteral("b")).value(), true);
}

void TestRegistryStore::testDamagedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keepsGoodValue");
    // There is no version header here, so the reader has to accept a file that starts directly
    // with a section.
    const QByteArray good = "[HKEY_CURRENT_USER\\Software\\X]\n\"good\"=dword:00000007\n";
    QTest::newRow("empty") << QByteArray() << false;
    // The length is explicit because the data starts with a NUL byte; without it QByteArray would
    // stop there and repeat the empty row.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\xff\xfe\x80garbage\x00\x1b[", 14)
                                    << false;
    // A value before any section, a non-hex number, a name without its closing quote and an
    // unclosed section surround the good value. The number 1ffffffff needs 33 bits, so it must be
    // dropped, not cut down to ffffffff.
    QTest::newRow("garbage around a good value")
        << QByteArray("junk line\n\"orphan\"=dword:1\n") + good +
               "\"bad\"=dword:zz\n\"unterminated=\"x\n\"big\"=dword:1ffffffff\n[broken\n"
        << true;
    // The string never closes, so "path" must be missing rather than read as the fragment /home/a.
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
    TRegistry reg;
    // Create is on because the rows without a usable section have no such key to open.
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\X"), true));
    QCOMPARE(reg.readInteger(QStringLiteral("good")).has_value(), keepsGoodValue);
    QVERIFY(!reg.ValueExists(QStringLiteral("bad")));
    QVERIFY(!reg.ValueExists(QStringLiteral("big")));
    QVERIFY(!reg.ValueExists(QStringLiteral("path")));
    reg.WriteInteger(QStringLiteral("new"), 3);
    reg.CloseKey();
    TRegistry again;
    // Create is off, so this open succeeds only if the save after the damage left a readable key.
    QVERIFY(again.OpenKey(QStringLiteral("Software\\X"), false));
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
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\X"), false));
        reg.WriteString(QStringLiteral("change"), QStringLiteral("new"));
    }
    TRegistry other;
    QVERIFY(other.OpenKey(QStringLiteral("Software\\Other\\Program"), false));
    QCOMPARE(other.ReadString(QStringLiteral("colour")), QStringLiteral("blue"));
    TRegistry reg;
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\X"), false));
    // Hex 4d is 4 * 16 + 13 = 77; this value was never written by the test, only carried through
    // the save.
    QCOMPARE(reg.ReadInteger(QStringLiteral("keep")), 77);
    QCOMPARE(reg.ReadString(QStringLiteral("change")), QStringLiteral("new"));
}

void TestRegistryStore::testOpenWithoutCreateFailsOnMissingKey() {
    TestStore store;
    TRegistry reg;
    QVERIFY(!reg.OpenKey(QStringLiteral("Software\\Missing"), false));
    // This must come before the creating open: a failed lookup may not leave a file behind.
    QVERIFY(!QFile::exists(store.userFile()));
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\Missing"), true));
    QVERIFY(QFile::exists(store.userFile())); // created keys are stored at once
}

void TestRegistryStore::testValueOfOtherKindReadsAsMissing() {
    TestStore store;
    store.writeUser(QStringLiteral("[HKEY_CURRENT_USER\\Software\\X]\n\"width\"=\"800\"\n"
                                   "\"path\"=dword:00000001\n"));
    TRegistry reg;
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\X"), false));
    // The text "800" looks like a number but is not converted, and the dword under "path" is not
    // turned into text either.
    QVERIFY(!reg.readInteger(QStringLiteral("width")).has_value());
    QVERIFY(!reg.readString(QStringLiteral("path")).has_value());
}

void TestRegistryStore::testSaveIsAtomicAndLeavesNoTemporaryFile() {
    TestStore store;
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\X"), true));
        for (int i = 0; i < 50; ++i)
            reg.WriteInteger(QStringLiteral("v%1").arg(i), i);
    }
    // Without QDir::Hidden, a leftover temporary file whose name starts with a dot would go
    // unnoticed on Unix.
    const QStringList files = QDir(store.dir()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registry_store.moc"
