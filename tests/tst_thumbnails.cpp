// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails: they stand as the converted output stands (rotation, mirror, crop), the file's
// own thumbnail is used when it has one, a helper that dies costs only the picture, and the
// cache makes each once, newest request first, off the calling thread.
#include "core/list/thumbnail_cache.h"
#include "core/readers/helper_heif_service.h"
#include "core/readers/thumbnail.h"
#include "support/test_env.h"

#include <heifconvert/heifconvert.h>

#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

namespace {

QImage imageOf(const Thumbnail& t) {
    return QImage(reinterpret_cast<const uchar*>(t.rgba.constData()), t.width, t.height,
                  t.width * 4, QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_RGB32);
}

// Mean difference per channel (0..255) of two pictures of the same size.
double difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

QString pathOf(const QString& name) {
    return QFile::exists(fixturePath(name)) ? fixturePath(name) : corpusPath(name);
}

// The thumbnail shows the converted output's picture the same way up: the same shape, and
// closer to the output than to the output mirrored or turned half way round. A picture that
// looks the same every way round (`oriented` false) has only to be the same.
void verifyStandsAsOutput(const Thumbnail& t, const QImage& converted, bool oriented = true) {
    // Same shape (to the rounding of a 64-pixel side).
    QVERIFY2(std::abs(double(t.width) / t.height - double(converted.width()) / converted.height()) <
                 0.06,
             qPrintable(QStringLiteral("%1x%2 against %3x%4")
                            .arg(t.width)
                            .arg(t.height)
                            .arg(converted.width())
                            .arg(converted.height())));
    const QSize size(t.width, t.height);
    auto scaled = [&](const QImage& i) {
        return i.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage thumb = imageOf(t);
    const double same = difference(thumb, scaled(converted));
    const double mirrored = difference(thumb, scaled(converted.mirrored(true, false)));
    const double flipped = difference(thumb, scaled(converted.mirrored(false, true)));
    const double turned = difference(thumb, scaled(converted.mirrored(true, true)));
    QVERIFY2(same < 16 && (!oriented || (same < mirrored && same < flipped && same < turned)),
             qPrintable(QStringLiteral("same %1, mirrored %2, flipped %3, turned %4")
                            .arg(same)
                            .arg(mirrored)
                            .arg(flipped)
                            .arg(turned)));
}

// `input` converted by the conversion library to `ext` and read back, shrunk by a whole factor
// to at most `maxWidth` wide when given (a large output would not fit Qt's image limit); null
// when either fails.
QImage convertedOutput(const QString& input, const QString& ext, int maxWidth = 0) {
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.") + ext);
    if (convertimage(QFile::encodeName(input).constData(), QFile::encodeName(output).constData(),
                     90, 0, 0) != 0)
        return {};
    QImageReader reader(output);
    const QSize size = reader.size();
    if (maxWidth > 0 && size.width() > maxWidth)
        reader.setScaledSize(size / ((size.width() + maxWidth - 1) / maxWidth));
    return reader.read();
}

} // namespace

class TestThumbnails : public QObject {
    Q_OBJECT

private slots:
    void testScaleDownAverages() {
        // 4x2 pixels: a black and a white 2x2 block side by side become two pixels.
        QByteArray rgba;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                rgba += x < 2 ? QByteArray("\x00\x00\x00\xff", 4) : QByteArray("\xff\x80\x10\xff");
        const Thumbnail t =
            scaleDown(reinterpret_cast<const uchar*>(rgba.constData()), 4, 2, 16, 2);
        QCOMPARE(t.width, 2);
        QCOMPARE(t.height, 1);
        QCOMPARE(t.rgba, QByteArray("\x00\x00\x00\xff\xff\x80\x10\xff", 8));
        // Alternating columns average to grey instead of keeping one of them.
        QByteArray stripes;
        for (int x = 0; x < 4; ++x)
            stripes += x % 2 ? QByteArray("\xff\xff\xff\xff") : QByteArray("\x00\x00\x00\xff", 4);
        const Thumbnail g =
            scaleDown(reinterpret_cast<const uchar*>(stripes.constData()), 4, 1, 16, 1);
        QCOMPARE(g.rgba.size(), 4);
        QCOMPARE(int(uchar(g.rgba[0])), 128);
        // A picture that fits keeps its size; a tall one keeps its shape.
        QCOMPARE(scaleDown(reinterpret_cast<const uchar*>(rgba.constData()), 4, 2, 16, 256).width,
                 4);
        QByteArray tall(10 * 1000 * 4, '\x7f');
        const Thumbnail s =
            scaleDown(reinterpret_cast<const uchar*>(tall.constData()), 10, 1000, 40, 100);
        QCOMPARE(s.height, 100);
        QCOMPARE(s.width, 1);
    }

    // The thumbnail and the converted output of the same file show the same picture the same
    // way up: closer to the output than to the output mirrored or turned half way round.
    void testOrientationMatchesOutput_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("embedded");
        QTest::newRow("irot") << "exif_rot.heic" << false;
        QTest::newRow("imir") << "exif_imir.heic" << false;
        QTest::newRow("EXIF orientation, no irot") << "exif_no_irot.heic" << false;
        QTest::newRow("avif") << "one.avif" << false;
        QTest::newRow("corpus: iPhone irot 270, own thumbnail")
            << "apple_iphone8plus_irot270_p3_grid.heic" << true;
        // Its thumbnail is turned and mirrored but not cropped: the image itself is decoded.
        QTest::newRow("corpus: clap irot imir, uncropped thumbnail")
            << "nokia_miaf007_irot_imir_clap.heic" << false;
        QTest::newRow("corpus: avif mirror rotate crop")
            << "linku_kimono_mirror_rotate_crop.avif" << false;
        // libheif mirrors 8-bit samples only: decoded as coded, cropped, turned and mirrored by us.
        QTest::newRow("corpus: clap irot imir 10-bit")
            << "libavif_clap_irot_imir_10bit_tiny.avif" << false;
    }
    void testOrientationMatchesOutput() {
        QFETCH(QString, file);
        QFETCH(bool, embedded);
        const QString input = pathOf(file);
        if (input.isEmpty())
            QSKIP("the corpus (../shared/corpus) is not here");
        const std::optional<Thumbnail> t = readThumbnail(input, 64);
        QVERIFY(t);
        QCOMPARE(t->embedded, embedded);
        const QImage converted = convertedOutput(input, QStringLiteral("png"));
        QVERIFY(!converted.isNull());
        verifyStandsAsOutput(*t, converted);
    }

    // Pictures too large to decode whole for a thumbnail: a 200-megapixel grid decoded tile by
    // tile, a 289-megapixel grey AVIF in its own plane, each made small and then turned. Slow
    // and memory-hungry: run with the corpus tests (LUMAPORT_TEST_LARGE_THUMBNAILS=1).
    void testLargeImagesStandAsTheOutput_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("oriented");
        QTest::newRow("corpus: 200 MP grid, irot 270")
            << "samsung_s24ultra_200mp_grid768_irot270.heic" << true;
        // One grey all over: its picture has no way up, only a shape and a shade.
        QTest::newRow("corpus: 17000 x 17000 grey")
            << "libvips_17000x17000_mono_huge.avif" << false;
    }
    void testLargeImagesStandAsTheOutput() {
        QFETCH(QString, file);
        QFETCH(bool, oriented);
        if (qEnvironmentVariableIntValue("LUMAPORT_TEST_LARGE_THUMBNAILS") != 1)
            QSKIP("runs with the corpus tests (LUMAPORT_TEST_LARGE_THUMBNAILS=1)");
        const QString input = corpusPath(file);
        if (!QFile::exists(input))
            QSKIP("the corpus (../shared/corpus) is not here");
        // The image itself, not the thumbnail such a file may carry, decoded as the helper
        // decodes it.
        setThumbnailHevcDecoder(&heifconvert_hevc_decoder);
        const std::optional<Thumbnail> t = readDecodedThumbnail(input, 64);
        setThumbnailHevcDecoder(nullptr);
        QVERIFY(t);
        QVERIFY(!t->embedded);
        QCOMPARE(qMax(t->width, t->height), 64);
        const QImage converted = convertedOutput(input, QStringLiteral("jpg"), 2048);
        QVERIFY(!converted.isNull());
        verifyStandsAsOutput(*t, converted, oriented);
    }

    // The helper decodes HEVC pictures with the conversion's decoder. libheif's colour
    // conversion of a cropped, mirrored picture reads past a row's end, where libheif's own
    // decoders leave whatever the process had there: the picture's edge came out up to 255 off
    // after some other files. With it, a thumbnail is the same whatever came before, and shows
    // what the conversion writes (whole, tile by tile, made small before it is turned; other
    // codecs as before).
    void testThumbnailsDoNotDependOnEarlierFiles_data() {
        QTest::addColumn<QString>("file");
        for (const char* name : {"exif_imir.heic", "one.heic", "ten_bit.heic", "yuv422.heic",
                                 "mono.heic", "limited_709.heic", "grid.heic", "one.avif"})
            QTest::newRow(name) << QString::fromLatin1(name);
        QTest::newRow("corpus: grid, irot 270") << "apple_iphone8plus_irot270_p3_grid.heic";
        QTest::newRow("corpus: 10-bit 4:2:2 camera grid") << "sony_a7s3_10bit_422_grid_camera.hif";
    }
    void testThumbnailsDoNotDependOnEarlierFiles() {
        QFETCH(QString, file);
        const QString input = pathOf(file);
        if (!QFile::exists(input))
            QSKIP("the corpus (../shared/corpus) is not here");
        setThumbnailHevcDecoder(&heifconvert_hevc_decoder);
        const std::optional<Thumbnail> first = readDecodedThumbnail(input, 64);
        for (const char* other : {"ten_bit.heic", "mono.heic", "one.heic", "limited_709.heic"})
            QVERIFY(readDecodedThumbnail(fixturePath(QString::fromLatin1(other)), 64));
        const std::optional<Thumbnail> again = readDecodedThumbnail(input, 64);
        setThumbnailHevcDecoder(nullptr);
        QVERIFY(first && again);
        QCOMPARE(again->width, first->width);
        QCOMPARE(again->height, first->height);
        QCOMPARE(again->rgba, first->rgba);
        const QImage converted = convertedOutput(input, QStringLiteral("png"), 512);
        QVERIFY(!converted.isNull());
        verifyStandsAsOutput(*first, converted, false);
    }

    void testHelperGivesTheSamePicture() {
        const QString input = fixturePath(QStringLiteral("exif_rot.heic"));
        const std::optional<Thumbnail> here = readThumbnail(input, 32);
        const HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost")));
        const std::optional<Thumbnail> there = helpers.thumbnail(input, 32);
        QVERIFY(here && there);
        QCOMPARE(there->width, here->width);
        QCOMPARE(there->height, here->height);
        QCOMPARE(there->rgba, here->rgba);
        QVERIFY(!helpers.thumbnail(fixturePath(QStringLiteral("not_heif.heic")), 32));
    }

    void testHelperThatDiesCostsOnlyThePicture() {
        QTemporaryDir dir;
        const QString bad = markedFixtureCopy(QStringLiteral("one.heic"), dir.path(),
                                              "LUMAPORT-TEST-ABORT", QStringLiteral("bad.heic"));
        QVERIFY(!bad.isEmpty());
        const HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        QVERIFY(!helpers.thumbnail(bad, 32));
        QVERIFY(helpers.thumbnail(fixturePath(QStringLiteral("one.heic")), 32));
    }

    void testNoPictureForUnreadableFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("not heif") << "not_heif.heic";
        QTest::newRow("empty") << "empty.heic";
        QTest::newRow("truncated") << "truncated.heic";
    }
    void testNoPictureForUnreadableFiles() {
        QFETCH(QString, file);
        QVERIFY(!readThumbnail(fixturePath(file), 64));
    }

    void testCacheMakesEachOnceOffTheThread() {
        std::atomic<int> made{0};
        const Qt::HANDLE caller = QThread::currentThreadId();
        std::atomic<bool> onCaller{false};
        ThumbnailCache cache(16, [&](const QString& path, int edge) -> std::optional<Thumbnail> {
            ++made;
            if (QThread::currentThreadId() == caller)
                onCaller = true;
            if (path.endsWith(QLatin1String("bad")))
                return std::nullopt;
            Thumbnail t;
            t.width = edge;
            t.height = 1;
            t.rgba = QByteArray(edge * 4, '\1');
            return t;
        });
        QSignalSpy ready(&cache, &ThumbnailCache::ready);
        QVERIFY(!cache.find(QStringLiteral("a")));
        QVERIFY(!cache.find(QStringLiteral("a"))); // asked twice, made once
        QVERIFY(!cache.find(QStringLiteral("bad")));
        QTRY_COMPARE(ready.size(), 2);
        QVERIFY(!onCaller);
        const Thumbnail* a = cache.find(QStringLiteral("a"));
        QVERIFY(a);
        QCOMPARE(a->width, 16);
        QVERIFY(!cache.find(QStringLiteral("bad")));
        QVERIFY(cache.hasNone(QStringLiteral("bad")));
        QCOMPARE(made.load(), 2);
        cache.clear();
        QVERIFY(!cache.find(QStringLiteral("a")));
        QTRY_COMPARE(ready.size(), 3);
        QCOMPARE(made.load(), 3);
    }

    void testCacheServesTheLatestRequestFirst() {
        QMutex gate;
        gate.lock(); // holds the first file until all are asked
        QStringList order;
        QMutex orderLock;
        std::atomic<bool> started{false};
        ThumbnailCache cache(8, [&](const QString& path, int) -> std::optional<Thumbnail> {
            if (path == QLatin1String("first")) {
                started = true;
                gate.lock();
                gate.unlock();
            }
            QMutexLocker locker(&orderLock);
            order << path;
            return std::nullopt;
        });
        QSignalSpy ready(&cache, &ThumbnailCache::ready);
        cache.find(QStringLiteral("first"));
        QTRY_VERIFY(started.load()); // the thread has taken it
        cache.find(QStringLiteral("b"));
        cache.find(QStringLiteral("c"));
        cache.find(QStringLiteral("d"));
        cache.find(QStringLiteral("b")); // asked again: now the newest
        gate.unlock();
        QTRY_COMPARE(ready.size(), 4);
        QCOMPARE(order, (QStringList{"first", "b", "d", "c"}));
    }
};

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
