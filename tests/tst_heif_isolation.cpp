// Reading and converting in helper processes: the answers equal the in-process ones, helpers
// are reused, and a file that kills its helper costs that file only.
#include "formats/heif_isolation.h"
#include "formats/libheif_reader.h"
#include "formats/manager.h"
#include "heifconvert.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A copy of a fixture with a trailing 'free' box that holds a marker: still a valid file.
QString markedCopy(const QTemporaryDir& dir, const QString& fixture, const QByteArray& marker,
                   const QString& name) {
    QFile in(fixturePath(fixture));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    // A box starts with its total length as a big-endian 32-bit number that counts its own 8
    // header bytes. The 19-byte marker "LUMAPORT-TEST-ABORT" gives 27, so the header is 00 00 00
    // 1B followed by "free".
    const quint32 size = quint32(8 + marker.size());
    const char header[8] = {
        char(size >> 24), char(size >> 16), char(size >> 8), char(size), 'f', 'r', 'e', 'e'};
    bytes += QByteArray(header, 8) + marker;
    const QString path = dir.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return path;
}

struct Described {
    QString mime;
    qint64 size = 0;
    QList<TImageInfo> images;
    QString error;
};

// Turns a reader's exception into plain data, so that a run in a helper and a run in this process
// can be compared field by field. When the constructor throws, the other fields keep their
// defaults. Only TReaderError is caught; another exception would leave the test.
Described describe(const QString& path) {
    Described d;
    try {
        THEICReader reader(path);
        d.mime = reader.MimeType;
        d.size = reader.FileSize();
        d.images = reader.images();
    } catch (const TReaderError& e) {
        d.error = e.message();
    }
    return d;
}

} // namespace

// The helper path given to enableHeifIsolation is state of the whole process, and each test sets
// it for itself. Files go through describe(), TDecManager or convertimageIsolated, and
// heifHelpersStarted tells how many processes that took.
class TestHeifIsolation : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test function and each data row, failed ones too. Without it
    // the next row's "local" answer would also come from a helper, and the comparison would prove
    // nothing.
    void cleanup() { enableHeifIsolation({}); }

    // A fixture that cannot be read is a valid row as well: its error text has to be the same on
    // both sides.
    void helperAnswersAsInProcess_data() {
        QTest::addColumn<QString>("fixture");
        for (const char* name :
             {"one.heic", "three.heic", "alpha.heic", "ten_bit.heic", "icc.heic", "mono.heic",
              "one.avif", "not_heif.heic", "empty.heic", "truncated.heic"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void helperAnswersAsInProcess() {
        QFETCH(QString, fixture);
        const QString path = fixturePath(fixture);
        // This must come before isolation is enabled, as it is the in-process answer the helper is
        // measured against.
        const Described local = describe(path);
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost")));
        const Described remote = describe(path);
        QCOMPARE(remote.error, local.error);
        QCOMPARE(remote.mime, local.mime);
        QCOMPARE(remote.size, local.size);
        // QCOMPARE leaves the test on a mismatch, so the loop below never indexes past the end of
        // remote.images.
        QCOMPARE(remote.images.size(), local.images.size());
        for (qsizetype i = 0; i < local.images.size(); ++i) {
            QCOMPARE(remote.images[i].Width, local.images[i].Width);
            QCOMPARE(remote.images[i].Height, local.images[i].Height);
            QCOMPARE(remote.images[i].HasAlpha, local.images[i].HasAlpha);
            QCOMPARE(remote.images[i].LumaBits, local.images[i].LumaBits);
            QCOMPARE(remote.images[i].ColorProfile, local.images[i].ColorProfile);
        }
    }

    void helpersAreReused() {
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost")));
        for (int i = 0; i < 20; ++i)
            QVERIFY(describe(fixturePath(QStringLiteral("one.heic"))).error.isEmpty());
        // Earlier rows used helpers in this same process, so an exact 1 also requires the count to
        // start again between tests.
        QCOMPARE(heifHelpersStarted(), 1);
    }

    void readerCrashCostsOneFile() {
        QTemporaryDir dir;
        const QString bad = markedCopy(dir, QStringLiteral("one.heic"), "LUMAPORT-TEST-ABORT",
                                       QStringLiteral("bad.heic"));
        QVERIFY(!bad.isEmpty());
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        TDecManager manager;
        manager.RegisterReaders();
        QVERIFY(manager.CreateReader(fixturePath(QStringLiteral("one.heic"))));
        const Described d = describe(bad);
        QVERIFY2(d.error.startsWith(QStringLiteral("Could not read HEIF/AVIF file ")),
                 qPrintable(d.error));
        QVERIFY2(d.error.contains(QStringLiteral("stopped unexpectedly")), qPrintable(d.error));
        QVERIFY(!manager.CreateReader(bad));
        // The next file is read by a new helper.
        auto next = manager.CreateReader(fixturePath(QStringLiteral("three.heic")));
        QVERIFY(next);
        QCOMPARE(next->ImageCount(), 3);
        // The first helper reads one.heic and dies on bad.heic in describe(), the second dies on
        // bad.heic in CreateReader, and the third reads three.heic. A retry after a crash would
        // raise the number.
        QCOMPARE(heifHelpersStarted(), 3);
    }

    void converterCrashIsAResultCode_data() {
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("abort while parsing") << QByteArray("LUMAPORT-TEST-ABORT");
        QTest::newRow("crash while decoding") << QByteArray("LUMAPORT-TEST-CRASH-ON-DECODE");
    }
    void converterCrashIsAResultCode() {
        QFETCH(QByteArray, marker);
        QTemporaryDir dir;
        const QString bad =
            markedCopy(dir, QStringLiteral("one.heic"), marker, QStringLiteral("bad.heic"));
        QVERIFY(!bad.isEmpty());
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("bad.jpg")));
        QCOMPARE(
            convertimageIsolated(QFile::encodeName(bad).constData(), out.constData(), 90, 0, 0),
            int(HEIFCONVERT_HELPER_CRASHED));
        QVERIFY(!QFile::exists(QString::fromUtf8(out)));
        // The folder held only bad.heic before the call, so one entry means that nothing was
        // added. Hidden files are listed too, because a temporary may have a name with a leading
        // dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 1); // no temporary left

        const QByteArray good = QFile::encodeName(fixturePath(QStringLiteral("one.heic")));
        const QByteArray goodOut = QFile::encodeName(dir.filePath(QStringLiteral("good.jpg")));
        QCOMPARE(convertimageIsolated(good.constData(), goodOut.constData(), 90, 0, 0),
                 int(HEIFCONVERT_OK));
        QVERIFY(QFileInfo(QString::fromUtf8(goodOut)).size() > 0);
    }

    // The fixture itself is readable, so an error here also shows that reading does not silently
    // fall back to this process when the helper cannot start.
    void missingHelperFailsClearly() {
        enableHeifIsolation(QStringLiteral("/nonexistent/lumaport-heifhost"));
        const Described d = describe(fixturePath(QStringLiteral("one.heic")));
        QVERIFY2(d.error.contains(QStringLiteral("could not start")), qPrintable(d.error));
    }
};

// The guiless main creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestHeifIsolation)
#include "tst_heif_isolation.moc"
