// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the settings record.
#include "core/conversion/conversion_options.h"
#include "core/settings/machine.h"
#include "core/settings/settings.h"
#include "core/settings/settings_model.h"
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {
using heifconvert::ExistingOutput;

const QString kKey =
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\n");
} // namespace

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
    void testEveryKeyDefaultAndStoredText_data();
    void testEveryKeyDefaultAndStoredText();
    void testEditSignalsWhatChanged();
    void testOutOfRangeBecomesDefault_data();
    void testOutOfRangeBecomesDefault();
    void testUnusableStoreGivesDefaultsAndIsNotWritten_data();
    void testUnusableStoreGivesDefaultsAndIsNotWritten();
    void testOptionsFollowTheChosenFormat_data();
    void testOptionsFollowTheChosenFormat();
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
    QCOMPARE(c.codec, OutputFormat::jpeg);
    QCOMPARE(c.recurse, true);
    QCOMPARE(c.checkupdates, true);
    QCOMPARE(c.samefolder, false);
    QCOMPARE(c.keepfolder, false);
    QCOMPARE(c.openfolder, false);
    QCOMPARE(c.overwrite, ExistingOutput::ask);
    QCOMPARE(c.priority, ThreadPriority::normal);
    QCOMPARE(c.threads, 6);
    QCOMPARE(c.jpgprogressive, false);
    QCOMPARE(c.pngsmaller, false);
    QCOMPARE(c.thumbnails, false);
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
    c.recurse = false;
    c.overwrite = ExistingOutput::rename;
    c.checkupdates = false;
    c.priority = ThreadPriority::timeCritical;
    c.threads = 7;
    c.jpgprogressive = true;
    c.pngsmaller = true;
    c.codec = OutputFormat::webp;
    c.webpquality = 65;
    c.webplossless = true;
    c.avifquality = 45;
    c.avifspeed = 4;
    c.thumbnails = true;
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
    QCOMPARE(d.codec, OutputFormat::webp);
    QCOMPARE(d.recurse, false);
    QCOMPARE(d.overwrite, ExistingOutput::rename);
    QCOMPARE(d.checkupdates, false);
    QCOMPARE(d.priority, ThreadPriority::timeCritical);
    QCOMPARE(d.threads, 7);
    QCOMPARE(d.jpgprogressive, true);
    QCOMPARE(d.pngsmaller, true);
    QCOMPARE(d.webpquality, 65);
    QCOMPARE(d.webplossless, true);
    QCOMPARE(d.avifquality, 45);
    QCOMPARE(d.avifspeed, 4);
    QCOMPARE(d.thumbnails, true);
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
    QCOMPARE(names, QStringList({"path",         "output",         "recent",       "samefolder",
                                 "keepfolder",   "width",          "height",       "openfolder",
                                 "col0",         "col1",           "col2",         "col3",
                                 "col4",         "jpgquality",     "jpggainmap",   "codec",
                                 "recurse",      "overwrite",      "checkupdates", "priority",
                                 "threads",      "jpgprogressive", "pngsmaller",   "webpquality",
                                 "webplossless", "avifquality",    "avifspeed",    "thumbnails"}));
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
    QCOMPARE(c.priority, ThreadPriority::lowest);
}

void TestConfig::testDamagedStoreGivesDefaults() {
    TestStore store;
    store.writeUser(QString::fromLatin1("\xff\xfe\x00garbage\x01\x02[[[\"", 14));
    Settings c;
    loadSettings(c);
    QCOMPARE(c.jpgquality, 100);
    QCOMPARE(c.overwrite, ExistingOutput::ask);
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

void TestConfig::testEveryKeyDefaultAndStoredText_data() {
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QVariant>("expectedDefault");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storedLine");
    setProcessorCountForTesting(6);
    const QString exe = executableFolder();
    const QString pictures = picturesFolder();
    setProcessorCountForTesting(0);
    auto row = [](SettingKey key, const QVariant& byDefault, const QVariant& value,
                  const char* line) {
        QTest::newRow(settingEntry(key).name)
            << key << byDefault << value << QString::fromLatin1(line);
    };
    using K = SettingKey;
    row(K::path, exe, QStringLiteral("/opt/lumaport/"), R"("path"="/opt/lumaport/")");
    row(K::output, pictures, QStringLiteral("/home/a/Out put"), R"("output"="/home/a/Out put")");
    row(K::recent, exe, QStringLiteral("/home/a/In/"), R"("recent"="/home/a/In/")");
    row(K::samefolder, false, true, R"("samefolder"=dword:00000001)");
    row(K::keepfolder, false, true, R"("keepfolder"=dword:00000001)");
    row(K::width, -1, 1024, R"("width"=dword:00000400)");
    row(K::height, -1, 768, R"("height"=dword:00000300)");
    row(K::openfolder, false, true, R"("openfolder"=dword:00000001)");
    row(K::col0, 300, 1, R"("col0"=dword:00000001)");
    row(K::col1, 150, 2, R"("col1"=dword:00000002)");
    row(K::col2, 100, 3, R"("col2"=dword:00000003)");
    row(K::col3, 100, 4, R"("col3"=dword:00000004)");
    row(K::col4, 100, 5, R"("col4"=dword:00000005)");
    row(K::jpgquality, 100, 55, R"("jpgquality"=dword:00000037)");
    row(K::jpggainmap, true, false, R"("jpggainmap"=dword:00000000)");
    row(K::codec, 0, 1, R"("codec"=dword:00000001)");
    QTest::newRow("codec avif") << K::codec << QVariant(0) << QVariant(3)
                                << QStringLiteral(R"("codec"=dword:00000003)");
    row(K::recurse, true, false, R"("recurse"=dword:00000000)");
    row(K::overwrite, 2, 3, R"("overwrite"=dword:00000003)");
    row(K::checkupdates, true, false, R"("checkupdates"=dword:00000000)");
    row(K::priority, 3, 6, R"("priority"=dword:00000006)");
    row(K::threads, 6, 7, R"("threads"=dword:00000007)");
    row(K::jpgprogressive, false, true, R"("jpgprogressive"=dword:00000001)");
    row(K::pngsmaller, false, true, R"("pngsmaller"=dword:00000001)");
    row(K::webpquality, 90, 75, R"("webpquality"=dword:0000004b)");
    row(K::webplossless, false, true, R"("webplossless"=dword:00000001)");
    row(K::avifquality, 70, 55, R"("avifquality"=dword:00000037)");
    row(K::avifspeed, 8, 3, R"("avifspeed"=dword:00000003)");
    row(K::thumbnails, false, true, R"("thumbnails"=dword:00000001)");
    QCOMPARE(settingsTable().size(), size_t(28));
}

void TestConfig::testEveryKeyDefaultAndStoredText() {
    QFETCH(SettingKey, key);
    QFETCH(QVariant, expectedDefault);
    QFETCH(QVariant, value);
    QFETCH(QString, storedLine);
    TestStore store;
    setProcessorCountForTesting(6);
    Settings c;
    loadSettings(c);
    setProcessorCountForTesting(0);
    QCOMPARE(settingValue(c, key), expectedDefault);
    setSettingValue(c, key, value);
    saveSettings(c);
    QVERIFY2(store.readUser().contains(storedLine + u'\n'), qPrintable(store.readUser()));
    Settings d;
    loadSettings(d);
    QCOMPARE(settingValue(d, key), value);
}

void TestConfig::testEditSignalsWhatChanged() {
    TestStore store;
    SettingsModel model;
    model.load();
    QList<SettingKey> changed;
    connect(&model, &SettingsModel::changed, this, [&](SettingKey key) { changed << key; });
    model.edit([](Settings& s) {
        s.threads = s.threads + 1;
        s.openfolder = !s.openfolder;
        s.recurse = s.recurse; // the same value is no change
    });
    QCOMPARE(changed, QList<SettingKey>({SettingKey::openfolder, SettingKey::threads}));
    changed.clear();
    model.edit([](Settings& s) { s.overwrite = ExistingOutput::ask; }); // the default
    QVERIFY(changed.isEmpty());
    model.edit([](Settings& s) { s.overwrite = ExistingOutput::skip; });
    QCOMPARE(changed, QList<SettingKey>({SettingKey::overwrite}));
    QCOMPARE(model.values().overwrite, ExistingOutput::skip);
}

// A stored value outside its range stands for no choice at all: the default is used, said in a
// warning, and saved over it.
void TestConfig::testOutOfRangeBecomesDefault_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("warning"); // empty: the value is used as stored
    QTest::addColumn<QString>("savedLine");
    QTest::newRow("codec 7") << "\"codec\"=dword:00000007"
                             << "The stored value 7 of \"codec\" is out of range (0 to 3): the "
                                "default 0 is used."
                             << "\"codec\"=dword:00000000";
    QTest::newRow("codec -1") << "\"codec\"=dword:ffffffff"
                              << "The stored value -1 of \"codec\" is out of range (0 to 3): the "
                                 "default 0 is used."
                              << "\"codec\"=dword:00000000";
    // The overwrite rule keeps an unknown value: the settings window then shows no choice.
    QTest::newRow("overwrite 9 is kept") << "\"overwrite\"=dword:00000009"
                                         << ""
                                         << "\"overwrite\"=dword:00000009";
    QTest::newRow("jpgquality 5") << "\"jpgquality\"=dword:00000005"
                                  << "The stored value 5 of \"jpgquality\" is out of range (10 to "
                                     "100): the default 100 is used."
                                  << "\"jpgquality\"=dword:00000064";
    QTest::newRow("codec 1 is in range") << "\"codec\"=dword:00000001"
                                         << ""
                                         << "\"codec\"=dword:00000001";
}

void TestConfig::testOutOfRangeBecomesDefault() {
    QFETCH(QString, line);
    QFETCH(QString, warning);
    QFETCH(QString, savedLine);
    TestStore store;
    store.writeUser(kKey + line + u'\n');
    Settings c;
    const QStringList warnings = loadSettings(c);
    QCOMPARE(warnings, warning.isEmpty() ? QStringList{} : QStringList{warning});
    saveSettings(c);
    QVERIFY2(store.readUser().contains(savedLine), qPrintable(store.readUser()));
}

// A store that is a folder or a pipe is never opened (a pipe would wait for a writer) and never
// written; the defaults are used and a warning says why.
void TestConfig::testUnusableStoreGivesDefaultsAndIsNotWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe") << "pipe";
}

void TestConfig::testUnusableStoreGivesDefaultsAndIsNotWritten() {
    QFETCH(QString, kind);
    TestStore store;
    const QString file = store.userFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (kind == "folder")
        QVERIFY(QDir().mkdir(file));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    Settings c;
    const QStringList warnings = loadSettings(c);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(file + " cannot be used (not a regular file)"),
             qPrintable(warnings.first()));
    QCOMPARE(c.codec, OutputFormat::jpeg);
    QCOMPARE(c.overwrite, ExistingOutput::ask);
    c.codec = OutputFormat::png;
    saveSettings(c);
    QCOMPARE(QFileInfo(file).isDir(), kind == "folder");
    QVERIFY(!QFileInfo(file).isFile());
    QVERIFY(QFileInfo(file).exists());
}

// The library's options take the quality (and lossless, speed) of the format the run writes;
// a format number outside the formats (which loading never leaves) stands for the nearest one.
void TestConfig::testOptionsFollowTheChosenFormat_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("lossless");
    QTest::addColumn<int>("speed");
    QTest::newRow("jpeg") << 0 << 55 << 0 << -1;
    QTest::newRow("png") << 1 << 55 << 0 << -1;
    QTest::newRow("webp") << 2 << 65 << 1 << -1;
    QTest::newRow("avif") << 3 << 45 << 0 << 4;
    QTest::newRow("past the end: avif") << 7 << 45 << 0 << 4;
    QTest::newRow("negative: jpeg") << -1 << 55 << 0 << -1;
}

void TestConfig::testOptionsFollowTheChosenFormat() {
    QFETCH(int, codec);
    QFETCH(int, quality);
    QFETCH(int, lossless);
    QFETCH(int, speed);
    Settings s;
    s.codec = OutputFormat(codec);
    s.jpgquality = 55;
    s.jpggainmap = false;
    s.webpquality = 65;
    s.webplossless = true;
    s.avifquality = 45;
    s.avifspeed = 4;
    const heifconvert_options options = conversionOptions(s);
    QCOMPARE(options.quality, quality);
    QCOMPARE(options.webp_lossless, lossless);
    QCOMPARE(options.avif_speed, speed);
    QVERIFY(options.flags & HEIFCONVERT_NO_GAIN_MAP);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_settings.moc"
