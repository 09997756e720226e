// The conversion library's fast path (FFmpeg's HEVC decoder, decoded planes straight to the
// JPEG encoder, libyuv for other matrices and limited range) against its reference path
// (libheif's default decoder and its own RGB conversion), pixel by pixel, on the fixtures and
// every corpus file libheif decodes. PNG needs no such test: its pixels are compared with
// libheif's own decode in tst_convertimage.
#include "heifconvert.h"
#include "support/test_env.h"
#include "tst_convertimage_files.h"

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

} // namespace

class TestConvertImageFastPath : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QImageReader::setAllocationLimit(0); }
    void matchesReference_data();
    void matchesReference();
};

void TestConvertImageFastPath::matchesReference_data() {
    addInputRows({"one.heic", "ten_bit.heic", "mono.heic", "yuv422.heic", "yuv444.heic",
                  "limited_709.heic", "one.avif", "alpha.heic"});
}

void TestConvertImageFastPath::matchesReference() {
    QFETCH(QString, input);
    QTemporaryDir dir;
    QCOMPARE(convert(input, dir.filePath("fast.jpg"), 0), 0);
    QCOMPARE(convert(input, dir.filePath("ref.jpg"), HEIFCONVERT_REFERENCE_PATH), 0);
    const QStringList fast = QDir(dir.path()).entryList({"fast*.jpg"}, QDir::Files, QDir::Name);
    const QStringList ref = QDir(dir.path()).entryList({"ref*.jpg"}, QDir::Files, QDir::Name);
    QCOMPARE(fast.size(), ref.size());
    for (qsizetype i = 0; i < fast.size(); ++i) {
        const QImage a = QImage(dir.filePath(fast[i])).convertToFormat(QImage::Format_RGB888);
        const QImage b = QImage(dir.filePath(ref[i])).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(a.size(), b.size());
        double sum = 0, squares = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            for (int k = 0; k < a.width() * 3; ++k) {
                const int d = int(p[k]) - int(q[k]);
                sum += std::abs(d);
                squares += d * d;
            }
        }
        const double n = double(a.width()) * a.height() * 3;
        const double db = squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / squares);
        QVERIFY2(db >= kMinPsnr && sum / n <= kMaxMeanDifference,
                 qPrintable(QStringLiteral("%1: %2 dB apart, mean difference %3")
                                .arg(fast[i])
                                .arg(db)
                                .arg(sum / n)));
    }
}

QTEST_GUILESS_MAIN(TestConvertImageFastPath)
#include "tst_convertimage_fastpath.moc"
