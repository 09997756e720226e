// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion library's fast path (its HEVC decoder on libavcodec, decoded planes straight to
// the JPEG encoder, libyuv for other matrices and limited range) against its reference path
// (libheif's default decoder and its own RGB conversion), pixel by pixel, on the fixtures and
// every corpus file libheif decodes. PNG needs no such test: its pixels are compared with
// libheif's own decode in tst_convertimage.
#include "support/test_env.h"
#include "tst_convertimage_files.h"
#include <heifconvert/heifconvert.h>

#include <libheif/heif.h>

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace convtest;

namespace {

// Both paths at quality 100. The JPEG-ready sources (BT.601 full range) give identical
// pixels; other matrices and limited range differ by libyuv's fixed-point coefficients and its
// point-sampled chroma against libheif's own conversion. Worst measured: 38.4 dB apart with a
// mean difference of 2.0 levels (the BT.709 limited-range fixture, sharp synthetic chroma).
constexpr double kMinPsnr = 36.0;
constexpr double kMaxMeanDifference = 2.5;

int convert(const QString& in, const QString& out, int flags) {
    return convertimage(in.toUtf8().constData(), out.toUtf8().constData(), 100, flags, 0);
}

using ImagePtr = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// The primary image decoded to its own planes by the decoder `id`; null when it fails.
ImagePtr decodeWith(const QString& path, const char* id) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(),
                                                                    heif_context_free);
    heif_image_handle* raw = nullptr;
    if (heif_context_read_from_file(ctx.get(), path.toUtf8().constData(), nullptr).code ||
        heif_context_get_primary_image_handle(ctx.get(), &raw).code)
        return {nullptr, heif_image_release};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        raw, heif_image_handle_release);
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> opts(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    opts->decoder_id = id;
    heif_image* img = nullptr;
    heif_decode_image(handle.get(), &img, heif_colorspace_undefined, heif_chroma_undefined,
                      opts.get());
    return {img, heif_image_release};
}

// The registered HEVC decoder whose id is `id`, if any.
bool hasHevcDecoder(const char* id) {
    const heif_decoder_descriptor* all[16] = {};
    const int n = heif_get_decoder_descriptors(heif_compression_HEVC, all, 16);
    for (int i = 0; i < n; ++i)
        if (const char* name = heif_decoder_descriptor_get_id_name(all[i]))
            if (std::strcmp(name, id) == 0)
                return true;
    return false;
}

} // namespace

class TestConvertImageFastPath : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QImageReader::setAllocationLimit(0); }
    void matchesReference_data();
    void matchesReference();
    void turnsExactlyLikeLibheif_data();
    void turnsExactlyLikeLibheif();
    void spareCoresGiveTheSameFile_data();
    void spareCoresGiveTheSameFile();
    void bandsGiveTheSameFile_data();
    void bandsGiveTheSameFile();
    void decodesExactlyLikeLibde265_data();
    void decodesExactlyLikeLibde265();
};

void TestConvertImageFastPath::matchesReference_data() {
    addInputRows({"one.heic", "ten_bit.heic", "mono.heic", "yuv422.heic", "yuv444.heic",
                  "limited_709.heic", "one.avif", "alpha.heic"});
}

// The outputs of the fast path and of the reference path, pixel by pixel: PSNR, mean and
// largest difference of every output pair.
struct Difference {
    QString name;
    double psnr = 99, mean = 0;
    int largest = 0;
};

QList<Difference> compareWithReference(const QString& input) {
    QTemporaryDir dir;
    QList<Difference> found;
    if (convert(input, dir.filePath("fast.jpg"), 0) != 0 ||
        convert(input, dir.filePath("ref.jpg"), HEIFCONVERT_REFERENCE_PATH) != 0)
        return found;
    const QStringList fast = QDir(dir.path()).entryList({"fast*.jpg"}, QDir::Files, QDir::Name);
    const QStringList ref = QDir(dir.path()).entryList({"ref*.jpg"}, QDir::Files, QDir::Name);
    if (fast.size() != ref.size())
        return found;
    for (qsizetype i = 0; i < fast.size(); ++i) {
        const QImage a = QImage(dir.filePath(fast[i])).convertToFormat(QImage::Format_RGB888);
        const QImage b = QImage(dir.filePath(ref[i])).convertToFormat(QImage::Format_RGB888);
        Difference d{fast[i]};
        if (a.isNull() || a.size() != b.size()) {
            d.psnr = 0;
            d.mean = d.largest = 255;
            found.append(d);
            continue;
        }
        double sum = 0, squares = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            for (int k = 0; k < a.width() * 3; ++k) {
                const int e = std::abs(int(p[k]) - int(q[k]));
                sum += e;
                squares += e * e;
                d.largest = std::max(d.largest, e);
            }
        }
        const double n = double(a.width()) * a.height() * 3;
        d.psnr = squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / squares);
        d.mean = sum / n;
        found.append(d);
    }
    return found;
}

void TestConvertImageFastPath::matchesReference() {
    QFETCH(QString, input);
    const QList<Difference> found = compareWithReference(input);
    QVERIFY2(!found.isEmpty(), "a path failed, or the two wrote different numbers of files");
    for (const Difference& d : found)
        QVERIFY2(d.psnr >= kMinPsnr && d.mean <= kMaxMeanDifference,
                 qPrintable(QStringLiteral("%1: %2 dB apart, mean difference %3")
                                .arg(d.name)
                                .arg(d.psnr)
                                .arg(d.mean)));
}

void TestConvertImageFastPath::turnsExactlyLikeLibheif_data() {
    QTest::addColumn<QString>("input");
    for (int o = 2; o <= 8; ++o)
        QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o)))
            << fixturePath(QStringLiteral("oriented_%1.heic").arg(o));
    QTest::newRow("10 bits") << fixturePath("oriented_6_10bit.heic");
}

// The library turns and mirrors the planes of a photo itself; libheif does it in the reference
// path. The sources are JPEG-ready (BT.601, full range), so both paths encode the same samples
// and must agree to the pixel.
void TestConvertImageFastPath::turnsExactlyLikeLibheif() {
    QFETCH(QString, input);
    const QList<Difference> found = compareWithReference(input);
    QCOMPARE(found.size(), 1);
    QVERIFY2(found[0].largest == 0,
             qPrintable(QStringLiteral("largest difference %1").arg(found[0].largest)));
}

void TestConvertImageFastPath::spareCoresGiveTheSameFile_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("one.heic") << fixturePath("one.heic");
    QTest::newRow("ten_bit.heic") << fixturePath("ten_bit.heic");
    QTest::newRow("grid.heic") << fixturePath("grid.heic");
    QTest::newRow("grid_cut.heic") << fixturePath("grid_cut.heic");
    QTest::newRow("grid_cut_turned.heic") << fixturePath("grid_cut_turned.heic");
    if (corpusAvailable())
        for (const char* name :
             {"samsung_s22plus_motion_photo_irot270.heic", "apple_iphone8plus_irot270_p3_grid.heic",
              "apple_iphone16_hdr_gainmap_tmap_irot270.heic", "sony_a7s3_10bit_422_grid_camera.hif",
              "oneplus13_p3_grid.heic"})
            QTest::newRow(name) << corpusPath(QString::fromLatin1(name));
}

// A picture decoded on several threads (a stream's wavefronts, or a grid's tiles each in a
// context of its own, pasted and turned by the library) is the same picture: the output is the
// same file.
void TestConvertImageFastPath::spareCoresGiveTheSameFile() {
    QFETCH(QString, input);
    QTemporaryDir dir;
    QCOMPARE(convert(input, dir.filePath("alone.jpg"), 0), 0);
    QCOMPARE(convert(input, dir.filePath("spread.jpg"), HEIFCONVERT_SPARE_CORES), 0);
    QFile a(dir.filePath("alone.jpg")), b(dir.filePath("spread.jpg"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.size() > 0);
    QVERIFY(a.readAll() == b.readAll());
}

void TestConvertImageFastPath::bandsGiveTheSameFile_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("ext");
    QStringList inputs;
    for (const char* name :
         {"grid.heic", "grid_cut.heic", "grid_cut_turned.heic", "grid_cut_turned_mirrored.heic",
          "grid_cut_flipped.heic", "grid_cut_180.heic", "grid_wide_10bit.heic"})
        inputs << fixturePath(QString::fromLatin1(name));
    if (corpusAvailable())
        for (const char* name :
             {"apple_iphone8plus_irot270_p3_grid.heic", "samsung_s22plus_motion_photo_irot270.heic",
              "xiaomi_m2012k11ag_grid_no_colr.heic", "sony_a7s3_10bit_422_grid_camera.hif",
              "nokia_c007_grid2x2_primary_plus_tiles.heic",
              "ms_summer_in_tomsk_grid5x4_6400x2880.avif"})
            inputs << corpusPath(QString::fromLatin1(name));
    int row = 0;
    for (const QString& input : inputs)
        for (const char* ext : {"jpg", "png"})
            for (const int flags : {0, int(HEIFCONVERT_SPARE_CORES)})
                if (rowInThisShard(row++))
                    QTest::addRow("%s %s%s", qPrintable(QFileInfo(input).fileName()), ext,
                                  flags ? " spare cores" : "")
                        << input << flags << QString::fromLatin1(ext);
}

// A grid decoded and encoded band by band (a row of tiles, or a column turned as it is pasted
// where the file turns the picture; mirrored, flipped, the cut row of tiles first) is the
// picture decoded whole and then encoded: every image of the file the same file byte for byte,
// a PNG's deflate stream too (its rows are deflated in the same pieces however they come). The
// old flag that asked for PNG bands deflated band by band still gives the same file.
void TestConvertImageFastPath::bandsGiveTheSameFile() {
    QFETCH(QString, input);
    QFETCH(int, flags);
    QFETCH(QString, ext);
    QTemporaryDir dir;
    QCOMPARE(convert(input, dir.filePath("bands." + ext), flags), 0);
    QCOMPARE(convert(input, dir.filePath("whole." + ext), flags | HEIFCONVERT_WHOLE_PICTURE), 0);
    if (ext == "png")
        QCOMPARE(
            convert(input, dir.filePath("oldflag." + ext), flags | HEIFCONVERT_PNG_BANDS_ALWAYS),
            0);
    const auto named = [&](const char* prefix) {
        return QDir(dir.path()).entryList({prefix + ("*." + ext)}, QDir::Files, QDir::Name);
    };
    const QStringList whole = named("whole");
    QVERIFY(!whole.isEmpty());
    for (const char* prefix : {"bands", "oldflag"}) {
        if (ext != "png" && QLatin1String(prefix) == QLatin1String("oldflag"))
            continue; // the old flag was a PNG one
        const QStringList made = named(prefix);
        QCOMPARE(made.size(), whole.size());
        for (int i = 0; i < made.size(); ++i) {
            QFile a(dir.filePath(made[i])), b(dir.filePath(whole[i]));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY(a.size() > 0);
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(made[i]));
        }
    }
}

void TestConvertImageFastPath::decodesExactlyLikeLibde265_data() {
    QTest::addColumn<QString>("input");
    for (const char* name : {"one.heic", "ten_bit.heic", "mono.heic", "yuv422.heic", "yuv444.heic",
                             "limited_709.heic", "alpha.heic"})
        QTest::newRow(name) << fixturePath(QString::fromLatin1(name));
    if (corpusAvailable())
        for (const char* name :
             {"sony_a7s3_10bit_422_grid_camera.hif", "apple_iphone8plus_irot270_p3_grid.heic"})
            QTest::newRow(name) << corpusPath(QString::fromLatin1(name));
}

// HEVC decoding is exact: the library's decoder must give libde265's planes to the bit, in
// every layout it takes (grids, alpha, 10 bits, 4:2:2, 4:4:4, monochrome).
void TestConvertImageFastPath::decodesExactlyLikeLibde265() {
    QFETCH(QString, input);
    const char* const ours = heifconvert_hevc_decoder();
    QVERIFY(ours);
    QVERIFY(hasHevcDecoder(ours));
    const ImagePtr a = decodeWith(input, ours);
    const ImagePtr b = decodeWith(input, "libde265");
    QVERIFY2(a, "the library's decoder failed");
    QVERIFY(b);
    QCOMPARE(heif_image_get_colorspace(a.get()), heif_image_get_colorspace(b.get()));
    QCOMPARE(heif_image_get_chroma_format(a.get()), heif_image_get_chroma_format(b.get()));
    const int lumaWidth = heif_image_get_width(a.get(), heif_channel_Y);
    const int lumaHeight = heif_image_get_height(a.get(), heif_channel_Y);
    int planes = 0;
    for (heif_channel c : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr, heif_channel_Alpha}) {
        QCOMPARE(heif_image_has_channel(a.get(), c), heif_image_has_channel(b.get(), c));
        if (!heif_image_has_channel(a.get(), c))
            continue;
        ++planes;
        const int w = heif_image_get_width(a.get(), c), h = heif_image_get_height(a.get(), c);
        QCOMPARE(w, heif_image_get_width(b.get(), c));
        QCOMPARE(h, heif_image_get_height(b.get(), c));
        const int bits = heif_image_get_bits_per_pixel_range(a.get(), c);
        QCOMPARE(bits, heif_image_get_bits_per_pixel_range(b.get(), c));
        // Only the samples of the picture: libheif's crop of a grid or of a coded size larger
        // than the picture can leave a column or row of the decoder's padding in a chroma plane.
        const bool chroma = c == heif_channel_Cb || c == heif_channel_Cr;
        const heif_chroma layout = heif_image_get_chroma_format(a.get());
        const int shiftX = chroma && layout != heif_chroma_444 ? 1 : 0;
        const int shiftY = chroma && layout == heif_chroma_420 ? 1 : 0;
        const int width = (lumaWidth + shiftX) >> shiftX, height = (lumaHeight + shiftY) >> shiftY;
        QVERIFY(width <= w && height <= h);
        int sa = 0, sb = 0;
        const uint8_t* pa = heif_image_get_plane_readonly(a.get(), c, &sa);
        const uint8_t* pb = heif_image_get_plane_readonly(b.get(), c, &sb);
        const std::size_t rowBytes = std::size_t(width) * (bits > 8 ? 2 : 1);
        for (int y = 0; y < height; ++y)
            QVERIFY2(std::memcmp(pa + std::size_t(y) * sa, pb + std::size_t(y) * sb, rowBytes) == 0,
                     qPrintable(QStringLiteral("channel %1 differs in row %2").arg(c).arg(y)));
    }
    QVERIFY(planes >= 1);
}

QTEST_GUILESS_MAIN(TestConvertImageFastPath)
#include "tst_convertimage_fastpath.moc"
