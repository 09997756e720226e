// SPDX-License-Identifier: GPL-3.0-or-later
// The file properties window: the rows it lists for a file, its tree, stepping along the
// conversion list, and how the main window opens it.
#include "core/app/app_context.h"
#include "core/readers/heif_library.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings.h"
#include "core/settings/texts.h"
#include "support/memory_file_list.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/main_window.h"
#include "ui/properties_window.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// The program's readers, for the test's lifetime.
class ReaderRegistryScope {
public:
    // The readers are registered in the constructor, so a test may use manager() as soon as the
    // object exists.
    ReaderRegistryScope() { manager_.registerReaders(); }
    const ReaderRegistry& manager() const { return manager_; }

private:
    // Declared before the registry because members are built in the order of their declaration and
    // destroyed in reverse: the service exists before the registry is built from it and is still
    // there when the registry goes.
    InProcessHeifService heif_;
    ReaderRegistry manager_{heif_};
};

// Name, value and icon of a row, as one text for comparisons.
QString describe(const ImageProperty& p) {
    // The empty middle part marks a group, which has no value: "Image 0||13" is a group and
    // "Width|64 px|14" a row.
    return p.name + u'|' + p.value + u'|' + QString::number(p.imageIndex);
}

// Flattens the groups in order, each group followed by its rows. The two leading spaces keep a row
// from being taken for a group in a comparison.
QStringList describeAll(const QList<PropertyGroup>& groups) {
    QStringList out;
    for (const PropertyGroup& g : groups) {
        out << describe(g.group);
        for (const ImageProperty& p : g.rows)
            out << QStringLiteral("  ") + describe(p);
    }
    return out;
}

// Counts the groups as well as the rows below them, and goes no deeper than these two levels. For
// three.heic that is 4 groups + 2 common rows + 3 x 6 image rows = 24, which the tests write as 3
// + 7 * 3.
int rowsIn(const QAbstractItemModel& model) {
    int n = 0;
    for (int g = 0; g < model.rowCount(); ++g)
        n += 1 + model.rowCount(model.index(g, 0));
    return n;
}

// The six rows that an image has at least, in the order the window shows them. The depth row is
// fixed to "No", so this fits only files without a depth image, and an HDR row would come after
// these six.
QStringList imageRows(const QString& width, const QString& height, const QString& alpha,
                      const QString& bits, const QString& profile) {
    return {QStringLiteral("  Width|%1 px|14").arg(width),
            QStringLiteral("  Height|%1 px|14").arg(height),
            QStringLiteral("  Has Alpha Channel|%1|14").arg(alpha),
            QStringLiteral("  Has Depth Image|No|14"),
            QStringLiteral("  Luma Bit Depth|%1 bit|14").arg(bits),
            QStringLiteral("  Color Profile|%1|14").arg(profile)};
}

// Runs `trigger`; when it opens the properties window modally, notes its caption and closes it.
struct ModalLook {
    // Stays false when nothing opened, which is a valid result that some tests ask for.
    bool shown = false;
    QString caption;
    int rows = 0;
};
// The trigger blocks in the window's own event loop when it opens one, so the look inside is
// queued beforehand and runs while the trigger is still waiting.
ModalLook openModally(const MainWindow& w, const std::function<void()>& trigger) {
    ModalLook look;
    QTimer::singleShot(0, [&look, &w] {
        auto* form = w.findChild<PropertiesWindow*>();
        // The window may exist as a child of the main window without being on screen, so finding
        // it is not enough: it has to be visible.
        if (form && form->isVisible()) {
            look.shown = true;
            look.caption = form->windowTitle();
            look.rows = rowsIn(*form->properties());
            // Closing the window ends its event loop. Without this the trigger would never return.
            child<QPushButton>(form, "okButton")->click();
        }
    });
    trigger();
    // If nothing opened, the queued look has not run yet. It has to run before this function
    // returns, as it holds a reference to the local result.
    QCoreApplication::processEvents();
    return look;
}

// A private settings store without the update check at start-up, and scripted dialogs, for
// tests that show the main window; no dialog is expected.
struct MainWindowEnvironment {
    // Has to be made before the main window, so that the settings are written and the scripted
    // dialogs are in place by the time the window is built. The members exist before this body
    // runs, so the address of the dialogs is already valid.
    explicit MainWindowEnvironment(AppContext& context) {
        context.setDialogs(&dialogs);
        store.writeUser(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\"
                                       "Settings]\r\n\"checkupdates\"=dword:00000000\r\n"));
    }
    TestStore store;
    ScriptedDialogs dialogs;
};

// Format and image count are fixed texts, whatever the file holds: three.heic gets "1" as well.
// The property rows do not come from here but from the file itself, so the tests still see all
// three images.
FileEntry entryFor(const QString& path) {
    FileEntry item;
    item.fullpath = path;
    // Only the last suffix is cut off: "one.heic" gives "one", and "a.b.heic" would give "a.b".
    item.name = QFileInfo(path).completeBaseName();
    item.format = QStringLiteral("image/heic");
    item.images = QStringLiteral("1");
    return item;
}

} // namespace

// Works from the inside out: first the rows as plain data, then the model that shows them, then
// the window on a list held in memory, and last the same window opened from the main window. A
// failure in an early part usually explains those after it.
class TestProperties : public QObject {
    Q_OBJECT

private slots:
    // Keeps libheif's codec plugins loaded across the registries the tests make.
    void initTestCase() { held_ = std::make_unique<HeifLibrary>(); }
    // Let go after the last test, when the registries, which are local to the tests, are all gone.
    void cleanupTestCase() { held_.reset(); }

    // A fresh context per test: no flag or setting passes from one test to the next.
    void init() { context_ = std::make_unique<AppContext>(); }
    // Main windows are local to the tests, so they are destroyed before the context they were
    // built on.
    void cleanup() { context_.reset(); }

    // ---- the rows ----

    void testRowsOfOneImageFile() {
        ReaderRegistryScope readers;
        const QString path = fixturePath(QStringLiteral("one.heic"));
        const QList<PropertyGroup> groups = propertyGroups(readers.manager(), path);
        // The size is read from disk and formatted by the program's own function, so the fixture
        // may change its length without breaking this test. The wording of sizes is checked
        // separately in testFileSizeText.
        const QStringList expected =
            QStringList{
                QStringLiteral("Common Properties||13"), QStringLiteral("  Format|image/heic|14"),
                QStringLiteral("  File Size|%1|14").arg(formatFileSize(QFileInfo(path).size())),
                QStringLiteral("Image 0||13")} +
            imageRows(QStringLiteral("64"), QStringLiteral("48"), QStringLiteral("No"),
                      QStringLiteral("8"), QStringLiteral("sRGB"));
        QCOMPARE(describeAll(groups), expected);
        // 3 + 7 rows for one image.
        QCOMPARE(expected.size(), 10);
    }

    void testFileSizeText() {
        ReaderRegistryScope readers;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("padded.heic"));
        QFile source(fixturePath(QStringLiteral("one.heic")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Trailing bytes after the boxes do not stop libheif; the size is exactly 1.5 KB.
        QByteArray content = source.readAll();
        // The padding below is 1536 minus the present size, so the fixture has to be smaller than
        // that for the sum to come out right: 1536 / 1024 = 1.5.
        QVERIFY(content.size() < 1536);
        content.append(QByteArray(1536 - content.size(), '\0'));
        file.write(content);
        // Closing writes out what QFile still holds in its buffer. The reader opens the file by
        // its path and would otherwise find it short.
        file.close();
        const QList<PropertyGroup> groups = propertyGroups(readers.manager(), path);
        QVERIFY(!groups.isEmpty());
        // Row 1 of the common group is the file size; row 0 is the format.
        QCOMPARE(groups[0].rows[1].value, QStringLiteral("1.5 KB"));
    }

    void testImageValues_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("image0");
        // The colour profile in words: an nclx description by its common name, an ICC profile
        // by the name it gives itself.
        QTest::newRow("10 bit") << "ten_bit.heic" << imageRows("64", "48", "No", "10", "sRGB");
        // An image without a colour profile still gets the row, with the word "none", so the
        // number of rows stays the same.
        QTest::newRow("no profile") << "noprofile.heic" << imageRows("64", "48", "No", "8", "none");
        QTest::newRow("alpha") << "alpha.heic" << imageRows("64", "48", "Yes", "8", "sRGB");
        QTest::newRow("icc") << "icc.heic"
                             << imageRows("64", "48", "No", "8", "Lumaport test wide gamut");
        QTest::newRow("avif") << "one.avif" << imageRows("64", "48", "No", "8", "sRGB");
    }
    void testImageValues() {
        QFETCH(QString, file);
        QFETCH(QStringList, image0);
        ReaderRegistryScope readers;
        const QStringList rows = describeAll(propertyGroups(readers.manager(), fixturePath(file)));
        // Ten rows for each of these files also means that none has an extra common row, such as a
        // location, or an HDR row.
        QCOMPARE(rows.size(), 10);
        // The first four texts are the common group, its two rows and the heading of the image;
        // the six rows of the image follow.
        QCOMPARE(rows.mid(4), image0);
    }

    // A phone photo adds what a photographer looks for to the common rows.
    void testRowsOfAPhonePhoto() {
        const QString path = corpusPath(QStringLiteral("apple_iphone8plus_irot270_p3_grid.heic"));
        if (path.isEmpty())
            QSKIP("the corpus (../shared/corpus) is not here");
        ReaderRegistryScope readers;
        const QList<PropertyGroup> groups = propertyGroups(readers.manager(), path);
        // One common group and one image.
        QCOMPARE(groups.size(), 2);
        QStringList names;
        for (const ImageProperty& p : groups[0].rows)
            names << p.name;
        // The photo rows come after the two rows that every readable file has, so the positions of
        // format and file size do not depend on what the camera wrote.
        QCOMPARE(names, (QStringList{"Format", "File Size", "Date Taken", "Camera", "Lens",
                                     "Exposure", "Location"}));
        // Positions count from 0: row 3 is the camera in the list above, and in the image group
        // row 5 is the colour profile and row 0 the width, as in imageRows.
        QCOMPARE(groups[0].rows[3].value, QStringLiteral("Apple iPhone 8 Plus"));
        QCOMPARE(groups[1].rows[5].value, QStringLiteral("Display P3"));
        QCOMPARE(groups[1].rows[0].value, QStringLiteral("3024 px"));
    }

    // A file with EXIF or XMP says whether they tell where the photo was taken (what would
    // leave with it unless "Photos to share" removes it); one without either has no such row.
    void testLocationRow_data() {
        // "None" and an empty text are different results here: "None" is a row saying that the
        // metadata holds no location, while the empty text means that the row is missing.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("location"); // empty: no such row
        QTest::newRow("no EXIF or XMP") << fixturePath(QStringLiteral("one.heic")) << QString();
        QTest::newRow("EXIF and XMP, no location")
            << fixturePath(QStringLiteral("exif_rot.heic")) << "None";
        // Without the corpus the rows above still run, so part of the test is left on a machine
        // that has only the fixtures.
        if (!corpusAvailable())
            return;
        QTest::newRow("iPhone without GPS")
            << corpusPath("apple_iphone8plus_irot270_p3_grid.heic") << "None";
        QTest::newRow("iPhone with GPS, AVIF")
            << corpusPath("libvips_iphonexs_photo_ricc_exif.avif") << "Present";
        QTest::newRow("Xiaomi with GPS, grid")
            << corpusPath("xiaomi_m2012k11ag_grid_no_colr.heic") << "Present";
    }
    void testLocationRow() {
        QFETCH(QString, path);
        QFETCH(QString, location);
        ReaderRegistryScope readers;
        const QList<PropertyGroup> groups = propertyGroups(readers.manager(), path);
        QVERIFY(!groups.isEmpty());
        // Collects every row of that name instead of stopping at the first, so a row listed twice
        // fails the comparison as well.
        QStringList found;
        for (const ImageProperty& p : groups[0].rows)
            if (p.name == QLatin1String("Location"))
                found << p.value;
        QCOMPARE(found, location.isEmpty() ? QStringList() : QStringList{location});
    }

    // An image with a gain map or a PQ/HLG picture has a seventh row that names it; an SDR
    // picture has none.
    void testHdrRow_data() {
        // The depth map row guards against taking any extra picture in the file for a gain map,
        // and the 10-bit row against taking a higher bit depth for HDR.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("hdr"); // empty: no such row
        QTest::newRow("SDR") << fixturePath(QStringLiteral("one.heic")) << QString();
        QTest::newRow("10-bit SDR") << fixturePath(QStringLiteral("ten_bit.heic")) << QString();
        QTest::newRow("HLG") << fixturePath(QStringLiteral("hlg.heic")) << "HLG";
        if (!corpusAvailable())
            return;
        QTest::newRow("Apple") << corpusPath("apple_iphone13pro_portrait_depth_mattes.heic")
                               << "Gain map (Apple)";
        QTest::newRow("ISO, iPhone") << corpusPath("apple_iphone16_hdr_gainmap_tmap_irot270.heic")
                                     << "Gain map (ISO 21496-1)";
        QTest::newRow("ISO, AVIF")
            << corpusPath("libavif_seine_sdr_gainmap_tmap.avif") << "Gain map (ISO 21496-1)";
        QTest::newRow("PQ") << corpusPath("ms_chimera_10bit_clap_hdr_mdcv_clli.avif") << "PQ";
        QTest::newRow("depth map, no gain map")
            << corpusPath("apple_iphone7plus_portrait_depth_exif_rot90_no_irot.heic") << QString();
    }
    void testHdrRow() {
        QFETCH(QString, path);
        QFETCH(QString, hdr);
        ReaderRegistryScope readers;
        const QList<PropertyGroup> groups = propertyGroups(readers.manager(), path);
        // The first image is group 1, after the common group. A file may hold more images, so the
        // number of groups is not fixed.
        QVERIFY(groups.size() >= 2);
        const QList<ImageProperty>& rows = groups[1].rows;
        // The HDR row is put at the end, so that the six common rows keep their positions whether
        // it is there or not.
        QCOMPARE(rows.size(), hdr.isEmpty() ? 6 : 7);
        if (!hdr.isEmpty()) {
            QCOMPARE(rows.last().name, QStringLiteral("HDR"));
            QCOMPARE(rows.last().value, hdr);
        }
    }

    void testOneGroupPerImageInFileOrder() {
        ReaderRegistryScope readers;
        const QList<PropertyGroup> groups =
            propertyGroups(readers.manager(), fixturePath(QStringLiteral("three.heic")));
        QCOMPARE(groups.size(), 4);
        const QStringList names = {"Image 0", "Image 1", "Image 2"};
        // The three images differ in width, so a wrong order shows up in the values and not just
        // in the names, which are numbered by position.
        const QStringList widths = {"64 px", "32 px", "48 px"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(groups[i + 1].group.name, names[i]);
            QCOMPARE(groups[i + 1].rows[0].value, widths[i]);
        }
        // Three texts for the common group and its two rows, then seven for each image with its
        // heading: 3 + 21 = 24.
        QCOMPARE(describeAll(groups).size(), 3 + 7 * 3);
    }

    // Covers wrong content, no content, no file and a name without a supported suffix. All four
    // give the same empty list, so a caller cannot tell from it what went wrong; unreadableGroup
    // supplies the reason.
    void testNoRowsWithoutAReader_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("not heif") << fixturePath(QStringLiteral("not_heif.heic"));
        QTest::newRow("empty") << fixturePath(QStringLiteral("empty.heic"));
        QTest::newRow("missing") << QStringLiteral("/nonexistent/lumaport/a.heic");
        QTest::newRow("unsupported name") << fixturePath(QStringLiteral("stamp"));
    }
    void testNoRowsWithoutAReader() {
        QFETCH(QString, path);
        ReaderRegistryScope readers;
        // Nothing at all comes back, not even a common group with the file size, although the size
        // of three of these files could be read.
        QVERIFY(propertyGroups(readers.manager(), path).isEmpty());
    }

    // A file without properties says why instead of showing an empty tree.
    void testUnreadableGroupSaysWhy_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason"); // "*": the reader's own words, whatever they are
        QTest::newRow("not heif") << fixturePath(QStringLiteral("not_heif.heic")) << "*";
        QTest::newRow("empty") << fixturePath(QStringLiteral("empty.heic")) << "*";
        QTest::newRow("unsupported name")
            << fixturePath(QStringLiteral("stamp")) << "The program reads no files of this kind.";
    }
    // The group is shaped like any other, with the usual group icon and one row, so the tree can
    // show it without a special case.
    void testUnreadableGroupSaysWhy() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        ReaderRegistryScope readers;
        const PropertyGroup g = unreadableGroup(readers.manager(), path);
        QCOMPARE(g.group.name, QStringLiteral("Cannot Be Read"));
        QCOMPARE(g.group.imageIndex, qint32(PropertyGroupIcon));
        QCOMPARE(g.rows.size(), 1);
        QCOMPARE(g.rows[0].name, QStringLiteral("Reason"));
        // The wording is the reader's and may change, so it is not compared. It must be there, and
        // it must not be the general sentence about damaged files, which would mean that the
        // reader's own reason was lost.
        if (reason == u'*') {
            QVERIFY(!g.rows[0].value.isEmpty());
            QVERIFY2(
                g.rows[0].value !=
                    QStringLiteral("The file is damaged or holds no picture that can be read."),
                qPrintable(g.rows[0].value));
        } else {
            QCOMPARE(g.rows[0].value, reason);
        }
    }

    // A group has one colour whatever its position. Rows alternate by their position within the
    // group, even ones white and odd ones cream, so row 4 looks like row 0 and row 5 like row 1.
    void testCellColours_data() {
        QTest::addColumn<bool>("topLevel");
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("group 0") << true << 0 << QColor(65, 108, 153);
        QTest::newRow("group 1") << true << 1 << QColor(65, 108, 153);
        QTest::newRow("row 0") << false << 0 << QColor(255, 255, 255);
        QTest::newRow("row 1") << false << 1 << QColor(250, 250, 225);
        QTest::newRow("row 4") << false << 4 << QColor(255, 255, 255);
        QTest::newRow("row 5") << false << 5 << QColor(250, 250, 225);
    }
    void testCellColours() {
        QFETCH(bool, topLevel);
        QFETCH(int, index);
        QFETCH(QColor, colour);
        QCOMPARE(propertyCellColor(topLevel, index), colour);
    }

    // ---- the tree model ----

    void testModel() {
        ReaderRegistryScope readers;
        PropertiesModel model;
        // Attached before the model is filled, so that it also follows the change from empty to
        // full and the later clear(). It reports broken indexes, parents or signals as failures of
        // this test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setGroups(
            propertyGroups(readers.manager(), fixturePath(QStringLiteral("three.heic"))));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Properties"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Values"));

        const QModelIndex group = model.index(1, 0);
        // Row 1, column 1 under the first image: the value of its height.
        const QModelIndex height = model.index(1, 1, group);
        QCOMPARE(group.data().toString(), QStringLiteral("Image 0"));
        // A group has no value, but its second column must still be a valid cell with an empty
        // text.
        QCOMPARE(model.index(1, 1).data().toString(), QString());
        QCOMPARE(height.siblingAtColumn(0).data().toString(), QStringLiteral("Height"));
        QCOMPARE(height.data().toString(), QStringLiteral("48 px"));
        // The parent is the group's cell in the first column, although this cell is in the second.
        // Qt expects children to hang on column 0.
        QCOMPARE(height.parent(), group);

        // Icons in the first column only.
        QVERIFY(!group.data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!height.siblingAtColumn(0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!height.data(Qt::DecorationRole).isValid());
        // Groups: bold white on blue; rows: black on white or cream by position.
        QVERIFY(group.data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(group.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(group.data(Qt::BackgroundRole).value<QColor>(), QColor(65, 108, 153));
        // No value is returned for the font of a row, so the view falls back to its own font.
        QVERIFY(!height.data(Qt::FontRole).isValid());
        QCOMPARE(height.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(height.data(Qt::BackgroundRole).value<QColor>(), QColor(250, 250, 225));
        // Row 2 is even and so white again, next to the cream of row 1 checked above.
        QCOMPARE(model.index(2, 0, group).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::white));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // ---- the window ----

    void testLayout() {
        MemoryFileList list;
        ReaderRegistryScope readers;
        // The list is empty and the window is never shown: caption, sizes and positions have to be
        // right as soon as it is built.
        PropertiesWindow form(list, readers.manager());
        auto* tree = child<PropertiesTree>(&form, "propertiesTree");
        QCOMPARE(form.windowTitle(), QStringLiteral("File Properties"));
        QCOMPARE(form.size(), QSize(434, 299));
        // The design is its smallest size; it can be made larger for long values.
        QCOMPARE(form.minimumSize(), QSize(434, 299));
        QVERIFY(form.maximumWidth() > 434 && form.maximumHeight() > 299);
        // The numbers fit together: the tree ends at 256, the buttons start 10 pixels lower at 266
        // and are 25 high, which leaves 8 pixels below them in a height of 299. At the right 351 +
        // 75 = 426 leaves the same 8 pixels as on the left.
        QCOMPARE(tree->geometry(), QRect(0, 0, 434, 256));
        QCOMPARE(tree->header()->sectionSize(0), 186);
        QVERIFY(!tree->header()->isHidden());
        // One table keeps text, hint and place of a button together, so a new button needs one
        // more entry and no new checks.
        const struct {
            QPushButton* button;
            const char* text;
            const char* hint;
            QRect rect;
        } buttons[] = {
            {child<QPushButton>(&form, "previousButton"), "<<", "Previous file",
             QRect(8, 266, 75, 25)},
            {child<QPushButton>(&form, "nextButton"), ">>", "Next file", QRect(104, 266, 75, 25)},
            {child<QPushButton>(&form, "okButton"), "Ok", "Close window", QRect(351, 266, 75, 25)}};
        for (const auto& b : buttons) {
            QCOMPARE(b.button->text(), QString::fromLatin1(b.text));
            QCOMPARE(b.button->toolTip(), QString::fromLatin1(b.hint));
            QCOMPARE(b.button->geometry(), b.rect);
        }
    }

    void testOneImageFileShowsTenExpandedRows() {
        ReaderRegistryScope readers;
        MemoryFileList list;
        const NodeId node = list.add(fixturePath(QStringLiteral("one.heic")));
        PropertiesWindow form(list, readers.manager());
        form.showNode(node);
        QCOMPARE(form.currentNode(), node);
        QCOMPARE(form.currentEntry()->fullpath, fixturePath(QStringLiteral("one.heic")));
        QCOMPARE(form.windowTitle(), QStringLiteral("one.heic"));
        const PropertiesModel& model = *form.properties();
        // The common group and one image; the ten rows below are 2 groups + 2 + 6 rows.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);
        QCOMPARE(model.rowCount(model.index(1, 0)), 6);
        QCOMPARE(rowsIn(model), 10);
        // Both groups have to be open at once, as the user would otherwise see two headings and no
        // values.
        QVERIFY(child<PropertiesTree>(&form, "propertiesTree")->isExpanded(model.index(0, 0)));
        QVERIFY(child<PropertiesTree>(&form, "propertiesTree")->isExpanded(model.index(1, 0)));
        // A list of one entry: nowhere to step.
        QVERIFY(!child<QPushButton>(&form, "previousButton")->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "nextButton")->isEnabled());
    }

    void testStepping() {
        ReaderRegistryScope readers;
        MemoryFileList list;
        list.addAll({fixturePath(QStringLiteral("one.heic")),
                     fixturePath(QStringLiteral("three.heic")),
                     fixturePath(QStringLiteral("one.avif"))});
        PropertiesWindow form(list, readers.manager());
        // The window opens at the first entry, so there is something after it and nothing before
        // it.
        form.showNode(list.nodeAt(0));
        QVERIFY(!child<QPushButton>(&form, "previousButton")->isEnabled());
        QVERIFY(child<QPushButton>(&form, "nextButton")->isEnabled());

        // Clicks with the mouse and not by calling the step, so that the connection of the button
        // is tested too.
        QTest::mouseClick(child<QPushButton>(&form, "nextButton"), Qt::LeftButton);
        QCOMPARE(form.currentNode(), list.nodeAt(1));
        QCOMPARE(form.windowTitle(), QStringLiteral("three.heic"));
        // The rows of the file before are replaced, not added to: 24 rows and not 34.
        QCOMPARE(rowsIn(*form.properties()), 3 + 7 * 3);
        QVERIFY(child<QPushButton>(&form, "previousButton")->isEnabled());
        QVERIFY(child<QPushButton>(&form, "nextButton")->isEnabled());

        QTest::mouseClick(child<QPushButton>(&form, "nextButton"), Qt::LeftButton);
        QCOMPARE(form.windowTitle(), QStringLiteral("one.avif"));
        // The format is read again for the new file, which shows that the step changed the
        // contents and not just the caption.
        QCOMPARE(form.properties()->groups()[0].rows[0].value, QStringLiteral("image/avif"));
        QVERIFY(child<QPushButton>(&form, "previousButton")->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "nextButton")->isEnabled());
        // A disabled button, or a direct call at the end, stays where it is.
        form.showNext();
        QCOMPARE(form.currentNode(), list.nodeAt(2));

        // Two clicks lead from position 2 over 1 to 0.
        QTest::mouseClick(child<QPushButton>(&form, "previousButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&form, "previousButton"), Qt::LeftButton);
        QCOMPARE(form.currentNode(), list.nodeAt(0));
        QCOMPARE(form.windowTitle(), QStringLiteral("one.heic"));
        // The same test at the other end: there is nothing before the first entry, and the step
        // does not wrap round to the last.
        form.showPrevious();
        QCOMPARE(form.currentNode(), list.nodeAt(0));
    }

    void testFileDeletedOnDisk() {
        ReaderRegistryScope readers;
        QTemporaryDir dir;
        // Copies in a temporary folder, because one of them is deleted below and the fixtures have
        // to stay.
        const QString a = dir.filePath(QStringLiteral("a.heic"));
        const QString b = dir.filePath(QStringLiteral("b.heic"));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("one.heic")), a));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("one.heic")), b));
        MemoryFileList list;
        list.addAll({a, b});
        PropertiesWindow form(list, readers.manager());
        form.showNode(list.nodeAt(0));
        QCOMPARE(rowsIn(*form.properties()), 10);
        // Deleted while the window is open and the entry is still in the list, so the step leads
        // to an entry without a file.
        QVERIFY(QFile::remove(b));
        QTest::mouseClick(child<QPushButton>(&form, "nextButton"), Qt::LeftButton);
        // The step is carried out all the same: the entry becomes the current one and the buttons
        // follow its place in the list. The tree is empty and the caption stays with the last file
        // that was shown.
        QCOMPARE(form.currentNode(), list.nodeAt(1));
        QCOMPARE(form.properties()->rowCount(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("a.heic"));
        QVERIFY(child<QPushButton>(&form, "previousButton")->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "nextButton")->isEnabled());
    }

    // The folder has a name that passes for a picture, so the name alone cannot decide. It is
    // treated like a deleted file: an empty tree and the caption of the file before.
    void testFolderIsNoFile() {
        ReaderRegistryScope readers;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.heic")));
        MemoryFileList list;
        list.add(fixturePath(QStringLiteral("one.heic")));
        list.add(dir.filePath(QStringLiteral("folder.heic")));
        PropertiesWindow form(list, readers.manager());
        form.showNode(list.nodeAt(0));
        form.showNode(list.nodeAt(1));
        QCOMPARE(form.properties()->rowCount(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("one.heic"));
    }

    // Unlike a deleted file, this one exists. So the caption changes to its name, and the tree
    // gives the reason instead of staying empty.
    void testUnreadableFileSetsCaption() {
        ReaderRegistryScope readers;
        MemoryFileList list;
        list.addAll({fixturePath(QStringLiteral("one.heic")),
                     fixturePath(QStringLiteral("not_heif.heic"))});
        PropertiesWindow form(list, readers.manager());
        form.showNode(list.nodeAt(0));
        form.showNode(list.nodeAt(1));
        // One group that tells why, in the reader's words.
        const QList<PropertyGroup>& groups = form.properties()->groups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(describe(groups[0].group), QStringLiteral("Cannot Be Read||13"));
        QCOMPARE(groups[0].rows.size(), 1);
        QCOMPARE(groups[0].rows[0].name, QStringLiteral("Reason"));
        QVERIFY(!groups[0].rows[0].value.isEmpty());
        QCOMPARE(form.windowTitle(), QStringLiteral("not_heif.heic"));
    }

    void testNoNodeChangesNothing() {
        ReaderRegistryScope readers;
        MemoryFileList list;
        list.addAll(
            {fixturePath(QStringLiteral("one.heic")), fixturePath(QStringLiteral("three.heic"))});
        PropertiesWindow form(list, readers.manager());
        form.showNode(list.nodeAt(0));
        // The id is taken while the entry still exists and then used after its removal, as a
        // caller might do that kept an id too long.
        const NodeId gone = list.nodeAt(1);
        list.remove(gone);
        // Neither 0, which names no entry, nor the id of a removed one may touch the window:
        // entry, rows and caption all stay with one.heic.
        form.showNode(0);
        form.showNode(gone);
        QCOMPARE(form.currentNode(), list.nodeAt(0));
        QCOMPARE(rowsIn(*form.properties()), 10);
        QCOMPARE(form.windowTitle(), QStringLiteral("one.heic"));
    }

    // Keys typed in quick succession add up to one search text: "h" finds Height, "ha" moves on to
    // Has Alpha Channel, and "has d" to Has Depth Image. The first three calls therefore must not
    // have a wait between them.
    void testTypeAhead() {
        ReaderRegistryScope readers;
        MemoryFileList list;
        const NodeId node = list.add(fixturePath(QStringLiteral("one.heic")));
        PropertiesWindow form(list, readers.manager());
        auto* tree = child<PropertiesTree>(&form, "propertiesTree");
        form.showNode(node);
        // The tree begins with nothing chosen in this test. The search looks through the open
        // groups too: Height is a row of the image and not a heading.
        tree->keyboardSearch(QStringLiteral("h"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Height"));
        tree->keyboardSearch(QStringLiteral("a"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Has Alpha Channel"));
        tree->keyboardSearch(QStringLiteral("s d"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Has Depth Image"));
        // After a pause a key starts a new search, from the row after the current one.
        QTest::qWait(600);
        tree->keyboardSearch(QStringLiteral("c"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Color Profile"));
        QTest::qWait(600);
        // Color Profile is the last row, so the search from the row after it starts again at the
        // top and finds Common Properties.
        tree->keyboardSearch(QStringLiteral("c"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Common Properties"));
    }

    // ---- opened from the main window ----

    void testOpenedFromTheMainWindow() {
        MainWindowEnvironment environment(*context_);
        MainWindow w(*context_);
        // Positions 0, 1 and 2 in the list; the selection below refers to them by number.
        w.files()->append(QList<FileEntry>{entryFor(fixturePath(QStringLiteral("one.heic"))),
                                           entryFor(fixturePath(QStringLiteral("three.heic"))),
                                           entryFor(fixturePath(QStringLiteral("one.avif")))});
        w.show();
        w.activateWindow();
        // A keyboard shortcut works only in the active window, so a Ctrl+P sent earlier could be
        // lost and the first check would then pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // Nothing selected: nothing opens.
        QVERIFY(
            !openModally(w, [&] { QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier); }).shown);
        QVERIFY(!openModally(w, [&] { w.showProperties(); }).shown);

        // Several selected: the first in list order. Ctrl+P first, while the main window is
        // still the active one (the offscreen platform does not hand activation back when a
        // dialog closes).
        QItemSelectionModel* selection =
            child<ConversionListView>(&w, "conversionList")->selectionModel();
        // Selected from the bottom up, so that the first in the list and the first selected are
        // different files. Opening three.heic, at position 1, shows that the order of the list
        // counts.
        for (int row : {2, 1})
            selection->select(w.files()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ModalLook look =
            openModally(w, [&] { QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier); });
        QVERIFY(look.shown);
        QCOMPARE(look.caption, QStringLiteral("three.heic"));
        QCOMPARE(look.rows, 3 + 7 * 3);

        // The window can be opened through two separate actions. Both have to go by the same
        // selection as the shortcut, which is still in place here.
        look = openModally(w, [&] { child<QAction>(&w, "propertiesAction")->trigger(); });
        QVERIFY(look.shown);
        QCOMPARE(look.caption, QStringLiteral("three.heic"));
        look = openModally(w, [&] { child<QAction>(&w, "listPropertiesAction")->trigger(); });
        QVERIFY(look.shown);
        QCOMPARE(look.caption, QStringLiteral("three.heic"));

        // With nothing selected, the double click has to find the file by itself, from the row
        // under the mouse.
        selection->clearSelection();
        const QRect first =
            child<ConversionListView>(&w, "conversionList")->visualRect(w.files()->index(0, 0));
        look = openModally(w, [&] {
            // Item views take their mouse events on the viewport, and visualRect is given in its
            // coordinates.
            QTest::mouseDClick(child<ConversionListView>(&w, "conversionList")->viewport(),
                               Qt::LeftButton, {}, first.center());
        });
        QVERIFY(look.shown);
        QCOMPARE(look.caption, QStringLiteral("one.heic"));
        QCOMPARE(look.rows, 10);
        QVERIFY(environment.dialogs.requests.isEmpty());
    }

    void testSteppingLeavesTheListSelectionAlone() {
        MainWindowEnvironment environment(*context_);
        MainWindow w(*context_);
        w.files()->append(QList<FileEntry>{entryFor(fixturePath(QStringLiteral("one.heic"))),
                                           entryFor(fixturePath(QStringLiteral("three.heic")))});
        child<ConversionListView>(&w, "conversionList")
            ->selectionModel()
            ->select(w.files()->index(0, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QString caption;
        // Queued before showProperties, which blocks until the window is closed; the last click
        // inside is what lets the test go on.
        QTimer::singleShot(0, [&] {
            auto* form = w.findChild<PropertiesWindow*>();
            child<QPushButton>(form, "nextButton")->click();
            caption = form->windowTitle();
            child<QPushButton>(form, "okButton")->click();
        });
        w.showProperties();
        QCOMPARE(caption, QStringLiteral("three.heic"));
        // The window went on to the second file, while the list still has its first row selected:
        // stepping moves the window's own position and not the user's selection.
        QCOMPARE(child<ConversionListView>(&w, "conversionList")->selectedPositions(),
                 QList<int>{0});
    }

    // Not a check: writes a picture of the window showing a real photo, when asked to
    // (LUMAPORT_SCREENSHOT=path, run under a real display server).
    void screenshot() {
        // An unset variable reads as an empty text, so setting it to nothing skips the picture as
        // well.
        const QString target = qEnvironmentVariable("LUMAPORT_SCREENSHOT");
        if (target.isEmpty())
            QSKIP("LUMAPORT_SCREENSHOT is not set");
        if (!corpusAvailable())
            QSKIP("The shared corpus is not present");
        MainWindowEnvironment environment(*context_);
        MainWindow w(*context_);
        QList<FileEntry> entries;
        for (const char* name :
             {"apple_iphone13pro_portrait_depth_mattes.heic",
              "apple_iphone8plus_irot270_p3_grid.heic", "linku_fox_10bit_444.avif"})
            entries << entryFor(corpusPath(QString::fromLatin1(name)));
        w.files()->append(entries);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<ConversionListView>(&w, "conversionList")
            ->selectionModel()
            ->select(w.files()->index(0, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        bool saved = false;
        // Gives the window half a second to appear and be painted before anything is done with it.
        QTimer::singleShot(500, [&] {
            auto* form = w.findChild<PropertiesWindow*>();
            // Picks the second row of the first image, so that the picture also shows what a
            // chosen row looks like.
            child<PropertiesTree>(form, "propertiesTree")
                ->setCurrentIndex(form->properties()->index(1, 0, form->properties()->index(1, 0)));
            // A second wait, for the new selection to be painted. The form is captured by value
            // because it is local to the outer lambda, which has ended by then; the other names
            // belong to the test function, which is still waiting in showProperties.
            QTimer::singleShot(300, [&, form] {
                // The frame, with room for a title bar in case the window manager's is not
                // counted in it.
                const QRect r =
                    form->frameGeometry().united(form->geometry().adjusted(-8, -30, 8, 8));
                // Grabs an area of the screen instead of rendering the widget, because the frame
                // is drawn by the window manager and is not part of the widget. The suffix of the
                // target path decides the image format.
                saved =
                    form->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(target);
                // Comes after the grab, as it takes the window off the screen and lets
                // showProperties return.
                child<QPushButton>(form, "okButton")->click();
            });
        });
        w.showProperties();
        QVERIFY(saved);
    }

private:
    // Lives from the first test to the last, while the context below is replaced for each test.
    std::unique_ptr<HeifLibrary> held_;
    std::unique_ptr<AppContext> context_;
};

QTEST_MAIN(TestProperties)
#include "tst_properties_window.moc"
