// Loading and saving the settings record.
#include "platform/registry_store.h"
#include "settings/lumo_utils.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
const QString kKey =
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\n");
}

// Checks that the settings record survives the trip through the store, from defaults to stored
// text and back. LoadConfig() and SaveConfig() take no store argument, yet they see what
// writeUser() put there, so a test has to create its TestStore before the first load.
class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void testDefaults();
    void testRoundTripEveryValue();
    void testStoredForms_data();
    void testStoredForms();
    void testSaveWritesTwentyValuesInOrder();
    void testCol4SurvivesSave();
    void testMissingThreadsBecomesProcessorCount();
    void testDamagedStoreGivesDefaults();
    void testSaveKeepsAnotherProgramsKey();
};

void TestConfig::testDefaults() {
    TestStore store;
    // Set before the load, because a missing thread count is filled in while LoadConfig() runs;
    // the 6 then comes back in c.threads.
    SetProcessorCountForTesting(6);
    Tmyconfig c;
    LoadConfig(c);
    // Comes ahead of the checks: a failing QCOMPARE returns from the function, so a call further
    // down could be skipped and leave the pinned count to later tests.
    SetProcessorCountForTesting(0);
    QCOMPARE(c.path, GetExecutableFolder());
    QCOMPARE(c.recent, GetExecutableFolder());
    QCOMPARE(c.output, GetPicturesFolder());
    QCOMPARE(c.width, -1);
    QCOMPARE(c.height, -1);
    QCOMPARE(QList<int>({c.col0, c.col1, c.col2, c.col3, c.col4}),
             QList<int>({300, 150, 100, 100, 100}));
    QCOMPARE(c.jpgquality, 100);
    QCOMPARE(c.codec, 0);
    QCOMPARE(c.recurse, true);
    QCOMPARE(c.checkupdates, true);
    QCOMPARE(c.samefolder, false);
    QCOMPARE(c.keepfolder, false);
    QCOMPARE(c.openfolder, false);
    QCOMPARE(c.overwrite, 2);
    QCOMPARE(c.priority, 3);
    QCOMPARE(c.threads, 6);
}

void TestConfig::testRoundTripEveryValue() {
    TestStore store;
    Tmyconfig c;
    LoadConfig(c); // creates the key
    // Nearly all values differ from the defaults, so a field that is not saved or not loaded shows
    // up as a mismatch.
    c.path = QStringLiteral("/opt/lumaport/");
    c.output = QStringLiteral("/home/a/Out put");
    c.recent = QStringLiteral("/home/a/In/");
    c.samefolder = true;
    c.keepfolder = true;
    c.width = 1024;
    c.height = -1;
    c.openfolder = true;
    c.col0 = 1;
    c.col1 = 2;
    c.col2 = 3;
    c.col3 = 4;
    c.col4 = 5;
    c.jpgquality = 55;
    c.codec = 1;
    c.recurse = false;
    c.overwrite = 3;
    c.checkupdates = false;
    c.priority = 6;
    c.threads = 7;
    SaveConfig(c);
    Tmyconfig d;
    LoadConfig(d);
    QCOMPARE(d.path, c.path);
    QCOMPARE(d.output, c.output);
    QCOMPARE(d.recent, c.recent);
    QCOMPARE(d.samefolder, true);
    QCOMPARE(d.keepfolder, true);
    QCOMPARE(d.width, 1024);
    QCOMPARE(d.height, -1);
    QCOMPARE(d.openfolder, true);
    QCOMPARE(QList<int>({d.col0, d.col1, d.col2, d.col3, d.col4}), QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(d.jpgquality, 55);
    QCOMPARE(d.codec, 1);
    QCOMPARE(d.recurse, false);
    QCOMPARE(d.overwrite, 3);
    QCOMPARE(d.checkupdates, false);
    QCOMPARE(d.priority, 6);
    QCOMPARE(d.threads, 7);
}

void TestConfig::testStoredForms_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedLine");
    // Nonzero reads as true, and saving writes the bool back as 1 rather than the 5 that was
    // found.
    QTest::newRow("recurse 5 reads true, saved as 1") << "\"recurse\"=dword:00000005"
                                                      << "recurse"
                                                      << "\"recurse\"=dword:00000001";
    // 0xffffffff is 4294967295, which is -1 in a signed 32-bit int and has the same bits when
    // written again.
    QTest::newRow("width 4294967295 reads -1") << "\"width\"=dword:ffffffff"
                                               << "width"
                                               << "\"width\"=dword:ffffffff";
    // The default is true, so a stored 0 has to be told apart from a missing value.
    QTest::newRow("checkupdates 0 stays false") << "\"checkupdates\"=dword:00000000"
                                                << "checkupdates"
                                                << "\"checkupdates\"=dword:00000000";
}

void TestConfig::testStoredForms() {
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, savedLine);
    TestStore store;
    store.writeUser(kKey + line + u'\n');
    Tmyconfig c;
    LoadConfig(c);
    // The field has to be named in code, so a new row also needs a branch here; the last else
    // takes any unmatched name as checkupdates.
    if (name == QLatin1String("recurse"))
        QCOMPARE(c.recurse, true);
    else if (name == QLatin1String("width"))
        QCOMPARE(c.width, -1);
    else
        QCOMPARE(c.checkupdates, false);
    SaveConfig(c);
    QVERIFY2(store.readUser().contains(savedLine), qPrintable(store.readUser()));
}

void TestConfig::testSaveWritesTwentyValuesInOrder() {
    TestStore store;
    Tmyconfig c;
    LoadConfig(c);
    SaveConfig(c);
    QStringList names;
    // Value lines start with a quote, which leaves out the key's header line. The text between the
    // first two quotes is the name, so "path"="/x/" gives path.
    for (const QString& l : store.readUser().split(u'\n'))
        if (l.startsWith(u'"'))
            names << l.section(u'"', 1, 1);
    // One comparison covers names, order and number, so an extra value fails as well as a missing
    // one.
    QCOMPARE(names, QStringList({"path",    "output",    "recent",       "samefolder", "keepfolder",
                                 "width",   "height",    "openfolder",   "col0",       "col1",
                                 "col2",    "col3",      "col4",         "jpgquality", "codec",
                                 "recurse", "overwrite", "checkupdates", "priority",   "threads"}));
}

void TestConfig::testCol4SurvivesSave() {
    TestStore store;
    store.writeUser(kKey + QStringLiteral("\"col4\"=dword:0000004d\n"));
    Tmyconfig c;
    LoadConfig(c);
    QCOMPARE(c.col4, 77);
    c.col0 = 10;
    SaveConfig(c);
    QVERIFY(store.readUser().contains(QStringLiteral("\"col4\"=dword:0000004d")));
}

void TestConfig::testMissingThreadsBecomesProcessorCount() {
    TestStore store;
    // The key exists but lacks threads, while testDefaults() writes no key at all. Reading
    // priority as 1, not the default 3, proves the key was used.
    store.writeUser(kKey + QStringLiteral("\"priority\"=dword:00000001\n"));
    SetProcessorCountForTesting(3);
    Tmyconfig c;
    LoadConfig(c);
    SetProcessorCountForTesting(0);
    QCOMPARE(c.threads, 3);
    QCOMPARE(c.priority, 1);
}

void TestConfig::testDamagedStoreGivesDefaults() {
    TestStore store;
    // The length is given because the text holds a zero character, where a plain C string would
    // end.
    store.writeUser(QString::fromLatin1("\xff\xfe\x00garbage\x01\x02[[[\"", 14));
    Tmyconfig c;
    LoadConfig(c);
    QCOMPARE(c.jpgquality, 100);
    QCOMPARE(c.overwrite, 2);
    SaveConfig(c);
    Tmyconfig d;
    LoadConfig(d);
    QCOMPARE(d.jpgquality, 100);
}

void TestConfig::testSaveKeepsAnotherProgramsKey() {
    TestStore store;
    store.writeUser(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\other\\Settings]\n"
                                   "\"path\"=\"/opt/other/\"\n"));
    Tmyconfig c;
    LoadConfig(c);
    SaveConfig(c);
    // Read back through the registry class rather than as text, so the check does not depend on
    // how a save lays out the file.
    TRegistry reg;
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\Tarnwick\\other\\Settings"), false));
    QCOMPARE(reg.ReadString(QStringLiteral("path")), QStringLiteral("/opt/other/"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
