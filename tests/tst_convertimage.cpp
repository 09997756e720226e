// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion library as its callers see it: convertimage on the generated fixtures and on
// every file of the corpus that libheif decodes, judged by properties of the outputs (size,
// sampling, depth, alpha, metadata, pixels against libheif's own decode), its result codes for
// files it must refuse, and its behaviour with odd paths and many threads.
#include "support/test_env.h"
#include "tst_convertimage_files.h"
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace convtest;

namespace {

// A JPEG at quality 100 stays at least this close to libheif's RGB decode. In luma, which does
// not depend on how a decoder upsamples chroma, the corpus measured 54..59 dB and the fixtures
// 51..60 dB. In RGB the photos measured 48..59 dB; the fixtures' sharp synthetic chroma edges
// only 27..34 dB, because libheif and libjpeg upsample 4:2:0 chroma with different filters.
constexpr double kMinLumaPsnrAtQ100 = 45.0;
constexpr double kMinRgbPsnrAtQ100 = 25.0;

int convert(const QString& in, const QString& out, int quality = 100) {
    return convertimage(in.toUtf8().constData(), out.toUtf8().constData(), quality, 0, 0);
}

// The names a conversion to `base`.`ext` of n images must give.
QStringList expectedNames(const QString& base, const QString& ext, int n) {
    if (n == 1)
        return {base + u'.' + ext};
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names << QStringLiteral("%1-%2.%3").arg(base).arg(i).arg(ext);
    return names;
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Expected JPEG sampling factors of the luma component: chroma follows the source.
QPair<int, int> lumaSampling(const HeifFile& file, int i) {
    auto h = file.handle(i);
    heif_colorspace cs;
    heif_chroma chroma;
    heif_image_handle_get_preferred_decoding_colorspace(h.get(), &cs, &chroma);
    if (chroma == heif_chroma_420)
        return {2, 2};
    if (chroma == heif_chroma_422)
        return {2, 1};
    return {1, 1};
}

bool srgbLike(const SourceImage& s) {
    return (s.primaries == 1 || s.primaries == 2) &&
           (s.transfer == 1 || s.transfer == 2 || s.transfer == 6 || s.transfer == 13 ||
            s.transfer == 14 || s.transfer == 15);
}

// Largest difference between the PNG's samples and the reference (both in the reference's
// range: 8 bits, or 16 bits for deep sources). Premultiplied references are compared after
// multiplying the PNG's straight colour by its alpha.
int maxPngDifference(const QImage& png, const RgbImage& ref, bool grey) {
    const QImage img =
        png.convertToFormat(ref.deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    int worst = 0;
    const double max = ref.deep ? 65535.0 : 255.0;
    for (int y = 0; y < ref.height; ++y) {
        const uchar* row8 = img.constScanLine(y);
        const quint16* row16 = reinterpret_cast<const quint16*>(row8);
        for (int x = 0; x < ref.width; ++x) {
            const int channels = ref.channels;
            for (int c = 0; c < channels; ++c) {
                const int pc = grey && c < 3 ? 0 : c; // grey: R = G = B
                double v = ref.deep ? row16[x * 4 + pc] : row8[x * 4 + pc];
                if (ref.premultiplied && c < 3) {
                    const double a = ref.deep ? row16[x * 4 + 3] : row8[x * 4 + 3];
                    v = std::round(v * a / max);
                }
                worst = std::max(worst, int(std::abs(v - ref.at(x, y, c))));
            }
        }
    }
    return worst;
}

} // namespace

class TestConvertImage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsEveryImage_data();
    void convertsEveryImage();
    void refusesWithItsCode_data();
    void refusesWithItsCode();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void clampsQuality_data();
    void clampsQuality();
    void defaultOptionsWriteWhatConvertimageWrites_data();
    void defaultOptionsWriteWhatConvertimageWrites();
    void refusesOptionsOutOfRange_data();
    void refusesOptionsOutOfRange();
    void encodingChoicesKeepThePixels_data();
    void encodingChoicesKeepThePixels();
    void flattensAlphaOntoWhite();
    void keepsModificationTime();
    void refusesAFileRewrittenWhileConverted_data();
    void refusesAFileRewrittenWhileConverted();
    void acceptsAnyPath_data();
    void acceptsAnyPath();
    void acceptsNamesThatAreNotUtf8();
    void refusesAbsurdDimensionsQuickly();
    void convertsAThousandImages();
    void convertsA200MegapixelPhotoToPng();
    void fullOrReadOnlyFileSystem_data();
    void fullOrReadOnlyFileSystem();
    void gridIsTheSameEveryTime();
    void madeProfileIsTheSameEveryTime();
    void transformsDeepPicturesWithAlpha_data();
    void transformsDeepPicturesWithAlpha();
    void fourThreadsGiveWhatOneGives();
    void commandLineReportsTheResult();
    void damagedGridFailsCleanly_data();
    void damagedGridFailsCleanly();
    void writesTheImagesThatDecode_data();
    void writesTheImagesThatDecode();
    void keepsOrientationUnlessTheFileTurns_data();
    void keepsOrientationUnlessTheFileTurns();
};

void TestConvertImage::initTestCase() {
    heif_init(nullptr);
    QImageReader::setAllocationLimit(0); // corpus photos reach 200 MB as RGBA64
}

void TestConvertImage::convertsEveryImage_data() {
    addInputRows({"one.heic", "three.heic", "alpha.heic", "ten_bit.heic", "icc.heic",
                  "noprofile.heic", "exif_rot.heic", "mono.heic", "one.avif", "yuv422.heic",
                  "yuv444.heic", "limited_709.heic", "grid.heic", "grid_wide_10bit.heic"});
}

void TestConvertImage::convertsEveryImage() {
    QFETCH(QString, input);
    const HeifFile file(input);
    const int n = int(file.ids.size());
    QVERIFY2(n > 0, "libheif opens the source");

    QTemporaryDir dir;
    QCOMPARE(convert(input, dir.filePath(QStringLiteral("out.jpg")), 100), 0);
    QCOMPARE(convert(input, dir.filePath(QStringLiteral("out.png"))), 0);
    QStringList names = expectedNames(QStringLiteral("out"), QStringLiteral("jpg"), n) +
                        expectedNames(QStringLiteral("out"), QStringLiteral("png"), n);
    names.sort();
    QCOMPARE(filesIn(dir.path()), names); // and no temporary file left behind

    for (int i = 0; i < n; ++i) {
        const SourceImage src = file.info(i);
        const QString jpgPath = dir.filePath(expectedNames("out", "jpg", n)[i]);
        const QString pngPath = dir.filePath(expectedNames("out", "png", n)[i]);
        const JpegFile jpg(jpgPath);
        const PngFile png(pngPath);
        QVERIFY(jpg.valid);
        QVERIFY(png.valid);
        const QImage jpgImage(jpgPath), pngImage(pngPath);
        const RgbImage ref = referenceDecode(file, i);
        // The size heif-info reports; a layered AV1 item whose decoder gives its top layer
        // (larger than the item says) keeps the size libheif decodes.
        const QSize decoded(ref.width, ref.height);
        if (decoded != QSize(src.width, src.height))
            qInfo("image %d: libheif decodes %dx%d, the item states %dx%d", i, ref.width,
                  ref.height, src.width, src.height);
        QCOMPARE(jpgImage.size(), decoded);
        QCOMPARE(pngImage.size(), decoded);

        // Sampling, depth, alpha, colour type.
        QCOMPARE(jpg.components, src.mono ? 1 : 3);
        if (!src.mono) {
            const QPair<int, int> luma = lumaSampling(file, i);
            QCOMPARE(jpg.hs[0], luma.first);
            QCOMPARE(jpg.vs[0], luma.second);
            QCOMPARE(jpg.hs[1] * jpg.vs[1] * jpg.hs[2] * jpg.vs[2], 1);
        }
        QCOMPARE(png.bitDepth, src.bits > 8 ? 16 : 8);
        QCOMPARE(png.hasAlpha(), src.alpha);
        QCOMPARE(png.grey(), src.mono);

        // Metadata.
        QCOMPARE(!jpg.exif.isEmpty(), src.exif);
        QCOMPARE(!png.exif.isEmpty(), src.exif);
        if (src.exif) {
            // Upright where the file's own steps turned the pixels; else as the camera wrote it.
            const int stored = storedExifOrientation(file, i);
            const int expected = stored != 0 && fileTurnsOrMirrors(file, i) ? 1 : stored;
            QCOMPARE(exifOrientation(jpg.exif), expected);
            QCOMPARE(exifOrientation(png.exif), expected);
        }
        const bool ultraHdr = readAll(jpgPath).contains(QByteArray("MPF\0", 4));
        QVERIFY2(xmpStandsAsTheSource(jpg.xmp, src.xmp, ultraHdr), jpg.xmp.left(400).constData());
        QVERIFY(xmpStandsAsTheSource(png.xmp, withoutTrailingNuls(src.xmp), false));
        if (!src.icc.isEmpty()) {
            // A grey picture cannot carry an RGB profile; everything else keeps its own.
            if (!src.mono || !jpg.icc.isEmpty())
                QCOMPARE(jpg.icc, src.icc);
            if (!src.mono || !png.icc.isEmpty())
                QCOMPARE(png.icc, src.icc);
        } else {
            QCOMPARE(!jpg.icc.isEmpty(), !srgbLike(src));
            QCOMPARE(!png.icc.isEmpty(), !srgbLike(src));
        }

        // Pixels: the PNG is libheif's decode; the JPEG at quality 100 close to it, except
        // for a PQ or HLG picture, whose JPEG is its SDR rendition (tst_hdr_output).
        QCOMPARE(maxPngDifference(pngImage, ref, src.mono), ref.premultiplied ? 1 : 0);
        if (src.icc.isEmpty() && (src.transfer == 16 || src.transfer == 18))
            continue;
        const Psnr db = psnr(jpgImage, ref);
        QVERIFY2(db.luma >= kMinLumaPsnrAtQ100 && db.rgb >= kMinRgbPsnrAtQ100,
                 qPrintable(QStringLiteral("PSNR %1 dB (luma %2 dB)").arg(db.rgb).arg(db.luma)));
    }
}

void TestConvertImage::refusesWithItsCode_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output"); // relative to a fresh folder
    QTest::addColumn<int>("code");
    const int unreadable = HEIFCONVERT_INPUT_UNREADABLE, damaged = HEIFCONVERT_DECODE_FAILED;
    QTest::newRow("not HEIF") << fixturePath("not_heif.heic") << "out.jpg" << unreadable;
    QTest::newRow("empty") << fixturePath("empty.heic") << "out.jpg" << unreadable;
    QTest::newRow("truncated") << fixturePath("truncated.heic") << "out.png" << damaged;
    QTest::newRow("missing") << fixturePath("no_such_file.heic") << "out.jpg" << unreadable;
    QTest::newRow("a folder as input") << fixturePath("") << "out.jpg" << unreadable;
    QTest::newRow("unknown extension")
        << fixturePath("one.heic") << "out.bmp" << int(HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN);
    QTest::newRow("no extension") << fixturePath("one.heic") << "out"
                                  << int(HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN);
    QTest::newRow("no such folder")
        << fixturePath("one.heic") << "missing/out.jpg" << int(HEIFCONVERT_OUTPUT_NOT_WRITABLE);
    QTest::newRow("folder is a file")
        << fixturePath("one.heic") << "file/out.jpg" << int(HEIFCONVERT_OUTPUT_NOT_WRITABLE);
    QTest::newRow("output is a folder")
        << fixturePath("one.heic") << "sub" << int(HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN);
    QTest::newRow("output name is a folder")
        << fixturePath("one.heic") << "sub.jpg" << int(HEIFCONVERT_OUTPUT_NOT_WRITABLE);
    QTest::newRow("grid that references itself")
        << fixturePath("grid_self.heic") << "out.jpg" << damaged;
    QTest::newRow("more than 1,000 images")
        << fixturePath("too_many.heic") << "out.jpg" << int(HEIFCONVERT_LIMITS_EXCEEDED);
    if (!corpusAvailable())
        return;
    QTest::newRow("cut camera file")
        << corpusPath("pillow_heif_corrupted_cut_mdat.hif") << "out.png" << damaged;
    QTest::newRow("sequence only HEIC") << corpusPath("nokia_c041_sequence_only_no_still.heic")
                                        << "out.jpg" << int(HEIFCONVERT_NO_IMAGE);
    QTest::newRow("sequence only AVIF")
        << corpusPath("netflix_chimera_10bit_avis_sequence_only.avif") << "out.jpg"
        << int(HEIFCONVERT_NO_IMAGE);
}

void TestConvertImage::refusesWithItsCode() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.jpg")));
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // An earlier output at the path, and at the first numbered one, stays as it was.
    const QByteArray earlier("an earlier output");
    const QString target = dir.filePath(output);
    const QString numbered = QFileInfo(target).path() + u'/' +
                             QFileInfo(target).completeBaseName() + QStringLiteral("-1.") +
                             QFileInfo(target).suffix();
    for (const QString& path : {target, numbered}) {
        QFile f(path);
        if (!QFileInfo(path).isDir() && f.open(QIODevice::WriteOnly))
            f.write(earlier);
    }
    const QStringList before = filesIn(dir.path());

    QCOMPARE(convert(input, target), code);
    QCOMPARE(filesIn(dir.path()), before);
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("sub.jpg"))), QStringList());
    for (const QString& path : {target, numbered})
        if (QFileInfo(path).isFile())
            QCOMPARE(readAll(path), earlier);
}

// Only a regular file is read: a FIFO would keep the call waiting for a writer for ever, a
// device or a folder gives no picture. Each is refused at once with the reason.
void TestConvertImage::refusesWhatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    const int unreadable = HEIFCONVERT_INPUT_UNREADABLE;
    QTest::newRow("FIFO") << "fifo" << unreadable << ": not a regular file";
    QTest::newRow("folder") << "folder" << unreadable << ": not a regular file";
    QTest::newRow("device") << "/dev/null" << unreadable << ": not a regular file";
    QTest::newRow("link to a FIFO") << "link" << unreadable << ": not a regular file";
    QTest::newRow("empty file") << "empty" << unreadable << " is empty";
    QTest::newRow("damaged file") << "truncated" << int(HEIFCONVERT_DECODE_FAILED) << "";
}

void TestConvertImage::refusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString input = dir.filePath(QStringLiteral("in.heic"));
    const QByteArray inputName = QFile::encodeName(input);
    if (kind == QLatin1String("fifo") || kind == QLatin1String("link")) {
        QCOMPARE(::mkfifo(inputName.constData(), 0600), 0);
        if (kind == QLatin1String("link")) {
            input = dir.filePath(QStringLiteral("link.heic"));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("in.heic")), input));
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(input));
    } else if (kind == QLatin1String("empty")) {
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("truncated.heic")), input));
    } else {
        input = kind;
    }
    const QStringList before = filesIn(dir.path());
    char detail[512] = {};
    const QByteArray in = QFile::encodeName(input);
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("out.jpg")));
    QCOMPARE(convertimage_detailed(in.constData(), out.constData(), 90, 0, detail, sizeof detail),
             code);
    if (!reason.isEmpty())
        QCOMPARE(QString::fromUtf8(detail), input + reason);
    QCOMPARE(filesIn(dir.path()), before);
}

void TestConvertImage::clampsQuality_data() {
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("sameAs");
    QTest::newRow("100") << 100 << 100;
    QTest::newRow("above 100") << 1000 << 100;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("negative") << -20 << 1;
    QTest::newRow("75") << 75 << 75;
}

void TestConvertImage::clampsQuality() {
    QFETCH(int, quality);
    QFETCH(int, sameAs);
    QTemporaryDir dir;
    const QString input = fixturePath(QStringLiteral("one.heic"));
    QCOMPARE(convert(input, dir.filePath("a.jpg"), quality), 0);
    QCOMPARE(convert(input, dir.filePath("b.jpg"), sameAs), 0);
    const JpegFile a(dir.filePath("a.jpg"));
    QCOMPARE(a.maxQuant, JpegFile(dir.filePath("b.jpg")).maxQuant);
    // Quality 100 is all ones; 1 the coarsest baseline table; 75 in between.
    QVERIFY(sameAs == 100 ? a.maxQuant == 1 : sameAs == 1 ? a.maxQuant == 255 : a.maxQuant < 255);
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The options' entry with its defaults (and the older entries' quality and flags) writes the
// bytes that convertimage writes, so callers of either see the same files.
void TestConvertImage::defaultOptionsWriteWhatConvertimageWrites_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("flags");
    QTest::newRow("jpeg") << "one.heic"
                          << "jpg" << 0;
    QTest::newRow("png, several images") << "three.heic"
                                         << "png" << 0;
    QTest::newRow("jpeg without gain map") << "alpha.heic"
                                           << "jpg" << int(HEIFCONVERT_NO_GAIN_MAP);
}

void TestConvertImage::defaultOptionsWriteWhatConvertimageWrites() {
    QFETCH(QString, fixture);
    QFETCH(QString, extension);
    QFETCH(int, flags);
    QTemporaryDir dir;
    const QString input = fixturePath(fixture);
    const QString old = dir.filePath("old." + extension), now = dir.filePath("new." + extension);
    QCOMPARE(convertimage(QFile::encodeName(input), QFile::encodeName(old), 90, flags, 0), 0);
    heifconvert_options options;
    heifconvert_options_init(&options);
    QCOMPARE(options.version, HEIFCONVERT_OPTIONS_VERSION);
    options.flags = flags;
    QCOMPARE(convertimage_with_options(QFile::encodeName(input), QFile::encodeName(now), &options,
                                       nullptr, 0),
             0);
    const QStringList olds = QDir(dir.path()).entryList({"old*"}, QDir::Files, QDir::Name);
    QVERIFY(!olds.isEmpty());
    for (const QString& name : olds) {
        const QString twin = QString(name).replace("old", "new");
        QCOMPARE(fileBytes(dir.filePath(twin)), fileBytes(dir.filePath(name)));
    }
}

// Options from a caller of another version or with a choice that does not exist are refused
// with a reason, before anything is written.
void TestConvertImage::refusesOptionsOutOfRange_data() {
    QTest::addColumn<int>("field"); // index into the struct's ints
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("named");
    QTest::newRow("version 0") << 0 << 0 << "version";
    QTest::newRow("version from the future") << 0 << HEIFCONVERT_OPTIONS_VERSION + 1 << "version";
    QTest::newRow("resize mode") << 3 << 9 << "resize";
    QTest::newRow("metadata") << 5 << -1 << "metadata";
    QTest::newRow("colour") << 6 << 2 << "colour";
    QTest::newRow("png compression") << 10 << 5 << "png_compression";
}

void TestConvertImage::refusesOptionsOutOfRange() {
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(QString, named);
    static_assert(sizeof(heifconvert_options) == 11 * sizeof(int));
    heifconvert_options options;
    heifconvert_options_init(&options);
    reinterpret_cast<int*>(&options)[field] = value;
    QTemporaryDir dir;
    char detail[256] = {};
    QCOMPARE(convertimage_with_options(QFile::encodeName(fixturePath("one.heic")),
                                       QFile::encodeName(dir.filePath("out.jpg")), &options, detail,
                                       int(sizeof detail)),
             int(HEIFCONVERT_INTERNAL_ERROR));
    QVERIFY2(QString::fromUtf8(detail).contains(named), detail);
    QVERIFY(QDir(dir.path()).isEmpty());
}

namespace {

// The first DC table of a JPEG's DHT segments: its 16 code-length counts.
QByteArray firstDcCounts(const QByteArray& d) {
    qsizetype o = 2;
    while (o + 4 <= d.size() && uchar(d[o]) == 0xFF && uchar(d[o + 1]) != 0xDA) {
        const int len = be16(d, o + 2);
        if (uchar(d[o + 1]) == 0xC4 && (uchar(d[o + 4]) >> 4) == 0)
            return d.mid(o + 5, 16);
        o += 2 + len;
    }
    return {};
}

} // namespace

// The Huffman tables made for the picture (by default), progressive scans and the stronger PNG
// deflate change the bytes, never the pixels: each output decodes to the pixels of the output
// made without the choice. The default JPEG's tables are the picture's own, not the standard
// luminance DC table of the JPEG standard's annex K.
void TestConvertImage::encodingChoicesKeepThePixels_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("smallerPng");
    for (const char* f : {"one.heic", "ten_bit.heic", "mono.heic", "alpha.heic", "yuv444.heic",
                          "limited_709.heic", "grid.heic"})
        QTest::newRow(qPrintable(QStringLiteral("progressive, %1").arg(f)))
            << f << "jpg" << true << false;
    for (const char* f : {"one.heic", "ten_bit.heic", "alpha.heic", "grid.heic"})
        QTest::newRow(qPrintable(QStringLiteral("smaller png, %1").arg(f)))
            << f << "png" << false << true;
}

void TestConvertImage::encodingChoicesKeepThePixels() {
    QFETCH(QString, fixture);
    QFETCH(QString, extension);
    QFETCH(bool, progressive);
    QFETCH(bool, smallerPng);
    QTemporaryDir dir;
    const QString input = fixturePath(fixture);
    const QString plain = dir.filePath("plain." + extension);
    const QString chosen = dir.filePath("chosen." + extension);
    QCOMPARE(convertimage(QFile::encodeName(input), QFile::encodeName(plain), 90, 0, 0), 0);
    heifconvert_options options;
    heifconvert_options_init(&options);
    options.jpeg_progressive = progressive ? 1 : 0;
    options.png_compression = smallerPng ? HEIFCONVERT_PNG_SMALLER : HEIFCONVERT_PNG_FAST;
    QCOMPARE(convertimage_with_options(QFile::encodeName(input), QFile::encodeName(chosen),
                                       &options, nullptr, 0),
             0);
    const QByteArray a = fileBytes(plain), b = fileBytes(chosen);
    QVERIFY(a != b);
    const QImage pa = QImage::fromData(a), pb = QImage::fromData(b);
    QVERIFY(!pa.isNull());
    QCOMPARE(pb, pa);
    if (extension == "jpg") {
        static const QByteArray standardDc("\0\1\5\1\1\1\1\1\1\0\0\0\0\0\0\0", 16);
        QCOMPARE(firstDcCounts(a).size(), 16);
        QVERIFY(firstDcCounts(a) != standardDc);
        QVERIFY(a.contains(QByteArray("\xff\xc0", 2)) && !a.contains(QByteArray("\xff\xc2", 2)));
        QVERIFY(b.contains(QByteArray("\xff\xc2", 2)));
    } else {
        QVERIFY(b.size() < a.size());
    }
}

void TestConvertImage::flattensAlphaOntoWhite() {
    QTemporaryDir dir;
    QCOMPARE(convert(fixturePath("alpha.heic"), dir.filePath("a.jpg")), 0);
    const QImage img(dir.filePath("a.jpg"));
    // The right edge is nearly transparent (alpha 8): it shows the white beneath, not black.
    for (int y : {0, 24, 47}) {
        const QColor c = img.pixelColor(63, y);
        QVERIFY2(c.red() > 230 && c.green() > 230 && c.blue() > 230,
                 qPrintable(c.name() + QStringLiteral(" at y=%1").arg(y)));
    }
    // The opaque left half keeps its colour: the top-left block is white, below it is not.
    QVERIFY(img.pixelColor(2, 40).blue() < 200 || img.pixelColor(2, 40).red() < 200);
}

void TestConvertImage::keepsModificationTime() {
    QTemporaryDir dir;
    const QString input = dir.filePath("in.heic");
    QVERIFY(QFile::copy(fixturePath("three.heic"), input));
    const QDateTime taken(QDate(2021, 6, 5), QTime(14, 30, 12));
    QFile in(input);
    QVERIFY(in.open(QIODevice::ReadWrite));
    QVERIFY(in.setFileTime(taken, QFileDevice::FileModificationTime));
    in.close();
    QCOMPARE(convert(input, dir.filePath("out.png")), 0);
    for (const QString& name : expectedNames("out", "png", 3))
        QCOMPARE(QFileInfo(dir.filePath(name)).lastModified(), taken);
}

// The file is read as its pictures are decoded: outputs made of a file rewritten meanwhile
// could mix its old and new contents, so none is put in place, and the result says why: also
// when the file was cut short and its last tiles could not be read (not "damaged").
void TestConvertImage::refusesAFileRewrittenWhileConverted_data() {
    QTest::addColumn<bool>("cut");
    QTest::newRow("written to (its time moved)") << false;
    QTest::newRow("cut short") << true;
}

void TestConvertImage::refusesAFileRewrittenWhileConverted() {
    QFETCH(bool, cut);
    if (!corpusAvailable())
        QSKIP("../shared/corpus is absent");
    QTemporaryDir dir;
    const QString input = dir.filePath("in.heic");
    QVERIFY(QFile::copy(corpusPath("samsung_s24ultra_200mp_grid768_irot270.heic"), input));
    QVERIFY(QFile::setPermissions(input, QFile::ReadOwner | QFile::WriteOwner));
    const QString outDir = dir.filePath("out");
    QVERIFY(QDir().mkdir(outDir));
    const QByteArray in = input.toUtf8(), out = (outDir + "/big.jpg").toUtf8();
    std::atomic<int> code{-1};
    char detail[512] = {};
    std::thread converting([&] {
        code = convertimage_detailed(in.constData(), out.constData(), 90, 0, detail,
                                     int(sizeof detail));
    });
    // The temporary output is made once the file is open, before the long decode: the file is
    // rewritten then.
    QElapsedTimer waited;
    waited.start();
    while (filesIn(outDir).isEmpty() && code == -1 && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QFile file(input);
    bool rewritten = file.open(QIODevice::ReadWrite);
    if (cut)
        rewritten = rewritten && file.resize(file.size() / 2);
    else
        rewritten = rewritten && file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                                  QFileDevice::FileModificationTime);
    file.close();
    converting.join();
    QVERIFY(rewritten);
    QCOMPARE(code.load(), int(HEIFCONVERT_INPUT_UNREADABLE));
    QVERIFY2(std::strstr(detail, "changed while it was being converted"), detail);
    QCOMPARE(filesIn(outDir), QStringList());
}

void TestConvertImage::acceptsAnyPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "my photos"
                            << "a picture.heic";
    QTest::newRow("accents") << QString::fromUtf8("Fotos für Jürgen")
                             << QString::fromUtf8("été.heic");
    QTest::newRow("CJK and emoji")
        << QString::fromUtf8("東京 🌸") << QString::fromUtf8("写真 1.heic");
    QTest::newRow("upper-case extension") << "x"
                                          << "IMG_0001.HEIC";
    QTest::newRow("quotes") << "it's \"here\""
                            << "say \"cheese\" 'now'.heic";
    QTest::newRow("leading dashes") << "-rf"
                                    << "--quality 5.heic";
    QTest::newRow("newline") << "two\nlines"
                             << "a\nb.heic";
}

void TestConvertImage::acceptsAnyPath() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString input = dir.filePath(folder + u'/' + name);
    QVERIFY(QFile::copy(fixturePath("exif_rot.heic"), input));
    const QString stem = input.left(input.lastIndexOf(u'.'));
    QCOMPARE(convert(input, stem + QStringLiteral(".JPG")), 0);
    QCOMPARE(convert(input, stem + QStringLiteral(".png")), 0);
    QCOMPARE(QImage(stem + QStringLiteral(".JPG")).size(), QSize(48, 64));
    QCOMPARE(QImage(stem + QStringLiteral(".png")).size(), QSize(48, 64));
    QCOMPARE(filesIn(dir.filePath(folder)).size(), 3);
}

// A name is bytes to the file system: one that is not valid UTF-8 converts as well.
void TestConvertImage::acceptsNamesThatAreNotUtf8() {
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + "/caf\xe9 \xff";
    const QByteArray input = base + ".heic", output = base + ".jpg";
    {
        std::FILE* f = std::fopen(input.constData(), "wb");
        QVERIFY(f);
        const QByteArray bytes = readAll(fixturePath("one.heic"));
        QCOMPARE(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f),
                 std::size_t(bytes.size()));
        std::fclose(f);
    }
    const int code = convertimage(input.constData(), output.constData(), 90, 0, 0);
    struct stat st {};
    const bool written = ::stat(output.constData(), &st) == 0 && st.st_size > 0;
    // Qt lists no such name, so the folder is read and emptied here.
    int entries = 0;
    if (DIR* d = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent* e = ::readdir(d))
            entries += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        ::closedir(d);
    }
    ::unlink(input.constData());
    ::unlink(output.constData());
    QCOMPARE(code, 0);
    QVERIFY(written);
    QCOMPARE(entries, 2);
}

// A file that declares an absurd size is refused at once, before anything is allocated for it.
void TestConvertImage::refusesAbsurdDimensionsQuickly() {
    const QByteArray content = fixtureDeclaringSize("one.heic", 1000000, 1000000);
    QVERIFY(!content.isEmpty());
    QTemporaryDir dir;
    const QString input = dir.filePath("huge.heic");
    QFile f(input);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    f.close();
    QElapsedTimer timer;
    timer.start();
    const int code = convert(input, dir.filePath("huge.jpg"));
    QVERIFY2(code == HEIFCONVERT_LIMITS_EXCEEDED || code == HEIFCONVERT_DECODE_FAILED,
             qPrintable(QString::number(code)));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(filesIn(dir.path()), QStringList{"huge.heic"});
}

// As many images as libheif reads from one file: each becomes an output of its own.
void TestConvertImage::convertsAThousandImages() {
    QTemporaryDir dir;
    QCOMPARE(convert(fixturePath("many.heic"), dir.filePath("out.jpg")), 0);
    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.size(), 1000);
    QVERIFY(files.contains("out-1.jpg") && files.contains("out-1000.jpg"));
    QCOMPARE(QImage(dir.filePath("out-1000.jpg")).size(), QSize(8, 8));
}

// An output folder on a full or read-only file system: the file fails with "not writable",
// nothing partial is left, and what was there stays. Needs root for a small tmpfs of its own.
void TestConvertImage::fullOrReadOnlyFileSystem_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("reason"); // the system's, in the detail
    QTest::newRow("full") << "size=64k"
                          << "No space left on device";
    QTest::newRow("read-only") << "size=64k,ro"
                               << "Read-only file system";
}

void TestConvertImage::fullOrReadOnlyFileSystem() {
    QFETCH(QString, options);
    QFETCH(QString, reason);
    if (::geteuid() != 0)
        QSKIP("mounting a small file system for this test needs root");
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath("mnt");
    QVERIFY(QDir().mkpath(mountPoint));
    auto mount = [&](const QString& opts) {
        return QProcess::execute("mount", {"-t", "tmpfs", "-o", opts, "tmpfs", mountPoint}) == 0;
    };
    // Fill it up (or leave an earlier output in it) while it can still be written.
    if (!mount("size=64k"))
        QSKIP("this system does not let the test mount a tmpfs");
    struct Unmount {
        QString point;
        ~Unmount() { QProcess::execute("umount", {point}); }
    } unmount{mountPoint};
    const QByteArray earlier(4096, 'e');
    {
        QFile out(mountPoint + "/out.jpg");
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(earlier) == earlier.size());
    }
    if (options.contains("ro")) {
        QVERIFY(QProcess::execute("mount", {"-o", "remount,ro", mountPoint}) == 0);
    } else {
        QFile filler(mountPoint + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        for (const int size : {4096, 512, 64, 1}) {
            const QByteArray block(size, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
    }
    const QStringList before = filesIn(mountPoint);
    // The wide grid's PNG fails at its first IDAT chunk, while its deflate stream is open.
    for (const auto& [source, name] : {std::pair{"icc.heic", "out.jpg"},
                                       {"icc.heic", "other.png"},
                                       {"three.heic", "three.jpg"},
                                       {"grid_wide_10bit.heic", "wide.png"}}) {
        char detail[512] = {};
        const QByteArray in = QFile::encodeName(fixturePath(QString::fromLatin1(source)));
        const QByteArray out = QFile::encodeName(mountPoint + u'/' + QString::fromLatin1(name));
        QCOMPARE(
            convertimage_detailed(in.constData(), out.constData(), 90, 0, detail, sizeof detail),
            int(HEIFCONVERT_OUTPUT_NOT_WRITABLE));
        QVERIFY2(QString::fromUtf8(detail).endsWith(": " + reason), detail);
        QCOMPARE(filesIn(mountPoint), before);
        QCOMPARE(readAll(mountPoint + "/out.jpg"), earlier);
    }
}

// A grid comes out the same every time: libheif 1.19 pastes some grids' tiles wrongly, now and
// then, when it decodes them on several threads.
// libheif 1.19 refuses to crop a picture of more than 8 bits with alpha; the library then
// crops, rotates and mirrors it itself. The 10-bit twin must come out as libheif makes the
// 8-bit one (same size, same colours where they are), and its alpha must move with its colours.
void TestConvertImage::transformsDeepPicturesWithAlpha_data() {
    QTest::addColumn<QString>("output");
    QTest::newRow("png") << "out.png";
    QTest::newRow("jpg") << "out.jpg";
}

void TestConvertImage::transformsDeepPicturesWithAlpha() {
    QFETCH(QString, output);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("8") && QDir(dir.path()).mkdir("10"));
    QCOMPARE(convert(fixturePath("transformed_8.heic"), dir.filePath("8/" + output)), 0);
    QCOMPARE(convert(fixturePath("transformed_10.heic"), dir.filePath("10/" + output)), 0);
    const QImage eight =
        QImage(dir.filePath("8/" + output)).convertToFormat(QImage::Format_RGBA8888);
    const QImage ten =
        QImage(dir.filePath("10/" + output)).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(ten.size(), QSize(32, 40));
    QCOMPARE(eight.size(), ten.size());
    // Colours where both are opaque (libheif leaves the 8-bit one's alpha uncropped).
    double sum = 0, mirroredSum = 0;
    int n = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor a = eight.pixelColor(x, y), b = ten.pixelColor(x, y);
            const QColor m = ten.pixelColor(31 - x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
            mirroredSum += std::abs(a.red() - m.red()) + std::abs(a.green() - m.green()) +
                           std::abs(a.blue() - m.blue());
            n += 3;
        }
    QVERIFY2(sum / n < 4, qPrintable(QString::number(sum / n)));
    QVERIFY2(mirroredSum / n > 20, qPrintable(QString::number(mirroredSum / n)));
    if (output.endsWith(".png")) {
        // The source is opaque left of its middle and fades to the right; the crop keeps
        // columns 8..47, which the rotation and mirror lay from the top row to the bottom one.
        QVERIFY(ten.pixelColor(16, 0).alpha() >= 250); // the alpha plane is lossy too
        QVERIFY(ten.pixelColor(16, 20).alpha() >= 250);
        const int last = ten.pixelColor(16, 39).alpha();
        QVERIFY2(last > 150 && last < 185, qPrintable(QString::number(last)));
    }
}

void TestConvertImage::gridIsTheSameEveryTime() {
    QTemporaryDir dir;
    QByteArray first[2];
    for (int run = 0; run < 30; ++run) {
        for (int k = 0; k < 2; ++k) {
            const QString out = dir.filePath(k == 0 ? "grid.jpg" : "grid.png");
            QCOMPARE(convert(fixturePath("grid.heic"), out, 90), 0);
            const QByteArray bytes = readAll(out);
            if (run == 0)
                first[k] = bytes;
            else
                QVERIFY2(bytes == first[k], qPrintable(QString("run %1 differs").arg(run)));
        }
    }
}

// A picture described by colour numbers gets a profile made from them; converted again a
// second later, the file is the same to the byte (the profile carries no time of making).
void TestConvertImage::madeProfileIsTheSameEveryTime() {
    const QString input = corpusPath("libavif_cosmos_10bit_444_p3_pq.avif");
    if (!QFileInfo::exists(input))
        QSKIP("The shared corpus is not present");
    QTemporaryDir dir;
    const QString out = dir.filePath("cosmos.jpg");
    QCOMPARE(convert(input, out, 90), 0);
    const QByteArray first = readAll(out);
    QVERIFY(first.contains(QByteArray("ICC_PROFILE\0", 12)));
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > second, 2000);
    QCOMPARE(convert(input, out, 90), 0);
    QVERIFY(readAll(out) == first);
}

void TestConvertImage::fourThreadsGiveWhatOneGives() {
    const QStringList inputs = {"one.heic",      "three.heic", "alpha.heic", "ten_bit.heic",
                                "exif_rot.heic", "mono.heic",  "one.avif",   "icc.heic"};
    QTemporaryDir one, four;
    auto job = [&](const QString& folder, int i) {
        const QString ext = i % 2 ? QStringLiteral("png") : QStringLiteral("jpg");
        return convert(fixturePath(inputs[i]), folder + QStringLiteral("/f%1.%2").arg(i).arg(ext),
                       90);
    };
    for (int i = 0; i < inputs.size(); ++i)
        QCOMPARE(job(one.path(), i), 0);

    std::atomic<int> next{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < inputs.size(); i = next++)
                if (job(four.path(), i) != 0)
                    ++failures;
        });
    for (auto& t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    const QStringList names = filesIn(one.path());
    QCOMPARE(names.size(), inputs.size() + 2); // three.heic gives three files
    QCOMPARE(filesIn(four.path()), names);
    for (const QString& name : names)
        QVERIFY2(readAll(one.filePath(name)) == readAll(four.filePath(name)), qPrintable(name));
}

void TestConvertImage::commandLineReportsTheResult() {
    QTemporaryDir dir;
    QProcess p;
    p.start(binPath("lumaport-convert"),
            {fixturePath("truncated.heic"), dir.filePath("out.jpg"), "--quality", "80"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(HEIFCONVERT_DECODE_FAILED));
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("damaged"));

    p.start(binPath("lumaport-convert"), {fixturePath("one.heic"), dir.filePath("out.jpg")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFileInfo(dir.filePath("out.jpg")).size() > 0);

    // Every core (the default) or one: the same file.
    p.start(binPath("lumaport-convert"), {fixturePath("grid_cut.heic"), dir.filePath("all.jpg")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    p.start(binPath("lumaport-convert"),
            {fixturePath("grid_cut.heic"), dir.filePath("one.jpg"), "--one-core"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFileInfo(dir.filePath("one.jpg")).size() > 0);
    QVERIFY(readAll(dir.filePath("one.jpg")) == readAll(dir.filePath("all.jpg")));

    p.start(binPath("lumaport-convert"),
            {fixturePath("one.heic"), dir.filePath("x.jpg"), "--two-cores"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 64);
    QVERIFY(!QFileInfo::exists(dir.filePath("x.jpg")));
}

// Copies of a phone's grid photo with one bit flipped where the file names the grid's tiles.
// Decoded on every core (the tiles on threads of their own) or on one, each fails with
// libheif's reason, the tool's code for a damaged file, and nothing written.
void TestConvertImage::damagedGridFailsCleanly_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("original"); // the byte there before the flip
    QTest::addColumn<bool>("oneCore");
    QTest::addColumn<QString>("reason");
    struct Flip {
        const char* what;
        int offset, bit, original;
        const char* reason;
    };
    // Offsets into apple_iphone8plus_irot270_p3_grid.heic, whose grid is item 49, made of
    // items 1 to 48; 51 is its Exif.
    const Flip flips[] = {
        {"a tile's type", 192, 0, 'h', "Tile image ID=3 is not a proper image"}, // hvc1 -> ivc1
        {"a tile id naming no item", 1316, 4, 44, "Tile image ID=60 is not a proper image"},
        {"a tile id naming the Exif", 1266, 5, 19, "Tile image ID=51 is not a proper image"},
    };
    for (const Flip& f : flips)
        for (const bool oneCore : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                QLatin1String(f.what),
                oneCore ? QStringLiteral("one core") : QStringLiteral("every core"))))
                << f.offset << f.bit << f.original << oneCore << QString::fromLatin1(f.reason);
}

void TestConvertImage::damagedGridFailsCleanly() {
    QFETCH(int, offset);
    QFETCH(int, bit);
    QFETCH(int, original);
    QFETCH(bool, oneCore);
    QFETCH(QString, reason);
    if (!corpusAvailable())
        QSKIP("../shared/corpus is absent");
    QByteArray bytes = readAll(corpusPath("apple_iphone8plus_irot270_p3_grid.heic"));
    QVERIFY(bytes.size() > offset);
    QCOMPARE(int(uchar(bytes[offset])), original);
    bytes[offset] = char(uchar(bytes[offset]) ^ (1u << bit));
    QTemporaryDir dir;
    const QString input = dir.filePath("damaged.heic");
    QFile f(input);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();

    QStringList args{input, dir.filePath("out.jpg")};
    if (oneCore)
        args << "--one-core";
    QProcess p;
    p.start(binPath("lumaport-convert"), args);
    QVERIFY(p.waitForFinished(60000));
    const QString error = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), int(HEIFCONVERT_DECODE_FAILED));
    QVERIFY2(error.contains("damaged") && error.contains(reason), qPrintable(error));
    QCOMPARE(filesIn(dir.path()), QStringList{"damaged.heic"});
}

// In a file of several images, one that does not decode costs only itself: the others are
// written under their own numbers, its number stays unused (an earlier file of that name is
// left as it was), and the failure is reported.
void TestConvertImage::writesTheImagesThatDecode_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("failing"); // its number, from 1
    QTest::newRow("second of three, jpg")
        << fixturePath("three_second_missing.heic") << "jpg" << 3 << 2;
    QTest::newRow("second of three, png")
        << fixturePath("three_second_missing.heic") << "png" << 3 << 2;
    if (!corpusAvailable())
        return;
    QTest::newRow("truncated mdat")
        << corpusPath("pillow_heif_truncated_mdat.heic") << "jpg" << 2 << 2;
    QTest::newRow("enhancement layer grid")
        << corpusPath("nokia_multilayer002_lhevc_two_grids.heic") << "png" << 6 << 6;
}

void TestConvertImage::writesTheImagesThatDecode() {
    QFETCH(QString, input);
    QFETCH(QString, ext);
    QFETCH(int, count);
    QFETCH(int, failing);
    const HeifFile file(input);
    QCOMPARE(int(file.ids.size()), count);
    QTemporaryDir dir;
    const QStringList names = expectedNames("out", ext, count);
    const QByteArray earlier("an earlier output");
    QFile f(dir.filePath(names[failing - 1]));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    f.close();

    char detail[512] = {};
    const QByteArray in = QFile::encodeName(input);
    const QByteArray out = QFile::encodeName(dir.filePath("out." + ext));
    QCOMPARE(convertimage_detailed(in.constData(), out.constData(), 90, 0, detail, sizeof detail),
             int(HEIFCONVERT_DECODE_FAILED));
    QVERIFY2(QString::fromUtf8(detail).startsWith(
                 QStringLiteral("image %1 of %2 failed (the rest were written): ")
                     .arg(failing)
                     .arg(count)),
             detail);

    QCOMPARE(filesIn(dir.path()), names); // every name, and no temporary file
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(names[i]);
        if (i + 1 == failing) {
            QCOMPARE(readAll(path), earlier);
        } else {
            const SourceImage src = file.info(i);
            QCOMPARE(QImage(path).size(), QSize(src.width, src.height));
        }
    }
}

// EXIF Orientation is set to 1 where the file's own irot or imir turned the pixels, and kept
// where the file has neither: its pixels are as the camera stored them, and a viewer stands
// them up by the EXIF, as it does the camera's own JPEG.
void TestConvertImage::keepsOrientationUnlessTheFileTurns_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QSize>("size"); // of the pixels written
    QTest::addColumn<int>("orientation");
    struct Row {
        const char* name;
        QString input;
        QSize size;
        int orientation;
    };
    QList<Row> rows = {
        {"irot, EXIF 6", fixturePath("exif_rot.heic"), {48, 64}, 1},
        {"imir, EXIF 2", fixturePath("exif_imir.heic"), {64, 48}, 1},
        {"no irot, EXIF 6", fixturePath("exif_no_irot.heic"), {64, 48}, 6},
    };
    if (corpusAvailable())
        rows += {{"iPhone 7 Plus, no irot, EXIF 6",
                  corpusPath("apple_iphone7plus_portrait_depth_exif_rot90_no_irot.heic"),
                  {4032, 3024},
                  6},
                 {"iPhone 8 Plus, irot 270, EXIF 6",
                  corpusPath("apple_iphone8plus_irot270_p3_grid.heic"),
                  {3024, 4032},
                  1}};
    for (const Row& row : rows)
        for (const char* ext : {"jpg", "png"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(row.name), QLatin1String(ext))))
                << row.input << QStringLiteral("out.%1").arg(QLatin1String(ext)) << row.size
                << row.orientation;
}

void TestConvertImage::keepsOrientationUnlessTheFileTurns() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QSize, size);
    QFETCH(int, orientation);
    QTemporaryDir dir;
    const QString path = dir.filePath(output);
    QCOMPARE(convert(input, path, 90), 0);
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QCOMPARE(reader.size(), size);
    const QByteArray exif = path.endsWith(".png") ? PngFile(path).exif : JpegFile(path).exif;
    QCOMPARE(exifOrientation(exif), orientation);
    // Every one of these files gives its size in EXIF (the stored picture's): the output's says
    // the size written.
    QCOMPARE(exifPixelSize(exif), size);
}

// The RGB planes of a 200-megapixel phone photo (600 MB) exceed libheif's default limit for one
// allocation (512 MiB); the library raises it to what the machine can give.
void TestConvertImage::convertsA200MegapixelPhotoToPng() {
    if (!corpusAvailable())
        QSKIP("../shared/corpus is absent");
    QTemporaryDir dir;
    const QString out = dir.filePath("big.png");
    QCOMPARE(convert(corpusPath("samsung_s24ultra_200mp_grid768_irot270.heic"), out), 0);
    QImageReader reader(out);
    QCOMPARE(reader.size(), QSize(12240, 16320));
}

QTEST_GUILESS_MAIN(TestConvertImage)
#include "tst_convertimage.moc"
