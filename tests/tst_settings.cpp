// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the settings record.
#include "core/conversion/conversion_options.h"
#include "core/settings/machine.h"
#include "core/settings/settings.h"
#include "core/settings/settings_model.h"
#include "core/settings/share_summary.h"
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {
using heifconvert::ExistingOutput;

// Checks that the settings record survives the trip between memory and the stored text, and that
// it turns into the right conversion options and summary line. Most tests put text into a
// TestStore or start with nothing in it, call loadSettings, compare fields, then save and read the
// text or load it into a second record. Others fill a Settings by hand and pass it to
// conversionOptions or shareSummary without touching a store. Tables feed many tests, one row for
// each case. kKey is the section header that must stand before stored lines for loadSettings to
// find them.
const QString kKey =
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\n");
} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once for each row, so the two
// names must stay paired.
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
    void testShareChoicesReachTheOptions_data();
    void testShareChoicesReachTheOptions();
    void testDefaultStoreGivesTheLibrarysShareDefaults();
    void testShareSummary_data();
    void testShareSummary();
};

// Nothing is put into the store first, so each field compared here gets its value from the
// defaults alone. The thread count has no fixed default: it follows the processor count, which is
// why that is set to 6 for the load.
void TestConfig::testDefaults() {
    TestStore store;
    setProcessorCountForTesting(6);
    Settings c;
    loadSettings(c);
    // Set back before the first comparison, because a failing QCOMPARE returns from the function
    // at once and would leave the count of 6 in force for the tests that follow.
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
    QCOMPARE(c.resizemode, ResizeMode::full);
    QCOMPARE(c.metadatamode, MetadataMode::keep);
    QCOMPARE(c.srgb, false);
}

// Sets fields away from their defaults, saves, and loads into a fresh record, so a field that
// either direction forgets comes back as its default and fails. Height is the exception: it stays
// at its default of -1. A height other than the default is covered by
// testEveryKeyDefaultAndStoredText, which uses 768.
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
    c.resizemode = ResizeMode::megapixels;
    c.resizepixels = 1600;
    c.resizepercent = 25;
    c.resizemegapixels = 8;
    c.metadatamode = MetadataMode::none;
    c.srgb = true;
    saveSettings(c);
    // A second record, so that what is compared below can only have come through the store and not
    // from values left in c.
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
    QCOMPARE(d.resizemode, ResizeMode::megapixels);
    QCOMPARE(QList<int>({d.resizepixels, d.resizepercent, d.resizemegapixels}),
             QList<int>({1600, 25, 8}));
    QCOMPARE(d.metadatamode, MetadataMode::none);
    QCOMPARE(d.srgb, true);
}

// Each row gives a stored line, the setting it belongs to, and the line that must stand in the
// store after a load and a save. The stored text may differ from the saved one, as a flag accepts
// more numbers than it writes.
void TestConfig::testStoredForms_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedLine");
    // A flag is true for a number other than 0, so 5 loads as true. The record keeps only true or
    // false, so the save writes 1 and the 5 is gone.
    QTest::newRow("recurse 5 reads true, saved as 1") << "\"recurse\"=dword:00000005"
                                                      << "recurse"
                                                      << "\"recurse\"=dword:00000001";
    // The eight hex digits hold 32 bits that are read as a signed number: ffffffff is 4294967295
    // unsigned and -1 signed. Saving -1 gives the same digits again.
    QTest::newRow("width 4294967295 reads -1") << "\"width\"=dword:ffffffff"
                                               << "width"
                                               << "\"width\"=dword:ffffffff";
    // The default of this flag is true, so the row shows that a stored 0 is told apart from a
    // value that is not there.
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
    // The name decides which field is compared, and the last branch takes any other name as
    // checkupdates. A row for a further setting needs a branch of its own here, or it would be
    // compared with the wrong field.
    if (name == QLatin1String("recurse"))
        QCOMPARE(c.recurse, true);
    else if (name == QLatin1String("width"))
        QCOMPARE(c.width, -1);
    else
        QCOMPARE(c.checkupdates, false);
    saveSettings(c);
    // The whole store text is the failure message, since a missing line can only be understood
    // from what was written instead.
    QVERIFY2(store.readUser().contains(savedLine), qPrintable(store.readUser()));
}

// Fixes both the set of names a save writes and their order in the file. The record is saved just
// as loaded, which shows that defaults are written out too and not left away.
void TestConfig::testSaveWritesEveryValueInOrder() {
    TestStore store;
    Settings c;
    loadSettings(c);
    saveSettings(c);
    QStringList names;
    // Only lines that begin with a quote hold values, so the file's heading, the section header
    // and blank lines drop out. Cutting such a line at its quotes gives an empty piece 0 and the
    // name as piece 1: "width"=dword:ffffffff yields width.
    for (const QString& l : store.readUser().split(u'\n'))
        if (l.startsWith(u'"'))
            names << l.section(u'"', 1, 1);
    // The lists are compared position by position, so a missing, extra, doubled or moved name
    // fails. A new setting must be added here at its place, and as a row in
    // testEveryKeyDefaultAndStoredText_data.
    QCOMPARE(names, QStringList({"path",          "output",
                                 "recent",        "samefolder",
                                 "keepfolder",    "width",
                                 "height",        "openfolder",
                                 "col0",          "col1",
                                 "col2",          "col3",
                                 "col4",          "jpgquality",
                                 "jpggainmap",    "codec",
                                 "recurse",       "overwrite",
                                 "checkupdates",  "priority",
                                 "threads",       "jpgprogressive",
                                 "pngsmaller",    "webpquality",
                                 "webplossless",  "avifquality",
                                 "avifspeed",     "thumbnails",
                                 "resizemode",    "resizepixels",
                                 "resizepercent", "resizemegapixels",
                                 "metadatamode",  "srgb"}));
}

// A column width that was loaded and not touched must still be there after another one has
// changed. Hex 4d is 4 * 16 + 13 = 77, which differs from the default of 100, so falling back to
// the default would show.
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

// The key exists here but lacks the threads value, unlike in testDefaults, where nothing is stored
// at all. Only the missing value is filled in, from the processor count of 3; the stored priority
// 1 is still read as lowest.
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

// Content that is no settings text must neither stop the load nor the save after it. The second
// load shows that the store can still be used once the save has gone over the damaged content.
void TestConfig::testDamagedStoreGivesDefaults() {
    TestStore store;
    // The length is given because the third byte is zero: without it the text would end there and
    // only the first two characters would reach the store.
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

// The store is shared by several keys, so saving ours must carry the others along. The foreign key
// holds a value named path on purpose: our record has one too, and a save that mixed up the keys
// would overwrite it.
void TestConfig::testSaveKeepsAnotherProgramsKey() {
    TestStore store;
    store.writeUser(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarnwick\\other\\Settings]\n"
                                   "\"path\"=\"/opt/other/\"\n"));
    Settings c;
    loadSettings(c);
    saveSettings(c);
    SettingsStore reg;
    // Opened without creating, so a key that was lost in the save fails here and is not made anew,
    // empty.
    QVERIFY(reg.openKey(QStringLiteral("Software\\Tarnwick\\other\\Settings"), false));
    QCOMPARE(reg.stringValue(QStringLiteral("path")), QStringLiteral("/opt/other/"));
}

// One row for each setting: its default, another value, and the exact line that value is stored
// as. Values travel as QVariant because the settings differ in type; choices such as codec or
// priority appear as their plain numbers.
void TestConfig::testEveryKeyDefaultAndStoredText_data() {
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QVariant>("expectedDefault");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storedLine");
    setProcessorCountForTesting(6);
    const QString exe = executableFolder();
    const QString pictures = picturesFolder();
    setProcessorCountForTesting(0);
    // The row takes its name from the settings table itself, so a failure names the setting as it
    // is stored. This also means that a second row for the same key needs a name of its own, as
    // codec avif has.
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
    // Numbers are stored as eight hex digits: 1024 is 4 * 256, hence 00000400, and the 768 of the
    // next row is 3 * 256, hence 00000300.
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
    // The highest format number, stored as 3 and read back as 3, so the upper end of the codec
    // range of 0 to 3 is known to be accepted.
    QTest::newRow("codec avif") << K::codec << QVariant(0) << QVariant(3)
                                << QStringLiteral(R"("codec"=dword:00000003)");
    row(K::recurse, true, false, R"("recurse"=dword:00000000)");
    row(K::overwrite, 2, 3, R"("overwrite"=dword:00000003)");
    row(K::checkupdates, true, false, R"("checkupdates"=dword:00000000)");
    row(K::priority, 3, 6, R"("priority"=dword:00000006)");
    // The default of 6 is not a constant: it is the processor count that the test function sets
    // before loading. Both numbers must change together.
    row(K::threads, 6, 7, R"("threads"=dword:00000007)");
    row(K::jpgprogressive, false, true, R"("jpgprogressive"=dword:00000001)");
    row(K::pngsmaller, false, true, R"("pngsmaller"=dword:00000001)");
    row(K::webpquality, 90, 75, R"("webpquality"=dword:0000004b)");
    row(K::webplossless, false, true, R"("webplossless"=dword:00000001)");
    row(K::avifquality, 70, 55, R"("avifquality"=dword:00000037)");
    row(K::avifspeed, 8, 3, R"("avifspeed"=dword:00000003)");
    row(K::thumbnails, false, true, R"("thumbnails"=dword:00000001)");
    row(K::resizemode, 0, 1, R"("resizemode"=dword:00000001)");
    row(K::resizepixels, 2048, 1600, R"("resizepixels"=dword:00000640)");
    row(K::resizepercent, 50, 25, R"("resizepercent"=dword:00000019)");
    row(K::resizemegapixels, 12, 8, R"("resizemegapixels"=dword:00000008)");
    row(K::metadatamode, 0, 2, R"("metadatamode"=dword:00000002)");
    row(K::srgb, false, true, R"("srgb"=dword:00000001)");
    // Catches a setting added to the table without a row here, as the rows above cover 34 keys.
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(settingsTable().size(), size_t(34));
}

// Takes one setting through its whole life: default after a load from an empty store, change by
// key, save, exact stored text, and load into a new record. It goes through settingValue and
// setSettingValue, so the access by key is checked together with the storage.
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
    // The added line end makes the match reach to the end of the stored line. Without it, a stored
    // text with something more behind the expected value would pass as well.
    QVERIFY2(store.readUser().contains(storedLine + u'\n'), qPrintable(store.readUser()));
    Settings d;
    loadSettings(d);
    // This load runs without the processor count of 6, which does no harm to the threads row: its
    // 7 is in the store, so no default is needed.
    QCOMPARE(settingValue(d, key), value);
}

// The model tells its listeners about a change only when a value really differs after the edit. It
// is the result that counts, not the assignment.
void TestConfig::testEditSignalsWhatChanged() {
    TestStore store;
    SettingsModel model;
    model.load();
    QList<SettingKey> changed;
    // Connected after load, so the list holds only what the edits below report.
    connect(&model, &SettingsModel::changed, this, [&](SettingKey key) { changed << key; });
    model.edit([](Settings& s) {
        s.threads = s.threads + 1;
        s.openfolder = !s.openfolder;
        s.recurse = s.recurse; // the same value is no change
    });
    // One edit of two settings gives two signals, in the order in which the settings are saved and
    // not in the order of the assignments: threads was set first, yet openfolder comes first. The
    // recurse line leaves its value as it was and gives none.
    QCOMPARE(changed, QList<SettingKey>({SettingKey::openfolder, SettingKey::threads}));
    changed.clear();
    // Nothing is stored, so overwrite already is ask after the load, and setting it again must
    // stay silent.
    model.edit([](Settings& s) { s.overwrite = ExistingOutput::ask; }); // the default
    QVERIFY(changed.isEmpty());
    model.edit([](Settings& s) { s.overwrite = ExistingOutput::skip; });
    QCOMPARE(changed, QList<SettingKey>({SettingKey::overwrite}));
    QCOMPARE(model.values().overwrite, ExistingOutput::skip);
}

// A stored value outside its range stands for no choice at all: the default is used, said in a
// warning, and saved over it.
void TestConfig::testOutOfRangeBecomesDefault_data() {
    // The line is what the store holds at first, savedLine what must be there after a load and a
    // save. The warning is compared word for word, so its wording, the range and the default it
    // names are part of what is fixed here.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("warning"); // empty: the value is used as stored
    QTest::addColumn<QString>("savedLine");
    QTest::newRow("codec 7") << "\"codec\"=dword:00000007"
                             << "The stored value 7 of \"codec\" is out of range (0 to 3): the "
                                "default 0 is used."
                             << "\"codec\"=dword:00000000";
    // The digits ffffffff are read as -1 before the range is checked, so the value falls below 0
    // and the warning says -1, not 4294967295.
    QTest::newRow("codec -1") << "\"codec\"=dword:ffffffff"
                              << "The stored value -1 of \"codec\" is out of range (0 to 3): the "
                                 "default 0 is used."
                              << "\"codec\"=dword:00000000";
    // The overwrite rule keeps an unknown value: the settings window then shows no choice.
    QTest::newRow("overwrite 9 is kept") << "\"overwrite\"=dword:00000009"
                                         << ""
                                         << "\"overwrite\"=dword:00000009";
    // Small but not negative: 5 lies under the lower end of 10. The default of 100 is saved as hex
    // 64, since 6 * 16 + 4 = 100.
    QTest::newRow("jpgquality 5") << "\"jpgquality\"=dword:00000005"
                                  << "The stored value 5 of \"jpgquality\" is out of range (10 to "
                                     "100): the default 100 is used."
                                  << "\"jpgquality\"=dword:00000064";
    QTest::newRow("resizemode 4") << "\"resizemode\"=dword:00000004"
                                  << "The stored value 4 of \"resizemode\" is out of range (0 to "
                                     "3): the default 0 is used."
                                  << "\"resizemode\"=dword:00000000";
    QTest::newRow("resizepixels 0") << "\"resizepixels\"=dword:00000000"
                                    << "The stored value 0 of \"resizepixels\" is out of range (1 "
                                       "to 1000000): the default 2048 is used."
                                    << "\"resizepixels\"=dword:00000800";
    // Hex 65 is 101, one past the upper end, and so the first value that is refused. The default
    // of 50 is saved as hex 32. Together with the row for 100 further down this fixes the exact
    // border.
    QTest::newRow("resizepercent 101") << "\"resizepercent\"=dword:00000065"
                                       << "The stored value 101 of \"resizepercent\" is out of "
                                          "range (1 to 100): the default 50 is used."
                                       << "\"resizepercent\"=dword:00000032";
    QTest::newRow("resizemegapixels -1")
        << "\"resizemegapixels\"=dword:ffffffff"
        << "The stored value -1 of \"resizemegapixels\" is out of range (1 to 10000): the "
           "default 12 is used."
        << "\"resizemegapixels\"=dword:0000000c";
    QTest::newRow("metadatamode 3") << "\"metadatamode\"=dword:00000003"
                                    << "The stored value 3 of \"metadatamode\" is out of range (0 "
                                       "to 2): the default 0 is used."
                                    << "\"metadatamode\"=dword:00000000";
    // The ends of a range belong to it: hex 64 is 100, the highest percent allowed, so there is no
    // warning and the save writes the same value back.
    QTest::newRow("resizepercent 100 is in range") << "\"resizepercent\"=dword:00000064"
                                                   << ""
                                                   << "\"resizepercent\"=dword:00000064";
    QTest::newRow("codec 1 is in range") << "\"codec\"=dword:00000001"
                                         << ""
                                         << "\"codec\"=dword:00000001";
}

// Checks the three results of one load: the value in use, seen through what is saved, the warning,
// and the stored line being replaced.
void TestConfig::testOutOfRangeBecomesDefault() {
    QFETCH(QString, line);
    QFETCH(QString, warning);
    QFETCH(QString, savedLine);
    TestStore store;
    store.writeUser(kKey + line + u'\n');
    Settings c;
    const QStringList warnings = loadSettings(c);
    // An empty warning in the row stands for an empty list, not for a list with one empty text.
    // Comparing whole lists also fails when a second warning turns up.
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
    // Only the folder around the store is made; the store's own path must stay free, because the
    // folder or pipe of this row is put there next.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (kind == "folder")
        QVERIFY(QDir().mkdir(file));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    Settings c;
    const QStringList warnings = loadSettings(c);
    QCOMPARE(warnings.size(), 1);
    // The message must name the path and the reason, so that a user can find what stands in the
    // way of the settings.
    QVERIFY2(warnings.first().contains(file + " cannot be used (not a regular file)"),
             qPrintable(warnings.first()));
    QCOMPARE(c.codec, OutputFormat::jpeg);
    QCOMPARE(c.overwrite, ExistingOutput::ask);
    // Changed from the default so that the save really has something new to write, and a save that
    // went ahead would matter.
    c.codec = OutputFormat::png;
    saveSettings(c);
    // The three checks together show that the save left the thing in place: a folder is still a
    // folder, nothing was swapped for a regular file, and the path was not removed.
    QCOMPARE(QFileInfo(file).isDir(), kind == "folder");
    QVERIFY(!QFileInfo(file).isFile());
    QVERIFY(QFileInfo(file).exists());
}

// The library's options take the quality (and lossless, speed) of the format the run writes;
// a format number outside the formats (which loading never leaves) stands for the nearest one.
void TestConfig::testOptionsFollowTheChosenFormat_data() {
    // With the numbers the test sets, JPEG gives 55, WebP 65 and AVIF 45. PNG takes the JPEG
    // number. Lossless is 1 for WebP alone although the setting is on in every row, and a format
    // without a speed gets -1.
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
    // Filled by hand and not loaded, because a load would replace the codec numbers 7 and -1 by
    // the default before conversionOptions saw them. The three qualities differ so that a number
    // taken from the wrong format shows.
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
    // The record says false to the gain map and the flag says no to it, so the sense is turned
    // round. It is expected in every row, whatever the format.
    QVERIFY(options.flags & HEIFCONVERT_NO_GAIN_MAP);
}

// What the store says of photos to share reaches the library's options: the size mode with its
// own number (the other modes' numbers unused), the metadata and the colours.
void TestConfig::testShareChoicesReachTheOptions_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("resize");
    QTest::addColumn<int>("resizeValue");
    QTest::addColumn<int>("metadata");
    QTest::addColumn<int>("colour");
    // All three numbers are stored at once, 2048, 25 and 12 in decimal, so a mode that picked the
    // number of another mode would give a wrong result.
    const QString numbers = QStringLiteral("\"resizepixels\"=dword:00000800\n"
                                           "\"resizepercent\"=dword:00000019\n"
                                           "\"resizemegapixels\"=dword:0000000c\n");
    // Builds one stored line with its own line end, so that lines can simply be joined. The number
    // is padded with zeros to eight hex digits: 300 becomes 0000012c.
    const auto line = [](const char* name, int value) {
        return QStringLiteral("\"%1\"=dword:%2\n")
            .arg(QLatin1String(name))
            .arg(uint(value), 8, 16, QChar(u'0'));
    };
    QTest::newRow("nothing stored")
        << QString() << int(HEIFCONVERT_RESIZE_NONE) << 0 << int(HEIFCONVERT_METADATA_KEEP)
        << int(HEIFCONVERT_COLOUR_KEEP);
    // All the numbers are there, but full size uses none of them, so the value handed on must be
    // 0.
    QTest::newRow("full size keeps no number")
        << numbers + line("resizemode", 0) << int(HEIFCONVERT_RESIZE_NONE) << 0
        << int(HEIFCONVERT_METADATA_KEEP) << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("longest side") << numbers + line("resizemode", 1)
                                  << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 2048
                                  << int(HEIFCONVERT_METADATA_KEEP) << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("percent") << numbers + line("resizemode", 2) << int(HEIFCONVERT_RESIZE_PERCENT)
                             << 25 << int(HEIFCONVERT_METADATA_KEEP)
                             << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("megapixels") << numbers + line("resizemode", 3)
                                << int(HEIFCONVERT_RESIZE_MEGAPIXELS) << 12
                                << int(HEIFCONVERT_METADATA_KEEP) << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("longest side, its default number")
        << line("resizemode", 1) << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 2048
        << int(HEIFCONVERT_METADATA_KEEP) << int(HEIFCONVERT_COLOUR_KEEP);
    // Two steps meet here: loading finds 300 outside 1 to 100 and puts the default of 50 in its
    // place, and only that 50 reaches the options.
    QTest::newRow("percent out of range: its default")
        << line("resizemode", 2) + line("resizepercent", 300) << int(HEIFCONVERT_RESIZE_PERCENT)
        << 50 << int(HEIFCONVERT_METADATA_KEEP) << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("no location") << line("metadatamode", 1) << int(HEIFCONVERT_RESIZE_NONE) << 0
                                 << int(HEIFCONVERT_METADATA_NO_LOCATION)
                                 << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("no metadata") << line("metadatamode", 2) << int(HEIFCONVERT_RESIZE_NONE) << 0
                                 << int(HEIFCONVERT_METADATA_NONE) << int(HEIFCONVERT_COLOUR_KEEP);
    QTest::newRow("srgb") << line("srgb", 1) << int(HEIFCONVERT_RESIZE_NONE) << 0
                          << int(HEIFCONVERT_METADATA_KEEP) << int(HEIFCONVERT_COLOUR_SRGB);
    QTest::newRow("all three") << numbers + line("resizemode", 1) + line("metadatamode", 1) +
                                      line("srgb", 1)
                               << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 2048
                               << int(HEIFCONVERT_METADATA_NO_LOCATION)
                               << int(HEIFCONVERT_COLOUR_SRGB);
}

// Goes the whole way from stored text through loadSettings to conversionOptions, so a choice that
// is read correctly but not passed on fails as well.
void TestConfig::testShareChoicesReachTheOptions() {
    QFETCH(QString, stored);
    QFETCH(int, resize);
    QFETCH(int, resizeValue);
    QFETCH(int, metadata);
    QFETCH(int, colour);
    TestStore store;
    store.writeUser(kKey + stored);
    Settings c;
    loadSettings(c);
    const heifconvert_options options = conversionOptions(c);
    QCOMPARE(options.resize, resize);
    QCOMPARE(options.resize_value, resizeValue);
    QCOMPARE(options.metadata, metadata);
    QCOMPARE(options.colour, colour);
}

// An existing store (none of the new values in it) converts as before they existed: every
// choice of a shared photo is the library's default, whatever the format.
void TestConfig::testDefaultStoreGivesTheLibrarysShareDefaults() {
    TestStore store;
    // Hex 50 is a JPEG quality of 80. With this one value the key exists but knows nothing of
    // sizes, metadata or colours.
    store.writeUser(kKey + QStringLiteral("\"jpgquality\"=dword:00000050\n"));
    Settings c;
    loadSettings(c);
    heifconvert_options library{};
    // The library fills in its own defaults, and the comparison is made against those and not
    // against numbers written here, so the test keeps its meaning if the library changes them.
    heifconvert_options_init(&library);
    for (const OutputFormat format :
         {OutputFormat::jpeg, OutputFormat::png, OutputFormat::webp, OutputFormat::avif}) {
        // Only the format changes from round to round. Quality is not compared, since that comes
        // from the settings and differs by format.
        c.codec = format;
        const heifconvert_options options = conversionOptions(c);
        QCOMPARE(options.version, library.version);
        QCOMPARE(options.resize, library.resize);
        QCOMPARE(options.resize_value, library.resize_value);
        QCOMPARE(options.metadata, library.metadata);
        QCOMPARE(options.colour, library.colour);
    }
}

// The main window's line: each choice that differs from its default, in the order size,
// metadata, colours; nothing when all are defaults. A mode's number is the one of that mode.
void TestConfig::testShareSummary_data() {
    // The choices travel as plain numbers and are turned back into their types in the test. The
    // numbers in the expected texts come from there too: 2000 pixels, 50 percent and 12
    // megapixels.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("metadata");
    QTest::addColumn<bool>("srgb");
    QTest::addColumn<QString>("summary");
    const int full = int(ResizeMode::full), side = int(ResizeMode::longestSide),
              percent = int(ResizeMode::percent), mp = int(ResizeMode::megapixels);
    const int keep = int(MetadataMode::keep), noLocation = int(MetadataMode::noLocation),
              none = int(MetadataMode::none);
    QTest::newRow("all defaults") << full << keep << false << QString();
    QTest::newRow("longest side") << side << keep << false << "Longest side 2000 px";
    QTest::newRow("percent") << percent << keep << false << "50 %";
    QTest::newRow("megapixels") << mp << keep << false << "At most 12 MP";
    QTest::newRow("location") << full << noLocation << false << "location removed";
    QTest::newRow("metadata") << full << none << false << "metadata removed";
    QTest::newRow("srgb") << full << keep << true << "sRGB";
    // The dot with its spaces stands only between two parts, so three choices have two of them,
    // and a single choice has none before or after it.
    QTest::newRow("all three") << side << noLocation << true
                               << "Longest side 2000 px \u00b7 location removed \u00b7 sRGB";
    QTest::newRow("percent and no metadata")
        << percent << none << false << "50 % \u00b7 metadata removed";
    QTest::newRow("megapixels in sRGB") << mp << keep << true << "At most 12 MP \u00b7 sRGB";
}

void TestConfig::testShareSummary() {
    QFETCH(int, mode);
    QFETCH(int, metadata);
    QFETCH(bool, srgb);
    QFETCH(QString, summary);
    Settings s;
    s.resizemode = ResizeMode(mode);
    // All three numbers are set in every row and the mode selects one of them, so a summary using
    // another mode's number fails. The 2000 differs from the default of 2048, which shows that the
    // record's own number is printed.
    s.resizepixels = 2000;
    s.resizepercent = 50;
    s.resizemegapixels = 12;
    s.metadatamode = MetadataMode(metadata);
    s.srgb = srgb;
    QCOMPARE(shareSummary(s), summary);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_settings.moc"
