// Loading and saving the settings record.
#include "core/settings/machine.h"
#include "core/settings/settings.h"
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
const QString kKey =
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\n");
}

class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void testDefaults();
    void testRoundTripEveryValue();
    void testStoredForms_data();
    void testStoredForms();
    void testSaveWritesEveryValueInOrder();
    void testCol4SurvivesSave();
    void testMissingThreadsBecomesProcessorCount();
    void testDamagedStoreGivesDefaults();
    void testSaveKeepsAnotherProgramsKey();
};

void TestConfig::testDefaults() {
    TestStore store;
    setProcessorCountForTesting(6);
    Settings c;
    loadSettings(c);
    setProcessorCountForTesting(0);
    QCOMPARE(c.path, executableFolder());
    QCOMPARE(c.recent, executableFolder());
    QCOMPARE(c.output, picturesFolder());
    QCOMPARE(c.width, -1);
    QCOMPARE(c.height, -1);
    QCOMPARE(QList<int>({c.col0, c.col1, c.col2, c.col3, c.col4}),
             QList<int>({300, 150, 100, 100, 100}));
    QCOMPARE(c.jpgquality, 100);
    QCOMPARE(c.jpggainmap, true);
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
    Settings c;
    loadSettings(c); // creates the key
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
    c.jpggainmap = false;
    c.codec = 1;
    c.recurse = false;
    c.overwrite = 3;
    c.checkupdates = false;
    c.priority = 6;
    c.threads = 7;
    saveSettings(c);
    Settings d;
    loadSettings(d);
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
    QCOMPARE(d.jpggainmap, false);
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
    QTest::newRow("recurse 5 reads true, saved as 1") << "\"recurse\"=dword:00000005"
                                                      << "recurse"
                                                      << "\"recurse\"=dword:00000001";
    QTest::newRow("width 4294967295 reads -1") << "\"width\"=dword:ffffffff"
                                               << "width"
                                               << "\"width\"=dword:ffffffff";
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
    Settings c;
    loadSettings(c);
    if (name == QLatin1String("recurse"))
        QCOMPARE(c.recurse, true);
    else if (name == QLatin1String("width"))
        QCOMPARE(c.width, -1);
    else
        QCOMPARE(c.checkupdates, false);
    saveSettings(c);
    QVERIFY2(store.readUser().contains(savedLine), qPrintable(store.readUser()));
}

void TestConfig::testSaveWritesEveryValueInOrder() {
    TestStore store;
    Settings c;
    loadSettings(c);
    saveSettings(c);
    QStringList names;
    for (const QString& l : store.readUser().split(u'\n'))
        if (l.startsWith(u'"'))
            names << l.section(u'"', 1, 1);
    QCOMPARE(names, QStringList({"path",   "output",  "recent",     "samefolder",   "keepfolder",
                                 "width",  "height",  "openfolder", "col0",         "col1",
                                 "col2",   "col3",    "col4",       "jpgquality",   "jpggainmap",
                                 "codec",  "recurse", "overwrite",  "checkupdates", "priority",
                                 "threads"}));
}

void TestConfig::testCol4SurvivesSave() {
    TestStore store;
    store.writeUser(kKey + QStringLiteral("\"col4\"=dword:0000004d\n"));
    Settings c;
    loadSettings(c);
    QCOMPARE(c.col4, 77);
    c.col0 = 10;
    saveSettings(c);
    QVERIFY(store.readUser().contains(QStringLiteral("\"col4\"=dword:0000004d")));
}

void TestConfig::testMissingThreadsBecomesProcessorCount() {
    TestStore store;
    store.writeUser(kKey + QStringLiteral("\"priority\"=dword:00000001\n"));
    setProcessorCountForTesting(3);
    Settings c;
    loadSettings(c);
    setProcessorCountForTesting(0);
    QCOMPARE(c.threads, 3);
    QCOMPARE(c.priority, 1);
}

void TestConfig::testDamagedStoreGivesDefaults() {
    TestStore store;
    store.writeUser(QString::fromLatin1("\xff\xfe\x00garbage\x01\x02[[[\"", 14));
    Settings c;
    loadSettings(c);
    QCOMPARE(c.jpgquality, 100);
    QCOMPARE(c.overwrite, 2);
    saveSettings(c);
    Settings d;
    loadSettings(d);
    QCOMPARE(d.jpgquality, 100);
}

void TestConfig::testSaveKeepsAnotherProgramsKey() {
    TestStore store;
    store.writeUser(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\other\\Settings]\n"
                                   "\"path\"=\"/opt/other/\"\n"));
    Settings c;
    loadSettings(c);
    saveSettings(c);
    SettingsStore reg;
    QVERIFY(reg.openKey(QStringLiteral("Software\\Tarnwick\\other\\Settings"), false));
    QCOMPARE(reg.stringValue(QStringLiteral("path")), QStringLiteral("/opt/other/"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_settings.moc"
