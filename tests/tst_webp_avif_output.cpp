// SPDX-License-Identifier: GPL-3.0-or-later
// WebP and AVIF outputs of the conversion library, judged by readers other than the writers:
// WebP by libwebp's `dwebp` and `webpinfo` programs and a RIFF walk of our own, AVIF by
// libheif's decoder. Each output is held against the source as libheif decodes it: size,
// orientation, alpha, metadata, and pixels close to the source's.
#include "tst_convertimage_files.h"

#include <heifconvert/heifconvert.h>

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace convtest;

namespace {

// The chunks of a WebP file, read by walking its RIFF structure (fourcc -> payload).
struct WebpChunks {
    bool valid = false;
    QMap<QByteArray, QByteArray> chunks;
    explicit WebpChunks(const QString& path) {
        const QByteArray d = readAll(path);
        if (d.size() < 12 || !d.startsWith("RIFF") || d.mid(8, 4) != "WEBP")
            return;
        auto le32 = [&](qsizetype o) {
            return quint32(uchar(d[o])) | quint32(uchar(d[o + 1])) << 8 |
                   quint32(uchar(d[o + 2])) << 16 | quint32(uchar(d[o + 3])) << 24;
        };
        if (qsizetype(le32(4)) + 8 != d.size())
            return;
        qsizetype o = 12;
        while (o + 8 <= d.size()) {
            const qsizetype len = le32(o + 4);
            if (o + 8 + len > d.size())
                return;
            chunks.insert(d.mid(o, 4), d.mid(o + 8, len));
            o += 8 + len + (len & 1);
        }
        valid = o == d.size();
    }
    bool has(const char* fourcc) const { return chunks.contains(QByteArray(fourcc)); }
    QByteArray operator[](const char* fourcc) const { return chunks.value(QByteArray(fourcc)); }
};

// A picture as libwebp's own decoder program gives it: RGBA, 8 bits.
struct Decoded {
    int width = 0, height = 0;
    QByteArray rgba;
    uchar at(int x, int y, int c) const { return uchar(rgba[(qsizetype(y) * width + x) * 4 + c]); }
};

// `dwebp -pam`: the file decoded by libwebp's command-line decoder; empty on failure.
Decoded dwebp(const QString& webp, const QString& dir) {
    Decoded out;
    const QString pam = dir + "/decoded.pam";
    QFile::remove(pam);
    QProcess p;
    p.start("dwebp", {webp, "-pam", "-o", pam});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return out;
    const QByteArray d = readAll(pam);
    const qsizetype end = d.indexOf("ENDHDR\n");
    if (!d.startsWith("P7\n") || end < 0)
        return out;
    for (const QByteArray& line : d.left(end).split('\n')) {
        if (line.startsWith("WIDTH "))
            out.width = line.mid(6).toInt();
        else if (line.startsWith("HEIGHT "))
            out.height = line.mid(7).toInt();
    }
    out.rgba = d.mid(end + 7);
    if (out.rgba.size() != qsizetype(out.width) * out.height * 4)
        out = {};
    return out;
}

// `webpinfo`: libwebp's own check of the file's structure; its text on success.
QString webpinfo(const QString& webp) {
    QProcess p;
    p.start("webpinfo", {webp});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Mean absolute difference of the colour of `out` from the reference, on its 0..255 scale
// (alpha not counted; pixels under alpha 0 not counted), and of the alpha channel alone.
struct Difference {
    double colour = 1e9, alpha = 1e9;
};
Difference differenceOf(const Decoded& out, const RgbImage& ref) {
    if (out.width != ref.width || out.height != ref.height)
        return {};
    const double max = ref.deep ? 65535.0 : 255.0;
    double colour = 0, alpha = 0;
    qint64 n = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const double a = ref.channels == 4 ? ref.at(x, y, 3) / max : 1.0;
            alpha += std::abs(out.at(x, y, 3) - a * 255.0);
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                double v = ref.at(x, y, c) / max;
                if (ref.premultiplied)
                    v = std::min(1.0, v / a);
                colour += std::abs(out.at(x, y, c) - v * 255.0);
            }
            ++n;
        }
    const double pixels = double(ref.width) * ref.height;
    return {n ? colour / (3.0 * double(n)) : 0.0, alpha / pixels};
}

int convert(const QString& in, const QString& out, int quality = 90, int flags = 0,
            QByteArray* detail = nullptr) {
    char text[512] = {};
    const int code = convertimage_detailed(in.toUtf8().constData(), out.toUtf8().constData(),
                                           quality, flags, text, int(sizeof text));
    if (detail)
        *detail = text;
    return code;
}

// Mean absolute difference of two decodes of the same size on a 0..255 scale (colour and alpha
// samples alike); a large number when the sizes differ.
double meanDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.samples.isEmpty())
        return 1e9;
    const double scaleA = a.deep ? 255.0 / 65535.0 : 1.0;
    const double scaleB = b.deep ? 255.0 / 65535.0 : 1.0;
    double sum = 0;
    for (qsizetype k = 0; k < a.samples.size(); ++k)
        sum += std::abs(a.samples[k] * scaleA - b.samples[k] * scaleB);
    return sum / double(a.samples.size());
}

// The nclx description of image 0 of a file: primaries, transfer, matrix, full range.
QVector<int> nclxOf(const HeifFile& file) {
    auto h = file.handle(0);
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(h.get(), &nclx).code != heif_error_Ok || !nclx)
        return {};
    const QVector<int> out{int(nclx->color_primaries), int(nclx->transfer_characteristics),
                           int(nclx->matrix_coefficients), int(nclx->full_range_flag)};
    heif_nclx_color_profile_free(nclx);
    return out;
}

// With the options struct: lossless WebP, an AVIF speed.
int convertWith(const QString& in, const QString& out, bool lossless, int speed = -1) {
    heifconvert_options options;
    heifconvert_options_init(&options);
    options.webp_lossless = lossless ? 1 : 0;
    options.avif_speed = speed;
    char text[512] = {};
    return convertimage_with_options(in.toUtf8().constData(), out.toUtf8().constData(), &options,
                                     text, int(sizeof text));
}

bool haveWebpTools() {
    return !QStandardPaths::findExecutable("dwebp").isEmpty() &&
           !QStandardPaths::findExecutable("webpinfo").isEmpty();
}

} // namespace

class TestWebpAvifOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void webpStandsAsTheSource_data();
    void webpStandsAsTheSource();
    void webpLosslessKeepsThePixels_data();
    void webpLosslessKeepsThePixels();
    void webpOfSeveralImagesIsNumbered();
    void webpRefusesPicturesLargerThanItHolds();
    void webpOfHdrIsToneMapped_data();
    void webpOfHdrIsToneMapped();
    void avifStandsAsTheSource_data();
    void avifStandsAsTheSource();
    void avifOfSeveralImagesIsNumbered();

private:
    QTemporaryDir dir_;
};

void TestWebpAvifOutput::initTestCase() {
    QVERIFY(dir_.isValid());
    if (!haveWebpTools())
        QSKIP("dwebp and webpinfo (Debian package webp) are not installed");
}

void TestWebpAvifOutput::webpStandsAsTheSource_data() {
    QTest::addColumn<QString>("input");
    // The largest mean colour difference from libheif's own decode, on 0..255: lossy at 90.
    QTest::addColumn<double>("colourTolerance");
    QTest::addColumn<bool>("alpha");
    struct Row {
        const char* name;
        const char* input;
        double tolerance;
        bool alpha;
    };
    // Fixtures: BT.601 planes straight to the encoder (4:2:0, 4:2:2, 4:4:4, full and limited
    // range, 10 bits), BT.709 through RGB, grey, alpha, metadata, a turned picture, grids.
    const Row fixtures[] = {
        {"plain 4:2:0", "one.heic", 6, false},
        {"4:2:2", "yuv422.heic", 6, false},
        {"4:4:4", "yuv444.heic", 6, false},
        {"BT.709 limited", "limited_709.heic", 6, false},
        {"16-bit source", "ten_bit.heic", 6, false},
        {"grey", "mono.heic", 6, false},
        {"alpha", "alpha.heic", 6, true},
        {"ICC profile", "icc.heic", 6, false},
        {"turned, EXIF and XMP", "exif_rot.heic", 6, false},
        {"EXIF orientation kept", "exif_no_irot.heic", 6, false},
        {"grid", "grid_cut.heic", 6, false},
        {"grid turned and mirrored", "grid_cut_turned_mirrored.heic", 6, false},
        {"AVIF source", "one.avif", 6, false},
    };
    for (const Row& row : fixtures)
        QTest::newRow(row.name) << fixturePath(row.input) << row.tolerance << row.alpha;
    // Real photos: a phone's grid with ICC, EXIF and XMP, a camera's 10-bit 4:2:2 grid, alpha
    // over a 4K picture, an SDR base with a gain map.
    const Row photos[] = {
        {"iPhone grid", "apple_iphone7plus_portrait_depth_exif_rot90_no_irot.heic", 4, false},
        {"camera 10-bit 4:2:2 grid", "sony_a7s3_10bit_422_grid_camera.hif", 4, false},
        {"4K alpha", "ms_bbb_4k_alpha_inverted.avif", 4, true},
        {"gain map source", "libavif_seine_sdr_gainmap_tmap.avif", 5, false},
    };
    for (const Row& row : photos)
        if (!corpusPath(row.input).isEmpty())
            QTest::newRow(row.name) << corpusPath(row.input) << row.tolerance << row.alpha;
}

void TestWebpAvifOutput::webpStandsAsTheSource() {
    QFETCH(QString, input);
    QFETCH(double, colourTolerance);
    QFETCH(bool, alpha);
    const QString out = dir_.path() + "/" + QTest::currentDataTag() + ".webp";
    QByteArray detail;
    QCOMPARE(convert(input, out, 90, 0, &detail), int(HEIFCONVERT_OK));

    // libwebp's own tools read it, at the source's size after its turns and crops.
    const QString info = webpinfo(out);
    QVERIFY2(!info.isEmpty(), "webpinfo rejects the file");
    QVERIFY2(info.contains("Format: Lossy"), qPrintable(info));
    const HeifFile source(input);
    const SourceImage s = source.info(0);
    const Decoded decoded = dwebp(out, dir_.path());
    QCOMPARE(decoded.width, s.width);
    QCOMPARE(decoded.height, s.height);

    // The pixels stand as the source's: a turn or mirror left out or done twice is far off.
    const Difference d = differenceOf(decoded, referenceDecode(source, 0));
    QVERIFY2(d.colour <= colourTolerance, qPrintable(QString::number(d.colour)));
    const WebpChunks chunks(out);
    QVERIFY(chunks.valid);
    QCOMPARE(chunks.has("ALPH"), alpha);
    if (alpha)
        QVERIFY2(d.alpha <= 1.0, qPrintable(QString::number(d.alpha)));
    else
        QCOMPARE(d.alpha, 0.0);

    // Metadata in its chunks: XMP as the source's, ICC as the source's own profile, EXIF
    // with the Orientation 1 where the file turned the pixels, the source's where it did not.
    QVERIFY(xmpStandsAsTheSource(withoutTrailingNuls(chunks["XMP "]), withoutTrailingNuls(s.xmp),
                                 false));
    if (!s.icc.isEmpty())
        QCOMPARE(chunks["ICCP"], s.icc);
    QCOMPARE(chunks.has("EXIF"), s.exif);
    if (s.exif) {
        const int stored = storedExifOrientation(source, 0);
        const int expected = fileTurnsOrMirrors(source, 0) && stored ? 1 : stored;
        QCOMPARE(exifOrientation(chunks["EXIF"]), expected);
    }
    const bool extended = chunks.has("VP8X");
    QCOMPARE(extended, alpha || s.exif || !s.xmp.isEmpty() || chunks.has("ICCP"));
}

void TestWebpAvifOutput::webpLosslessKeepsThePixels_data() {
    QTest::addColumn<QString>("input");
    // The largest mean difference from libheif's decode: next to none where the decoder gives RGB
    // itself; rounding where our YCbCr conversion or a depth of more than 8 bits comes between.
    QTest::addColumn<double>("tolerance");
    QTest::newRow("alpha, RGBA from the decoder") << fixturePath("alpha.heic") << 0.5;
    QTest::newRow("grey") << fixturePath("mono.heic") << 0.5;
    QTest::newRow("YCbCr planes") << fixturePath("one.heic") << 1.0;
    QTest::newRow("4:2:2 planes") << fixturePath("yuv422.heic") << 1.0;
    QTest::newRow("16-bit source") << fixturePath("ten_bit.heic") << 1.0;
}

void TestWebpAvifOutput::webpLosslessKeepsThePixels() {
    QFETCH(QString, input);
    QFETCH(double, tolerance);
    const QString out = dir_.path() + "/lossless.webp";
    QCOMPARE(convertWith(input, out, true), int(HEIFCONVERT_OK));
    QVERIFY2(webpinfo(out).contains("Format: Lossless"), qPrintable(webpinfo(out)));
    const HeifFile source(input);
    const RgbImage ref = referenceDecode(source, 0);
    const Decoded decoded = dwebp(out, dir_.path());
    const Difference d = differenceOf(decoded, ref);
    QVERIFY2(d.colour <= tolerance, qPrintable(QString::number(d.colour)));
    QVERIFY2(d.alpha <= tolerance, qPrintable(QString::number(d.alpha)));
    // Lossy at the same settings is not the same file.
    const QString lossy = dir_.path() + "/lossy.webp";
    QCOMPARE(convertWith(input, lossy, false), int(HEIFCONVERT_OK));
    QVERIFY(webpinfo(lossy).contains("Format: Lossy"));
}

void TestWebpAvifOutput::webpOfSeveralImagesIsNumbered() {
    const QString out = dir_.path() + "/several.webp";
    QCOMPARE(convert(fixturePath("three.heic"), out), int(HEIFCONVERT_OK));
    QVERIFY(!QFile::exists(out));
    const QSize sizes[] = {{64, 48}, {32, 32}, {48, 64}};
    for (int i = 0; i < 3; ++i) {
        const Decoded d = dwebp(dir_.path() + QString("/several-%1.webp").arg(i + 1), dir_.path());
        QCOMPARE(QSize(d.width, d.height), sizes[i]);
    }
}

void TestWebpAvifOutput::webpRefusesPicturesLargerThanItHolds() {
    // 49152 pixels wide: three times what a WebP file can hold.
    const QString out = dir_.path() + "/wide.webp";
    QByteArray detail;
    QCOMPARE(convert(fixturePath("grid_wide_10bit.heic"), out, 90, 0, &detail),
             int(HEIFCONVERT_LIMITS_EXCEEDED));
    QVERIFY2(detail.contains("49152x64") && detail.contains("16383"), detail.constData());
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QDir(dir_.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestWebpAvifOutput::webpOfHdrIsToneMapped_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("HLG") << fixturePath("hlg.heic");
    if (!corpusPath("ms_chimera_10bit_clap_hdr_mdcv_clli.avif").isEmpty())
        QTest::newRow("PQ") << corpusPath("ms_chimera_10bit_clap_hdr_mdcv_clli.avif");
}

void TestWebpAvifOutput::webpOfHdrIsToneMapped() {
    QFETCH(QString, input);
    const QString webp = dir_.path() + "/hdr.webp";
    const QString jpeg = dir_.path() + "/hdr.jpg";
    QCOMPARE(convert(input, webp), int(HEIFCONVERT_OK));
    QCOMPARE(convert(input, jpeg, 90, HEIFCONVERT_NO_GAIN_MAP), int(HEIFCONVERT_OK));
    // The same SDR rendition as the JPEG's, tagged with the same profile (the source's
    // primaries with the sRGB curve, or none for BT.709).
    const Decoded d = dwebp(webp, dir_.path());
    QImage j(jpeg);
    QVERIFY(!j.isNull());
    QCOMPARE(QSize(d.width, d.height), j.size());
    j = j.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(d.at(x, y, c)) - int(j.constScanLine(y)[3 * x + c]));
    const double mean = sum / (3.0 * d.width * d.height);
    QVERIFY2(mean < 4.0, qPrintable(QString::number(mean)));
    QCOMPARE(WebpChunks(webp)["ICCP"], JpegFile(jpeg).icc);
}

void TestWebpAvifOutput::avifStandsAsTheSource_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("bits");               // of the output
    QTest::addColumn<int>("transfer");           // of its nclx; 0: an ICC profile instead
    QTest::addColumn<double>("colourTolerance"); // mean difference on 0..255
    struct Row {
        const char* name;
        const char* input;
        int bits, transfer;
        double tolerance;
    };
    const Row fixtures[] = {
        {"plain 4:2:0", "one.heic", 8, 13, 5},
        {"4:4:4 to 4:2:0", "yuv444.heic", 8, 13, 6},
        {"BT.709 limited", "limited_709.heic", 8, 13, 5},
        {"16-bit source", "ten_bit.heic", 10, 13, 5},
        {"grey", "mono.heic", 8, 13, 5},
        {"alpha", "alpha.heic", 8, 13, 5},
        {"ICC profile", "icc.heic", 8, 0, 5},
        {"turned, EXIF and XMP", "exif_rot.heic", 8, 13, 5},
        {"grid turned and mirrored", "grid_cut_turned_mirrored.heic", 8, 13, 5},
        {"HLG kept HDR", "hlg.heic", 10, 18, 5},
    };
    for (const Row& row : fixtures)
        QTest::newRow(row.name) << fixturePath(row.input) << row.bits << row.transfer
                                << row.tolerance;
    const Row photos[] = {
        {"PQ kept HDR", "ms_chimera_10bit_clap_hdr_mdcv_clli.avif", 10, 16, 4},
        {"gain map source", "libavif_seine_sdr_gainmap_tmap.avif", 8, 13, 5},
        {"camera 10-bit 4:2:2", "sony_a7s3_10bit_422_grid_camera.hif", 10, 13, 4},
    };
    for (const Row& row : photos)
        if (!corpusPath(row.input).isEmpty())
            QTest::newRow(row.name)
                << corpusPath(row.input) << row.bits << row.transfer << row.tolerance;
}

void TestWebpAvifOutput::avifStandsAsTheSource() {
    QFETCH(QString, input);
    QFETCH(int, bits);
    QFETCH(int, transfer);
    QFETCH(double, colourTolerance);
    const QString out = dir_.path() + "/" + QTest::currentDataTag() + ".avif";
    QByteArray detail;
    QCOMPARE(convert(input, out, 90, 0, &detail), int(HEIFCONVERT_OK));

    // libheif reads it back: one image at the source's size, depth, alpha and pixels.
    const HeifFile source(input), output(out);
    QCOMPARE(output.ids.size(), 1);
    const SourceImage s = source.info(0), o = output.info(0);
    QCOMPARE(o.width, s.width);
    QCOMPARE(o.height, s.height);
    QCOMPARE(o.bits, bits);
    QCOMPARE(o.alpha, s.alpha);
    QCOMPARE(o.mono, s.mono);
    const double d = meanDifference(referenceDecode(output, 0), referenceDecode(source, 0));
    QVERIFY2(d <= colourTolerance, qPrintable(QString::number(d)));

    // The source's own profile, or its nclx description (PQ and HLG kept as they are).
    if (transfer == 0) {
        QCOMPARE(o.icc, s.icc);
    } else {
        QVERIFY(o.icc.isEmpty());
        const QVector<int> nclx = nclxOf(output);
        QCOMPARE(nclx.value(1), transfer);
        if (!nclxOf(source).isEmpty())
            QCOMPARE(nclx.value(0), nclxOf(source).value(0));
    }
    // EXIF with the Orientation 1 where the file turned the pixels; XMP as the source's.
    QCOMPARE(o.exif, s.exif);
    if (s.exif) {
        const int stored = storedExifOrientation(source, 0);
        QCOMPARE(storedExifOrientation(output, 0),
                 fileTurnsOrMirrors(source, 0) && stored ? 1 : stored);
    }
    QVERIFY(xmpStandsAsTheSource(withoutTrailingNuls(o.xmp), withoutTrailingNuls(s.xmp), false));
    QVERIFY(!fileTurnsOrMirrors(output, 0));

    // PQ: the content light level goes with the pixels.
    auto sh = source.handle(0), oh = output.handle(0);
    heif_content_light_level sourceLevel{}, outputLevel{};
    if (heif_image_handle_get_content_light_level(sh.get(), &sourceLevel)) {
        QVERIFY(heif_image_handle_get_content_light_level(oh.get(), &outputLevel));
        QCOMPARE(outputLevel.max_content_light_level, sourceLevel.max_content_light_level);
    }
}

void TestWebpAvifOutput::avifOfSeveralImagesIsNumbered() {
    const QString out = dir_.path() + "/several.avif";
    QCOMPARE(convert(fixturePath("three.heic"), out), int(HEIFCONVERT_OK));
    QVERIFY(!QFile::exists(out));
    const QSize sizes[] = {{64, 48}, {32, 32}, {48, 64}};
    for (int i = 0; i < 3; ++i) {
        const HeifFile file(dir_.path() + QString("/several-%1.avif").arg(i + 1));
        const SourceImage s = file.info(0);
        QCOMPARE(QSize(s.width, s.height), sizes[i]);
    }
}

QTEST_GUILESS_MAIN(TestWebpAvifOutput)
#include "tst_webp_avif_output.moc"
