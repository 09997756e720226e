// SPDX-License-Identifier: GPL-3.0-or-later
// HDR pictures in JPEG. A picture with a gain map: the primary image as without the map, the map
// as a second image found through the Multi-Picture Format index, and metadata from which an
// Ultra HDR reader rebuilds the source's HDR rendition. A PQ or HLG picture: an SDR picture
// whose highlights roll off instead of clipping, and a gain map back to the HDR light.
// Everything is read back here from the Ultra HDR and ISO 21496-1 layouts, independently of the
// library's own writers and parsers.
#include "metadata/container_xmp.h"
#include "support/test_env.h"
#include "tst_convertimage_files.h"
#include <heifconvert/heifconvert.h>

#include <libheif/heif_items.h>

#include <QColorSpace>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace convtest;

namespace {

struct Segment {
    int marker = 0;
    QByteArray body;
    qsizetype bodyAt = 0; // offset of the body in the file
};

QVector<Segment> segments(const QByteArray& d) {
    QVector<Segment> out;
    qsizetype o = 2;
    while (o + 4 <= d.size() && uchar(d[o]) == 0xFF && uchar(d[o + 1]) != 0xDA) {
        const int len = be16(d, o + 2);
        out.append({uchar(d[o + 1]), d.mid(o + 4, len - 2), o + 4});
        o += 2 + len;
    }
    return out;
}

const QByteArray kIsoNamespace("urn:iso:std:iso:ts:21496:-1\0", 28);

// The ISO 21496-1 record (from minimum_version on), read as the document lays it out.
struct IsoRecord {
    bool valid = false;
    bool multichannel = false;
    double baseHeadroom = 0, alternateHeadroom = 0;
    double min[3] = {}, max[3] = {}, gamma[3] = {}, offsetSdr[3] = {}, offsetHdr[3] = {};
};

IsoRecord parseIso(const QByteArray& d) {
    IsoRecord r;
    if (d.size() < 5 || be16(d, 0) != 0)
        return r;
    const int flags = uchar(d[4]);
    r.multichannel = flags & 0x80;
    const bool common = flags & 0x08;
    qsizetype o = 5;
    quint32 denominator = 0;
    if (common) {
        denominator = be32(d, o);
        o += 4;
    }
    auto next = [&](bool isSigned) {
        if (o + (common ? 4 : 8) > d.size())
            return std::nan("");
        const quint32 n = be32(d, o);
        const quint32 den = common ? denominator : be32(d, o + 4);
        o += common ? 4 : 8;
        return (isSigned ? double(qint32(n)) : double(n)) / den;
    };
    r.baseHeadroom = next(false);
    r.alternateHeadroom = next(false);
    for (int c = 0; c < (r.multichannel ? 3 : 1); ++c) {
        r.min[c] = next(true);
        r.max[c] = next(true);
        r.gamma[c] = next(false);
        r.offsetSdr[c] = next(true);
        r.offsetHdr[c] = next(true);
    }
    for (int c = r.multichannel ? 3 : 1; c < 3; ++c) {
        r.min[c] = r.min[0];
        r.max[c] = r.max[0];
        r.gamma[c] = r.gamma[0];
        r.offsetSdr[c] = r.offsetSdr[0];
        r.offsetHdr[c] = r.offsetHdr[0];
    }
    r.valid = o == d.size() && std::isfinite(r.offsetHdr[0]);
    return r;
}

// A JPEG with a gain map, taken apart: the two images that the MPF index names, the gain
// map's ISO record and hdrgm XMP.
struct UltraHdr {
    int mpfImages = 0;
    QByteArray primary, gainMap;
    bool primaryHasIsoVersion = false;
    QByteArray gainMapXmp;
    IsoRecord iso;

    explicit UltraHdr(const QByteArray& file) {
        for (const Segment& s : segments(file)) {
            if (s.marker == 0xE2 && s.body.startsWith(kIsoNamespace))
                primaryHasIsoVersion = s.body.size() == kIsoNamespace.size() + 4;
            if (s.marker != 0xE2 || !s.body.startsWith(QByteArray("MPF\0", 4)))
                continue;
            // TIFF index: byte order, IFD0 with NumberOfImages (B001) and MPEntry (B002).
            const QByteArray t = s.body.mid(4);
            const qsizetype base = s.bodyAt + 4;
            if (!t.startsWith("MM"))
                return;
            const qsizetype ifd = be32(t, 4);
            qsizetype entries = 0;
            for (int i = 0; i < be16(t, ifd); ++i) {
                const qsizetype e = ifd + 2 + 12 * i;
                if (be16(t, e) == 0xB001)
                    mpfImages = int(be32(t, e + 8));
                if (be16(t, e) == 0xB002)
                    entries = be32(t, e + 8);
            }
            for (int k = 0; k < mpfImages && entries; ++k) {
                const qsizetype size = be32(t, entries + 16 * k + 4);
                const qsizetype offset = be32(t, entries + 16 * k + 8);
                const QByteArray image = file.mid(k == 0 ? 0 : base + offset, size);
                (k == 0 ? primary : gainMap) = image;
            }
        }
        for (const Segment& s : segments(gainMap)) {
            if (s.marker == 0xE2 && s.body.startsWith(kIsoNamespace))
                iso = parseIso(s.body.mid(kIsoNamespace.size()));
            if (s.marker == 0xE1 && s.body.startsWith("http://ns.adobe.com/xap/1.0/"))
                gainMapXmp = s.body.mid(29);
        }
    }
};

// hdrgm:Name="v" (or the first value of a sequence).
double hdrgm(const QByteArray& xmp, const QString& name) {
    const QRegularExpression attr(QStringLiteral("hdrgm:%1=\"([-0-9.eE+]+)\"").arg(name));
    QRegularExpressionMatch m = attr.match(QString::fromUtf8(xmp));
    if (m.hasMatch())
        return m.captured(1).toDouble();
    const QRegularExpression seq(
        QStringLiteral("<hdrgm:%1>\\s*<rdf:Seq>\\s*<rdf:li>([-0-9.eE+]+)").arg(name));
    m = seq.match(QString::fromUtf8(xmp));
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// The source's gain map as libheif decodes it (with the map's own transformations), and how
// the source says to apply it.
struct SourceMap {
    int width = 0, height = 0, channels = 1;
    QVector<uchar> samples;
    bool apple = false;
    double appleHeadroom = 0;
    IsoRecord iso;
};

SourceMap sourceMap(const QString& path, double appleHeadroom) {
    SourceMap m;
    HeifFile file(path);
    auto primary = file.handle(0);
    const heif_item_id primaryId = heif_image_handle_get_item_id(primary.get());
    heif_image_handle* map = nullptr;
    int groups = 0;
    heif_entity_group* g = heif_context_get_entity_groups(file.ctx, heif_fourcc('a', 'l', 't', 'r'),
                                                          primaryId, &groups);
    for (int i = 0; i < groups && !map; ++i)
        for (uint32_t e = 0; e < g[i].num_entities && !map; ++e) {
            const heif_item_id tmap = g[i].entities[e];
            if (heif_item_get_item_type(file.ctx, tmap) != heif_fourcc('t', 'm', 'a', 'p'))
                continue;
            uint32_t type = 0;
            heif_item_id* to = nullptr;
            if (heif_context_get_item_references(file.ctx, tmap, 0, &type, &to) >= 2)
                heif_context_get_image_handle(file.ctx, to[1], &map);
            heif_release_item_references(file.ctx, &to);
            uint8_t* data = nullptr;
            size_t size = 0;
            heif_item_get_item_data(file.ctx, tmap, nullptr, &data, &size);
            m.iso =
                parseIso(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1));
            heif_release_item_data(file.ctx, &data);
        }
    heif_entity_groups_release(g, groups);
    if (!map) {
        m.apple = true;
        m.appleHeadroom = appleHeadroom;
        heif_item_id ids[8];
        const int n = heif_image_handle_get_list_of_auxiliary_image_IDs(primary.get(), 0, ids, 8);
        for (int i = 0; i < n && !map; ++i) {
            heif_image_handle* aux = nullptr;
            heif_image_handle_get_auxiliary_image_handle(primary.get(), ids[i], &aux);
            const char* type = nullptr;
            heif_image_handle_get_auxiliary_type(aux, &type);
            if (type && QByteArray(type) == "urn:com:apple:photo:2020:aux:hdrgainmap")
                map = aux;
            else
                heif_image_handle_release(aux);
            heif_image_handle_release_auxiliary_type(aux, &type);
        }
    }
    if (!map)
        return m;
    m.channels = m.iso.multichannel ? 3 : 1;
    heif_colorspace cs = heif_colorspace_RGB;
    heif_chroma chroma = heif_chroma_interleaved_RGB;
    if (m.channels == 1) // the luma of the map as coded
        heif_image_handle_get_preferred_decoding_colorspace(map, &cs, &chroma);
    heif_image* img = nullptr;
    heif_decode_image(map, &img, cs, chroma, nullptr);
    heif_image_handle_release(map);
    if (!img)
        return m;
    const heif_channel channel = m.channels == 3 ? heif_channel_interleaved : heif_channel_Y;
    m.width = heif_image_get_width(img, channel);
    m.height = heif_image_get_height(img, channel);
    int stride = 0;
    const uint8_t* p = heif_image_get_plane_readonly(img, channel, &stride);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width * m.channels; ++x)
            m.samples.append(p[qsizetype(y) * stride + x]);
    heif_image_release(img);
    return m;
}

// log2 of the factor an HDR display applies to a pixel, from a map sample.
double isoGain(const IsoRecord& r, int c, double v) {
    return r.min[c] + (r.max[c] - r.min[c]) * std::pow(v, 1 / r.gamma[c]);
}
double appleGain(double headroom, double v) {
    const double linear = v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
    return std::log2(1 + (headroom - 1) * linear);
}

} // namespace

class TestHdrOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QImageReader::setAllocationLimit(0); }
    void keepsThePrimaryAndAddsTheMap_data();
    void keepsThePrimaryAndAddsTheMap();
    void withoutAGainMapTheBytesAreTodays_data();
    void withoutAGainMapTheBytesAreTodays();
    void pqHighlightsRollOff();
    void gainMapRebuildsTheHdrLight_data();
    void gainMapRebuildsTheHdrLight();
    void pngSaysPqOrHlgInCicp_data();
    void pngSaysPqOrHlgInCicp();
    void pngCarriesMasteringDisplayAndLightLevel_data();
    void pngCarriesMasteringDisplayAndLightLevel();

private:
    QTemporaryDir dir_;
    QString outputPath(const QString& input, int flags) const {
        return dir_.filePath(
            QStringLiteral("%1-%2.jpg").arg(QFileInfo(input).baseName()).arg(flags));
    }
    // Converts once per input and flags.
    QByteArray converted(const QString& input, int flags) {
        const QString out = outputPath(input, flags);
        if (!QFile::exists(out) &&
            convertimage(QFile::encodeName(input).constData(), QFile::encodeName(out).constData(),
                         90, flags, 0) != HEIFCONVERT_OK)
            return {};
        return readAll(out);
    }
};

void TestHdrOutput::keepsThePrimaryAndAddsTheMap_data() {
    QTest::addColumn<QString>("file");
    // Apple's headroom as exiftool reads the maker note (HDRHeadroom 0.8786, no HDRGain): 1.8
    // stops by Apple's formula; the ISO files state theirs.
    QTest::addColumn<double>("appleHeadroom");
    QTest::newRow("Apple aux") << "apple_iphone13pro_portrait_depth_mattes.heic"
                               << std::pow(2.0, 1.8);
    QTest::newRow("ISO tmap, iPhone") << "apple_iphone16_hdr_gainmap_tmap_irot270.heic" << 0.0;
    QTest::newRow("ISO tmap, three channels") << "libavif_seine_sdr_gainmap_tmap.avif" << 0.0;
}

void TestHdrOutput::keepsThePrimaryAndAddsTheMap() {
    QFETCH(QString, file);
    QFETCH(double, appleHeadroom);
    const QString input = corpusPath(file);
    if (input.isEmpty())
        QSKIP("../shared/corpus is absent");
    const QByteArray plain = converted(input, HEIFCONVERT_NO_GAIN_MAP);
    const QByteArray hdr = converted(input, 0);
    QVERIFY(!plain.isEmpty() && !hdr.isEmpty());
    const UltraHdr parts(hdr);

    // Viewers without HDR: the same picture, EXIF and profile as without the map.
    QCOMPARE(parts.mpfImages, 2);
    QCOMPARE(parts.primary.size() + parts.gainMap.size(), hdr.size());
    const QImage primary = QImage::fromData(parts.primary, "JPEG");
    QVERIFY(!primary.isNull());
    QCOMPARE(primary, QImage::fromData(plain, "JPEG"));
    const JpegFile plainMarkers(outputPath(input, HEIFCONVERT_NO_GAIN_MAP));
    const JpegFile hdrMarkers(outputPath(input, 0));
    QCOMPARE(hdrMarkers.exif, plainMarkers.exif);
    QCOMPARE(hdrMarkers.icc, plainMarkers.icc);
    QVERIFY(parts.primaryHasIsoVersion);
    // Its XMP: the plain JPEG's, with the Ultra HDR version and the directory of the two images
    // (the map's real length) merged in.
    QCOMPARE(hdrMarkers.xmp,
             QByteArray::fromStdString(heifconvert::withGainMapDirectory(
                 plainMarkers.xmp.toStdString(), std::size_t(parts.gainMap.size()))));
    QVERIFY(hdrMarkers.xmp.contains("hdrgm:Version=\"1.0\""));
    QVERIFY(!plainMarkers.xmp.contains("Container:Directory"));

    // The map: the source's size, and metadata that agrees in both forms.
    const SourceMap source = sourceMap(input, appleHeadroom);
    QVERIFY(source.width > 0);
    QImage map = QImage::fromData(parts.gainMap, "JPEG");
    QCOMPARE(map.size(), QSize(source.width, source.height));
    map = map.convertToFormat(source.channels == 3 ? QImage::Format_RGB888
                                                   : QImage::Format_Grayscale8);
    const IsoRecord& ours = parts.iso;
    QVERIFY(ours.valid);
    QCOMPARE(ours.multichannel, source.channels == 3);
    QCOMPARE(hdrgm(parts.gainMapXmp, "GainMapMax"), std::round(ours.max[0] * 1e6) / 1e6);
    QCOMPARE(hdrgm(parts.gainMapXmp, "HDRCapacityMax"),
             std::round(ours.alternateHeadroom * 1e6) / 1e6);
    if (!source.apple) {
        QCOMPARE(ours.alternateHeadroom, source.iso.alternateHeadroom);
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(ours.gamma[c], source.iso.gamma[c]);
            QCOMPARE(ours.offsetSdr[c], source.iso.offsetSdr[c]);
            QCOMPARE(ours.offsetHdr[c], source.iso.offsetHdr[c]);
        }
    }

    // The HDR rendition: the gain every pixel gets from our map and metadata against the gain
    // the source's map and metadata give it, in stops. Measured at quality 90: 0.003 to 0.007
    // stops on average, at most 0.16 (JPEG ringing at a sharp edge of the map).
    double sum = 0, worst = 0;
    qsizetype count = 0;
    for (int y = 0; y < source.height; ++y) {
        const uchar* row = map.constScanLine(y);
        for (int x = 0; x < source.width * source.channels; ++x) {
            const int c = x % source.channels;
            const double want =
                source.apple
                    ? appleGain(source.appleHeadroom,
                                source.samples[qsizetype(y) * source.width + x] / 255.0)
                    : isoGain(source.iso, c,
                              source.samples[qsizetype(y) * source.width * source.channels + x] /
                                  255.0);
            const double got = isoGain(ours, c, row[x] / 255.0);
            sum += std::abs(got - want);
            worst = std::max(worst, std::abs(got - want));
            ++count;
        }
    }
    const double mean = sum / double(count);
    qInfo("%s: gain off by %.4f stops on average, %.3f at most", qPrintable(file), mean, worst);
    QVERIFY2(mean < 0.02, qPrintable(QString::number(mean)));
    QVERIFY2(worst < 0.3, qPrintable(QString::number(worst)));
}

void TestHdrOutput::withoutAGainMapTheBytesAreTodays_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("fixture") << fixturePath("one.heic");
    QTest::newRow("ten bits") << fixturePath("ten_bit.heic");
    if (corpusAvailable())
        QTest::newRow("XMP, ICC, EXIF") << corpusPath("libavif_paris_icc_exif_xmp.avif");
}

void TestHdrOutput::withoutAGainMapTheBytesAreTodays() {
    QFETCH(QString, input);
    const QByteArray plain = converted(input, HEIFCONVERT_NO_GAIN_MAP);
    QVERIFY(!plain.isEmpty());
    QCOMPARE(converted(input, 0), plain);
    QCOMPARE(UltraHdr(plain).mpfImages, 0);
}

namespace {

// A JPEG's pixels in linear light of its own profile's primaries, as a colour-managed viewer
// sees them before it maps them to its display.
QImage linearPixels(const QByteArray& jpeg) {
    QImage image = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGBX64);
    QColorSpace linear = image.colorSpace();
    if (!linear.isValid())
        linear = QColorSpace::SRgb;
    linear.setTransferFunction(QColorSpace::TransferFunction::Linear);
    image.convertToColorSpace(linear);
    return image;
}

const QString kChimera = QStringLiteral("ms_chimera_10bit_clap_hdr_mdcv_clli.avif");
const QRect kCloudCrop(100, 440, 320, 200); // blue sky and a white cloud

} // namespace

// Today's profile clipped the PQ picture at SDR white: the crop's maxima were 1/1/1 and the
// cloud vanished into a flat sky. Now no pixel reaches white (the sky's blue, the picture's
// brightest light, ends near the top of the curve), red and green keep the sky's gradient and
// the cloud stands out from the sky.
void TestHdrOutput::pqHighlightsRollOff() {
    const QString input = corpusPath(kChimera);
    if (input.isEmpty())
        QSKIP("../shared/corpus is absent");
    const QByteArray jpeg = converted(input, HEIFCONVERT_NO_GAIN_MAP);
    QVERIFY(!jpeg.isEmpty());
    QCOMPARE(UltraHdr(jpeg).mpfImages, 0);
    const QImage crop = linearPixels(jpeg).copy(kCloudCrop);
    double maxima[3] = {}, brightestLuma = 0;
    QVector<double> luma;
    for (int y = 0; y < crop.height(); ++y) {
        const QRgba64* row = reinterpret_cast<const QRgba64*>(crop.constScanLine(y));
        for (int x = 0; x < crop.width(); ++x) {
            const double rgb[3] = {row[x].red() / 65535.0, row[x].green() / 65535.0,
                                   row[x].blue() / 65535.0};
            for (int c = 0; c < 3; ++c)
                maxima[c] = std::max(maxima[c], rgb[c]);
            luma.append(0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2]); // BT.2020
            brightestLuma = std::max(brightestLuma, luma.back());
        }
    }
    std::sort(luma.begin(), luma.end());
    const double dark = luma[luma.size() / 50], bright = luma[luma.size() - luma.size() / 50];
    qInfo("cloud crop: maxima %.3f/%.3f/%.3f, brightest luma %.3f, luma 2nd percentile %.4f, "
          "98th %.4f (ratio %.2f)",
          maxima[0], maxima[1], maxima[2], brightestLuma, dark, bright, bright / dark);
    QVERIFY2(brightestLuma < 0.95, qPrintable(QString::number(brightestLuma)));
    QVERIFY2(maxima[0] < 0.9, qPrintable(QString::number(maxima[0])));
    QVERIFY2(bright / dark > 2.0, qPrintable(QString::number(bright / dark)));
}

namespace {

// Display light relative to SDR white (203 cd/m2) of a pixel's brightest channel, from its code
// values (0..1): PQ's EOTF, or HLG's inverse OETF and BT.2100's OOTF for a 1000 cd/m2 display.
double pqToRelative(double code) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                 c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(code, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / 203;
}
double hlgBrightestToRelative(const double (&code)[3]) {
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    double scene[3];
    for (int k = 0; k < 3; ++k)
        scene[k] = code[k] <= 0.5 ? code[k] * code[k] / 3 : (std::exp((code[k] - c) / a) + b) / 12;
    const double ys = 0.2627 * scene[0] + 0.6780 * scene[1] + 0.0593 * scene[2];
    return 1000 * std::pow(ys, 0.2) * std::max({scene[0], scene[1], scene[2]}) / 203;
}

} // namespace

void TestHdrOutput::gainMapRebuildsTheHdrLight_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("hlg");
    QTest::addColumn<int>("minBrightPixels");
    // In stops, on average over all pixels and over those above SDR white. Measured with a map
    // of half the picture's size: 0.07 and 0.09 on the fixture, whose colours change every few
    // pixels; 0.07 and 0.06 on the Chimera photo; 0.05 and 0.05 on Cosmos.
    QTest::addColumn<double>("maxOff");
    QTest::addColumn<double>("maxOffAboveWhite");
    // The brightest pixel rebuilt, as a share of the source's: small highlights lose to the
    // map's block means (Cosmos: 40.5x of SDR white rebuilt as 22.6x).
    QTest::addColumn<double>("minPeakShare");
    QTest::newRow("HLG fixture") << fixturePath("hlg.heic") << true << 100 << 0.12 << 0.15 << 0.9;
    if (corpusAvailable()) {
        QTest::newRow("PQ") << corpusPath(kChimera) << false << 1000 << 0.1 << 0.1 << 0.95;
        QTest::newRow("PQ, small highlights") << corpusPath("libavif_cosmos_10bit_444_p3_pq.avif")
                                              << false << 1000 << 0.1 << 0.1 << 0.5;
    }
}

// The SDR picture times its gain map gives back the source's light (SDR white at 203 cd/m2),
// up to the map's half resolution and JPEG's noise.
void TestHdrOutput::gainMapRebuildsTheHdrLight() {
    QFETCH(QString, input);
    QFETCH(bool, hlg);
    QFETCH(int, minBrightPixels);
    QFETCH(double, maxOff);
    QFETCH(double, maxOffAboveWhite);
    QFETCH(double, minPeakShare);
    const UltraHdr parts(converted(input, 0));
    QCOMPARE(parts.mpfImages, 2);
    QVERIFY(parts.iso.valid);
    // The whole map applies on a display of the map's largest gain, in both forms: a capacity
    // above it would dim every display below that capacity.
    QCOMPARE(parts.iso.alternateHeadroom, parts.iso.max[0]);
    QCOMPARE(hdrgm(parts.gainMapXmp, "HDRCapacityMax"), hdrgm(parts.gainMapXmp, "GainMapMax"));
    const QImage sdr = linearPixels(parts.primary);
    const QImage map =
        QImage::fromData(parts.gainMap, "JPEG").convertToFormat(QImage::Format_Grayscale8);
    HeifFile file(input);
    const RgbImage source = referenceDecode(file, 0);
    QCOMPARE(sdr.size(), QSize(source.width, source.height));
    double sum = 0, aboveWhite = 0, peakWant = 0, peakGot = 0;
    qsizetype count = 0, brightCount = 0;
    for (int y = 0; y < source.height; ++y) {
        const QRgba64* row = reinterpret_cast<const QRgba64*>(sdr.constScanLine(y));
        const uchar* gains =
            map.constScanLine(std::min(y * map.height() / source.height, map.height() - 1));
        for (int x = 0; x < source.width; ++x) {
            const double code[3] = {source.at(x, y, 0) / 65535.0, source.at(x, y, 1) / 65535.0,
                                    source.at(x, y, 2) / 65535.0};
            const double want = hlg ? hlgBrightestToRelative(code)
                                    : pqToRelative(std::max({code[0], code[1], code[2]}));
            if (want < 0.05) // JPEG's 8 bits say little about the deepest shadows
                continue;
            const double base = std::max({row[x].red(), row[x].green(), row[x].blue()}) / 65535.0;
            const int mx = std::min(x * map.width() / source.width, map.width() - 1);
            const double got = base * std::exp2(isoGain(parts.iso, 0, gains[mx] / 255.0));
            const double off = std::abs(std::log2(got / want));
            peakWant = std::max(peakWant, want);
            peakGot = std::max(peakGot, got);
            sum += off;
            ++count;
            if (want > 1) {
                aboveWhite += off;
                ++brightCount;
            }
        }
    }
    qInfo("HDR light rebuilt: %.3f stops off on average, %.3f above SDR white (%lld pixels); "
          "peak %.2fx of SDR white rebuilt as %.2fx; map %dx%d, %lld bytes",
          sum / double(count), aboveWhite / double(brightCount), qlonglong(brightCount), peakWant,
          peakGot, map.width(), map.height(), qlonglong(parts.gainMap.size()));
    QVERIFY(brightCount >= minBrightPixels);
    QVERIFY2(sum / double(count) < maxOff, qPrintable(QString::number(sum / double(count))));
    QVERIFY2(aboveWhite / double(brightCount) < maxOffAboveWhite,
             qPrintable(QString::number(aboveWhite / double(brightCount))));
    QVERIFY2(peakGot >= minPeakShare * peakWant, qPrintable(QString::number(peakGot / peakWant)));
}

void TestHdrOutput::pngSaysPqOrHlgInCicp_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("cicp");
    QTest::newRow("HLG fixture") << fixturePath("hlg.heic") << QByteArray("\x09\x12\x00\x01", 4);
    if (corpusAvailable()) // BT.2020, PQ
        QTest::newRow("PQ") << corpusPath(kChimera) << QByteArray("\x09\x10\x00\x01", 4);
}

// The PNG keeps the HDR picture itself: 16 bits, a cICP chunk with the source's primaries and
// transfer (RGB: matrix 0, full range), and the profile it always had for the other viewers.
void TestHdrOutput::pngSaysPqOrHlgInCicp() {
    QFETCH(QString, input);
    QFETCH(QByteArray, cicp);
    const QString out = dir_.filePath(QFileInfo(input).baseName() + ".png");
    QCOMPARE(convertimage(QFile::encodeName(input).constData(), QFile::encodeName(out).constData(),
                          90, 0, 0),
             int(HEIFCONVERT_OK));
    const PngFile png(out);
    QVERIFY(png.valid);
    QCOMPARE(png.bitDepth, 16);
    QVERIFY(!png.icc.isEmpty());
    const QByteArray d = readAll(out);
    const qsizetype at = d.indexOf("cICP");
    QVERIFY(at > 0 && at < d.indexOf("IDAT"));
    QCOMPARE(be32(d, at - 4), 4u);
    QCOMPARE(d.mid(at + 4, 4), cicp);
}

void TestHdrOutput::pngCarriesMasteringDisplayAndLightLevel_data() {
    QTest::addColumn<QString>("input");
    // x, y of red, green and blue as the mDCV chunk orders them; none: no mastering display box
    QTest::addColumn<QList<double>>("primaries");
    QTest::addColumn<bool>("lightLevel");
    QTest::newRow("HLG fixture, neither box")
        << fixturePath("hlg.heic") << QList<double>() << false;
    // Its box holds test values that name no colour (0.3, 0.4; 0.5, 0.6; 0.1, 0.2): read in the
    // usual order of such boxes, green, blue, red.
    if (corpusAvailable())
        QTest::newRow("PQ, both") << corpusPath(kChimera)
                                  << QList<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6} << true;
}

// A PQ or HLG PNG says what its source's boxes say of the mastering display and the content's
// light level, in the chunks' own units and the primaries' order red, green, blue; the values
// here come from libheif's decoded form of the boxes.
void TestHdrOutput::pngCarriesMasteringDisplayAndLightLevel() {
    QFETCH(QString, input);
    QFETCH(QList<double>, primaries);
    QFETCH(bool, lightLevel);
    const bool mastering = !primaries.isEmpty();
    const QString out = dir_.filePath(QFileInfo(input).baseName() + "-hdr.png");
    QCOMPARE(convertimage(QFile::encodeName(input).constData(), QFile::encodeName(out).constData(),
                          90, 0, 0),
             int(HEIFCONVERT_OK));
    const QByteArray d = readAll(out);
    const qsizetype idat = d.indexOf("IDAT");
    const qsizetype mdcvAt = d.indexOf("mDCV");
    const qsizetype clliAt = d.indexOf("cLLI");
    QCOMPARE(mdcvAt > 0, mastering);
    QCOMPARE(clliAt > 0, lightLevel);

    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(),
                                                                    heif_context_free);
    heif_image_handle* raw = nullptr;
    QVERIFY(!heif_context_read_from_file(ctx.get(), QFile::encodeName(input).constData(), nullptr)
                 .code &&
            !heif_context_get_primary_image_handle(ctx.get(), &raw).code);
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> h(
        raw, heif_image_handle_release);
    if (mastering) {
        QVERIFY(mdcvAt < idat && d.indexOf("cICP") < mdcvAt);
        QCOMPARE(be32(d, mdcvAt - 4), 24u);
        heif_mastering_display_colour_volume box{};
        heif_decoded_mastering_display_colour_volume want{};
        QVERIFY(heif_image_handle_get_mastering_display_colour_volume(h.get(), &box));
        QCOMPARE(heif_mastering_display_colour_volume_decode(&box, &want).code, heif_error_Ok);
        // chromaticities in steps of 0.00002, luminances of 0.0001 cd/m2
        for (int k = 0; k < 6; ++k)
            QCOMPARE(be16(d, mdcvAt + 4 + 2 * k), quint16(qRound(primaries[k] / 0.00002)));
        QCOMPARE(be16(d, mdcvAt + 16), quint16(qRound(want.white_point_x / 0.00002)));
        QCOMPARE(be16(d, mdcvAt + 18), quint16(qRound(want.white_point_y / 0.00002)));
        QCOMPARE(be32(d, mdcvAt + 20),
                 quint32(qRound64(want.max_display_mastering_luminance * 10000)));
        // libheif 1.19 decodes this box's minimum (200000, 20 cd/m2) as 0: the box's own value.
        QCOMPARE(be32(d, mdcvAt + 24), box.min_display_mastering_luminance);
    }
    if (lightLevel) {
        QVERIFY(clliAt < idat);
        QCOMPARE(be32(d, clliAt - 4), 8u);
        heif_content_light_level want{};
        QVERIFY(heif_image_handle_get_content_light_level(h.get(), &want));
        QCOMPARE(be32(d, clliAt + 4), quint32(want.max_content_light_level) * 10000u);
        QCOMPARE(be32(d, clliAt + 8), quint32(want.max_pic_average_light_level) * 10000u);
    }
}

QTEST_GUILESS_MAIN(TestHdrOutput)
#include "tst_hdr_output.moc"
