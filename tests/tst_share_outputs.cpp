// SPDX-License-Identifier: GPL-3.0-or-later
// Photos converted for sharing, through the library's options: each size choice on real
// photos (a grid streamed in bands, a multi-image file, alpha, deep samples, a gain map), each
// metadata choice, and the default options giving today's bytes.
#include "support/test_env.h"
#include "tst_convertimage_files.h"
#include <heifconvert/heifconvert.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace convtest;

namespace {

// Begins with the library's own defaults, so any field not named here, colour among them, stays as
// heifconvert_options_init left it. The unit of value follows resize: pixels for the longest side,
// percent, or megapixels. Callers that want sRGB set o.colour on the returned copy.
heifconvert_options optionsWith(int resize, int value, int metadata = HEIFCONVERT_METADATA_KEEP) {
    heifconvert_options o;
    heifconvert_options_init(&o);
    o.resize = resize;
    o.resize_value = value;
    o.metadata = metadata;
    return o;
}

// Returns the library's code instead of checking it here, because a QCOMPARE in a helper would end
// the helper and not the test that called it.
int convertWith(const QString& in, const QString& out, const heifconvert_options& options) {
    char detail[512] = {};
    // The encoded names are temporaries that live until the end of this whole statement, which is
    // what keeps their constData() pointers valid during the call.
    const int code = convertimage_with_options(QFile::encodeName(in).constData(),
                                               QFile::encodeName(out).constData(), &options, detail,
                                               sizeof detail);
    // The caller's QCOMPARE shows two numbers and no more; the warning adds the reason the library
    // gave.
    if (code != HEIFCONVERT_OK)
        qWarning() << "conversion failed:" << code << detail;
    return code;
}

// Gives the size stated in the file's header, with no EXIF turn applied to it. A file that cannot
// be read gives an invalid size, which matches no expected one.
QSize sizeOf(const QString& path) {
    return QImageReader(path).size();
}

// The second image of an Ultra HDR JPEG (the gain map), found after the primary's end.
QSize gainMapSize(const QString& path) {
    const QByteArray d = readAll(path);
    // FF D9 ends one JPEG and FF D8 begins the next, so the four bytes together mark where a
    // second image follows the first directly.
    const qsizetype second = d.indexOf(QByteArray("\xFF\xD9\xFF\xD8", 4));
    if (second < 0)
        return {};
    // Skips the two bytes of the end marker, so that the copy begins with the second image's own
    // start marker.
    QByteArray map = d.mid(second + 2);
    // The buffer reads from map without owning it, so map has to stay in scope until the size has
    // been read.
    QBuffer buffer(&map);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "jpg").size();
}

} // namespace

// Each "_data" slot fills the table for the slot of the same name, which Qt Test then runs once
// per row. A row names a photo and a choice; the test converts it into dir_ and reads the written
// file back with Qt or the convtest readers. Where the corpus is absent, the tables that need it
// get their columns but no rows.
class TestShareOutputs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sizeOfEachChoice_data();
    void sizeOfEachChoice();
    void gainMapScaledInStep();
    void choicesOnEveryPath_data();
    void choicesOnEveryPath();
    void reducedPhotosKeepTheirQuality_data();
    void reducedPhotosKeepTheirQuality();
    void srgbReplacesTheProfile_data();
    void srgbReplacesTheProfile();
    void metadataChoices_data();
    void metadataChoices();
    void defaultsKeepTodaysBytes_data();
    void defaultsKeepTodaysBytes();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();

private:
    // Shared by all the tests and removed with the object. Several tests write the same name again
    // for each row, so a file here is to be read before the next row runs.
    QTemporaryDir dir_;
};

// When this check fails Qt Test runs none of the other tests, so they can use dir_ without looking
// again.
void TestShareOutputs::initTestCase() {
    QVERIFY(dir_.isValid());
}

// The expected size holds for each file written, and images is how many files the photo gives. The
// turned grid shows how the longest side works: 4032 becomes 2048, and 3024 x 2048 / 4032 gives
// 1536.
void TestShareOutputs::sizeOfEachChoice_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("resize");
    QTest::addColumn<int>("value");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("images");
    if (!corpusAvailable())
        return;
    // a portrait grid the file turns (3024 x 4032 as shown): bands, scaled as they stream
    QTest::newRow("longest side, turned grid")
        << "apple_iphone8plus_irot270_p3_grid.heic"
        << "jpg" << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 2048 << QSize(1536, 2048) << 1;
    // The int() around the constants gives the cell the type of its column, which Qt Test compares
    // when the row is filled.
    QTest::newRow("percent, 10-bit 4:2:2 grid")
        << "sony_a7s3_10bit_422_grid_camera.hif"
        << "jpg" << int(HEIFCONVERT_RESIZE_PERCENT) << 25 << QSize(1060, 708) << 1;
    // 3082 x 2048 at 2 MP: 1735 x 1153 rounded would be 2 000 455 pixels; one less on the long
    // side fits
    QTest::newRow("megapixels") << "linku_hato_10bit_420_3082x2048.avif"
                                << "jpg" << int(HEIFCONVERT_RESIZE_MEGAPIXELS) << 2
                                << QSize(1734, 1152) << 1;
    // 4000 is more than the photo's longest side of 1204, so the photo must come out at its own
    // size.
    QTest::newRow("never enlarges")
        << "linku_fox_8bit_420.avif"
        << "jpg" << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 4000 << QSize(1204, 800) << 1;
    QTest::newRow("alpha to PNG") << "libheif_with_alpha_512_icc.heic"
                                  << "png" << int(HEIFCONVERT_RESIZE_PERCENT) << 50
                                  << QSize(256, 256) << 1;
    QTest::newRow("16-bit PNG") << "linku_fox_10bit_444.avif"
                                << "png" << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 602
                                << QSize(602, 400) << 1;
    // Two images in one file, each 300 x 300 and halved to 150 x 150, so two outputs are looked
    // for.
    QTest::newRow("every image of a file")
        << "nokia_c013_two_images_clap_300.heic"
        << "jpg" << int(HEIFCONVERT_RESIZE_PERCENT) << 50 << QSize(150, 150) << 2;
}

void TestShareOutputs::sizeOfEachChoice() {
    QFETCH(QString, file);
    QFETCH(QString, extension);
    QFETCH(int, resize);
    QFETCH(int, value);
    QFETCH(QSize, expected);
    QFETCH(int, images);
    // The row's name becomes the file's, with its spaces replaced, so each row writes a file of
    // its own: "16-bit PNG" gives 16-bit_PNG.png.
    const QString out =
        dir_.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + "." + extension);
    QCOMPARE(convertWith(corpusPath(file), out, optionsWith(resize, value)), HEIFCONVERT_OK);
    // A photo with one image is written under the name asked for. With more, a number from 1 goes
    // before the extension: every_image_of_a_file-1.jpg and every_image_of_a_file-2.jpg.
    QStringList outputs;
    if (images == 1)
        outputs << out;
    else
        for (int i = 1; i <= images; ++i)
            outputs << QString(out).replace("." + extension,
                                            QStringLiteral("-%1.").arg(i) + extension);
    for (const QString& o : outputs) {
        QCOMPARE(sizeOf(o), expected);
        const QImage image(o);
        QVERIFY(!image.isNull());
        // Where the photo's EXIF gives its pixel size, it gives the size written.
        const QByteArray exif = extension == "png" ? PngFile(o).exif : JpegFile(o).exif;
        if (exifPixelSize(exif).isValid())
            QCOMPARE(exifPixelSize(exif), expected);
    }
    // Looks at the name asked for, without a number, so a PNG row has to be one with a single
    // image. Sources deeper than 8 bits must give 16-bit samples, as PNG has no depth between the
    // two for colour.
    if (extension == "png") {
        const PngFile png(out);
        QVERIFY(png.valid);
        const SourceImage source = HeifFile(corpusPath(file)).info(0);
        QCOMPARE(png.hasAlpha(), source.alpha);
        QCOMPARE(png.bitDepth, source.bits > 8 ? 16 : 8);
    }
}

void TestShareOutputs::gainMapScaledInStep() {
    if (!corpusAvailable())
        QSKIP("../shared/corpus is absent");
    // The full-size conversion is the measure: the test takes the map's size from it and so needs
    // no fixed number for the map.
    const QString full = dir_.filePath("gainmap_full.jpg"),
                  half = dir_.filePath("gainmap_half.jpg");
    const QString input = corpusPath("apple_iphone13pro_portrait_depth_mattes.heic");
    QCOMPARE(convertWith(input, full, optionsWith(HEIFCONVERT_RESIZE_NONE, 0)), HEIFCONVERT_OK);
    QCOMPARE(convertWith(input, half, optionsWith(HEIFCONVERT_RESIZE_PERCENT, 50)), HEIFCONVERT_OK);
    const QSize fullMap = gainMapSize(full), halfMap = gainMapSize(half);
    // Both maps are checked first, so that a missing one is reported as missing and not as a wrong
    // size. The half is rounded up: a side of 1009 would have to give 505, one of 1008 gives 504.
    QVERIFY(fullMap.isValid());
    QVERIFY(halfMap.isValid());
    QCOMPARE(sizeOf(half), QSize(2016, 1512));
    // the map keeps its share of the picture
    QCOMPARE(halfMap, QSize((fullMap.width() + 1) / 2, (fullMap.height() + 1) / 2));
}

// The choices hold on the paths that do not decode as the others: a PQ picture written as its
// SDR rendition (JPEG) or kept HDR (AVIF), and every AVIF output, which its writer decodes.
void TestShareOutputs::choicesOnEveryPath_data() {
    // The expected sizes follow from the longest side: 3681 x 5594 at 1024 gives 3681 x 1024 /
    // 5594 = 673.8, rounded to 674, and 1024 x 428 at 512 gives exactly 214.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("srgb");
    QTest::addColumn<QSize>("expected");
    if (!corpusAvailable())
        return;
    const char* pqWithMetadata = "immich_lightroom_10bit_hdr_p3_exif_xmp.avif"; // 3681 x 5594
    const char* pq = "libavif_cosmos_10bit_444_p3_pq.avif";                     // 1024 x 428
    QTest::newRow("PQ to JPEG") << pqWithMetadata << "jpg" << 1024 << false << QSize(674, 1024);
    QTest::newRow("PQ to AVIF") << pqWithMetadata << "avif" << 1024 << false << QSize(674, 1024);
    QTest::newRow("PQ to JPEG in sRGB") << pq << "jpg" << 512 << true << QSize(512, 214);
    QTest::newRow("PQ to AVIF in sRGB") << pq << "avif" << 512 << true << QSize(512, 214);
    QTest::newRow("SDR to AVIF") << "linku_fox_8bit_420.avif"
                                 << "avif" << 602 << false << QSize(602, 400);
}

void TestShareOutputs::choicesOnEveryPath() {
    QFETCH(QString, file);
    QFETCH(QString, extension);
    QFETCH(int, side);
    QFETCH(bool, srgb);
    QFETCH(QSize, expected);
    const QString out = dir_.filePath("every_path." + extension);
    // Every row asks for a smaller size and no metadata at once, so each path has to honour the
    // choices together.
    heifconvert_options o =
        optionsWith(HEIFCONVERT_RESIZE_LONGEST_SIDE, side, HEIFCONVERT_METADATA_NONE);
    o.colour = srgb ? HEIFCONVERT_COLOUR_SRGB : HEIFCONVERT_COLOUR_KEEP;
    QCOMPARE(convertWith(corpusPath(file), out, o), HEIFCONVERT_OK);
    // The profile's name is stored with two bytes to a letter. The length is given because the
    // text holds zero bytes: 10 letters and the 9 zeros between them make 19, and without it the
    // array would end after the "s".
    const QByteArray srgbName("s\0R\0G\0B\0 \0b\0u\0i\0l\0t", 19);
    if (extension == "jpg") {
        QCOMPARE(sizeOf(out), expected);
        const JpegFile jpeg(out);
        QVERIFY(jpeg.valid);
        QVERIFY(jpeg.exif.isEmpty());
        // A JPEG with a gain map still needs an XMP packet to announce it, so a packet is accepted
        // here as long as the photo's creation date is not in it. The AVIF branch below accepts
        // none.
        QVERIFY(jpeg.xmp.isEmpty() || !jpeg.xmp.contains("xmp:CreateDate"));
        QCOMPARE(jpeg.icc.contains(srgbName), srgb);
        return;
    }
    const SourceImage written = HeifFile(out).info(0);
    QCOMPARE(QSize(written.width, written.height), expected);
    QVERIFY(!written.exif);
    QVERIFY(written.xmp.isEmpty());
    QCOMPARE(written.icc.contains(srgbName), srgb);
    const SourceImage source = HeifFile(corpusPath(file)).info(0);
    // In sRGB the picture is tone-mapped and coded with the sRGB curve; otherwise it keeps its
    // own (PQ stays HDR).
    QCOMPARE(written.transfer, srgb ? 13 : source.transfer);
}

void TestShareOutputs::reducedPhotosKeepTheirQuality_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("side");
    if (!corpusAvailable())
        return;
    // Written at half their size or less, HEVC photos decode without the in-loop filters; the
    // smaller picture must still match the fully filtered one made smaller.
    QTest::newRow("grid, 1.97x") << "apple_iphone7plus_portrait_depth_exif_rot90_no_irot.heic"
                                 << 2048;
    QTest::newRow("grid, 2x") << "oneplus13_p3_grid.heic" << 2048;
    QTest::newRow("turned grid, 4x") << "samsung_s22plus_motion_photo_irot270.heic" << 1000;
}

void TestShareOutputs::reducedPhotosKeepTheirQuality() {
    QFETCH(QString, file);
    QFETCH(int, side);
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        QSKIP("vips is not installed (bash bench/install-bench-deps.sh installs it)");
    // Spaces and commas both become underscores, so "grid, 2x" gives grid__2x, and each row keeps
    // its three pictures apart from the other rows'.
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '_').replace(',', '_');
    // PNG is lossless, so writing the pictures adds no error of its own to the comparison.
    const QString full = dir_.filePath(tag + "_full.png"),
                  small = dir_.filePath(tag + "_small.png"), ref = dir_.filePath(tag + "_ref.png");
    QCOMPARE(convertWith(corpusPath(file), full, optionsWith(HEIFCONVERT_RESIZE_NONE, 0)),
             HEIFCONVERT_OK);
    QCOMPARE(
        convertWith(corpusPath(file), small, optionsWith(HEIFCONVERT_RESIZE_LONGEST_SIDE, side)),
        HEIFCONVERT_OK);
    const QImage ours(small);
    const QSize fullSize = sizeOf(full);
    QVERIFY(!ours.isNull());
    // Written in whole numbers to avoid rounding: a photo made 1.97 times smaller passes, as 19.7
    // is at least 19. It keeps a row from passing on a photo that is hardly reduced.
    QVERIFY(fullSize.width() * 10 >= ours.width() * 19); // made 1.9 times smaller or more
    // the reference: the full-size picture made smaller by vips's Lanczos-3
    QProcess run;
    // Width and height get separate factors because each side of our picture was rounded to whole
    // pixels by itself. 17 digits carry a double over without loss.
    run.start(vips, {QStringLiteral("resize"), full, ref,
                     QString::number(double(ours.width()) / fullSize.width(), 'g', 17),
                     QStringLiteral("--vscale"),
                     QString::number(double(ours.height()) / fullSize.height(), 'g', 17),
                     QStringLiteral("--kernel"), QStringLiteral("lanczos3")});
    QVERIFY(run.waitForFinished(300000));
    QCOMPARE(run.exitCode(), 0);
    // Both pictures are brought to three bytes a pixel in the same order, which the loop below
    // relies on when it runs to w * 3.
    const QImage theirs = QImage(ref).convertToFormat(QImage::Format_RGB888);
    const QImage mine = ours.convertToFormat(QImage::Format_RGB888);
    // The reference may round a side differently, so the area both have is compared. One pixel
    // short is accepted; a larger reference is cut to our size.
    const int w = std::min(theirs.width(), mine.width()),
              h = std::min(theirs.height(), mine.height());
    QVERIFY(w >= mine.width() - 1 && h >= mine.height() - 1);
    double se = 0;
    for (int y = 0; y < h; ++y) {
        // Rows are fetched one at a time because QImage may pad the end of each.
        const uchar* a = mine.constScanLine(y);
        const uchar* b = theirs.constScanLine(y);
        // The bytes become int before the subtraction, so a negative difference does not wrap
        // round.
        for (int i = 0; i < w * 3; ++i)
            se += double(a[i] - b[i]) * double(a[i] - b[i]);
    }
    // The peak signal-to-noise ratio over all samples. The limit of 45 dB allows a mean squared
    // error of about 2.06, or roughly 1.4 levels out of 255. The floor of 1e-12 avoids dividing by
    // zero for identical pictures, which then score about 168 dB.
    const double db = 10 * std::log10(255.0 * 255.0 / std::max(se / (double(w) * h * 3), 1e-12));
    QVERIFY2(db >= 45, qPrintable(QStringLiteral("%1 dB against vips").arg(db)));
}

// In sRGB a photo carries lcms2's sRGB profile and keeps its size: a Display P3 photo converted,
// and one that names no profile (its colours are sRGB already) labelled.
void TestShareOutputs::srgbReplacesTheProfile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    if (!corpusAvailable())
        return;
    QTest::newRow("Display P3") << "apple_iphone8plus_irot270_p3_grid.heic" << QSize(750, 1000);
    QTest::newRow("no profile") << "xiaomi_m2012k11ag_grid_no_colr.heic" << QSize(1000, 750);
}

void TestShareOutputs::srgbReplacesTheProfile() {
    if (!corpusAvailable())
        QSKIP("../shared/corpus is absent");
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QString out = dir_.filePath("srgb.jpg");
    heifconvert_options o = optionsWith(HEIFCONVERT_RESIZE_LONGEST_SIDE, 1000);
    o.colour = HEIFCONVERT_COLOUR_SRGB;
    QCOMPARE(convertWith(corpusPath(file), out, o), HEIFCONVERT_OK);
    QCOMPARE(sizeOf(out), size);
    const JpegFile jpeg(out);
    // The name shows which profile was embedded; the checks after it show that Qt can read that
    // profile and finds sRGB primaries in it.
    QVERIFY(jpeg.icc.contains(QByteArray("s\0R\0G\0B\0 \0b\0u\0i\0l\0t", 19)));
    const QImage image(out);
    QVERIFY(image.colorSpace().isValid());
    QCOMPARE(image.colorSpace().primaries(), QColorSpace::Primaries::SRgb);
}

void TestShareOutputs::metadataChoices_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("metadata");
    if (!corpusAvailable())
        return;
    for (const char* file :
         {"apple_iphone13pro_portrait_depth_mattes.heic", "libavif_paris_icc_exif_xmp.avif",
          "xiaomi_m2012k11ag_grid_no_colr.heic"}) {
        // The file's name is part of the row's, so that the six rows can be told apart in a
        // report.
        QTest::addRow("%s, no location", file) << file << int(HEIFCONVERT_METADATA_NO_LOCATION);
        QTest::addRow("%s, none", file) << file << int(HEIFCONVERT_METADATA_NONE);
    }
}

void TestShareOutputs::metadataChoices() {
    QFETCH(QString, file);
    QFETCH(int, metadata);
    // Both files are made at full size and differ in the metadata choice alone, so any difference
    // between them comes from that choice.
    const QString kept = dir_.filePath("kept.jpg"), cut = dir_.filePath("cut.jpg");
    QCOMPARE(convertWith(corpusPath(file), kept, optionsWith(HEIFCONVERT_RESIZE_NONE, 0)),
             HEIFCONVERT_OK);
    QCOMPARE(convertWith(corpusPath(file), cut, optionsWith(HEIFCONVERT_RESIZE_NONE, 0, metadata)),
             HEIFCONVERT_OK);
    const JpegFile before(kept), after(cut);
    QVERIFY(before.valid && after.valid);
    // A photo without EXIF would make the checks below prove nothing.
    QVERIFY(!before.exif.isEmpty());
    QCOMPARE(after.icc, before.icc); // what the picture needs to look right stays
    if (metadata == HEIFCONVERT_METADATA_NONE) {
        QVERIFY(after.exif.isEmpty());
        // An Ultra HDR JPEG keeps the packet that tells readers of its gain map, and nothing of
        // the photo's own.
        if (readAll(cut).contains(QByteArray("MPF\0", 4)))
            QVERIFY(hasGainMapDirectory(after.xmp) && !after.xmp.contains("xmp:CreateDate") &&
                    after.xmp.size() < 1024);
        else
            QVERIFY(after.xmp.isEmpty());
        return;
    }
    QVERIFY(!after.exif.isEmpty());
    // Strictly smaller, so a photo added to the table needs a location in its EXIF to remove; one
    // whose EXIF keeps its length fails here.
    QVERIFY(after.exif.size() < before.exif.size());
    if (!before.xmp.isEmpty())
        QVERIFY(!after.xmp.contains("GPS"));
    // exiftool, where installed, finds no location and every other tag as it was
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // Ends as a pass and not as a skip, since the checks above have already run.
    if (exiftool.isEmpty())
        return;
    // Lists one tag a line with its group, duplicates included and values as plain numbers. The
    // Composite group holds what exiftool works out from other tags, so a position it can still
    // put together would show up too.
    auto tags = [&](const QString& path) {
        QProcess run;
        run.start(exiftool,
                  {"-s", "-G1", "-a", "-n", "-EXIF:all", "-XMP:all", "-Composite:all", path});
        run.waitForFinished(120000);
        QStringList lines =
            QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The thumbnail's offset moves when the EXIF before it shrinks, though the thumbnail
        // itself is unchanged.
        lines.removeIf([](const QString& l) { return l.contains("ThumbnailOffset"); });
        return lines;
    };
    QStringList was = tags(kept);
    const QStringList is = tags(cut);
    // The spaces around "City" match the tag's whole name in the padded listing, not a longer name
    // that contains it.
    for (const QString& line : is)
        QVERIFY2(!line.contains("GPS") && !line.contains("Location") && !line.contains(" City "),
                 qPrintable(line));
    // These must be the same three patterns as in the loop above. With them taken out of the first
    // list, the comparison requires every other tag to be there, with the same value and in the
    // same order.
    was.removeIf([](const QString& l) {
        return l.contains("GPS") || l.contains("Location") || l.contains(" City ");
    });
    QCOMPARE(is, was);
}

void TestShareOutputs::defaultsKeepTodaysBytes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    if (!corpusAvailable())
        return;
    QTest::newRow("grid photo to JPEG") << "apple_iphone8plus_irot270_p3_grid.heic"
                                        << "jpg";
    QTest::newRow("gain map photo to JPEG") << "apple_iphone13pro_portrait_depth_mattes.heic"
                                            << "jpg";
    QTest::newRow("alpha to PNG") << "libheif_with_alpha_512_icc.heic"
                                  << "png";
}

// Compares the two entry points: convertimage with its settings as plain arguments, and
// convertimage_with_options with the library's defaults. Should those defaults change, the 90, 0,
// 0 given here have to change with them.
void TestShareOutputs::defaultsKeepTodaysBytes() {
    QFETCH(QString, file);
    QFETCH(QString, extension);
    const QString old = dir_.filePath("old." + extension), now = dir_.filePath("now." + extension);
    QCOMPARE(convertimage(QFile::encodeName(corpusPath(file)).constData(),
                          QFile::encodeName(old).constData(), 90, 0, 0),
             HEIFCONVERT_OK);
    QCOMPARE(convertWith(corpusPath(file), now, optionsWith(HEIFCONVERT_RESIZE_NONE, 0)),
             HEIFCONVERT_OK);
    QCOMPARE(readAll(now), readAll(old));
}

// Uses a fixture and not the corpus, so these rows are always there.
void TestShareOutputs::badOptionsAreRefused_data() {
    QTest::addColumn<int>("resize");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("metadata");
    QTest::newRow("no pixels") << int(HEIFCONVERT_RESIZE_LONGEST_SIDE) << 0 << 0;
    QTest::newRow("negative percent") << int(HEIFCONVERT_RESIZE_PERCENT) << -5 << 0;
    // 100 would do as a number, which leaves the mode as the reason to refuse.
    QTest::newRow("unknown size mode") << 9 << 100 << 0;
    QTest::newRow("unknown metadata choice") << int(HEIFCONVERT_RESIZE_NONE) << 0 << 7;
}

// Calls the library directly because convertWith logs a failure as a warning and keeps the detail
// text to itself, while here the failure is expected and the text is checked.
void TestShareOutputs::badOptionsAreRefused() {
    QFETCH(int, resize);
    QFETCH(int, value);
    QFETCH(int, metadata);
    // No other test may write this name, since the last check takes a file found here to be the
    // refused conversion's output.
    const QString out = dir_.filePath("refused.jpg");
    heifconvert_options o = optionsWith(resize, value, metadata);
    char detail[256] = {};
    const int code = convertimage_with_options(
        QFile::encodeName(fixturePath(QStringLiteral("one.heic"))).constData(),
        QFile::encodeName(out).constData(), &o, detail, sizeof detail);
    QVERIFY(code != HEIFCONVERT_OK);
    // The array starts as zeros, so any text in it was put there by the library.
    QVERIFY(QByteArray(detail).size() > 0);
    QVERIFY(!QFile::exists(out));
}

// Reading pictures with QImage and QImageReader needs no GUI application, so the tests run without
// a display.
QTEST_GUILESS_MAIN(TestShareOutputs)
#include "tst_share_outputs.moc"
