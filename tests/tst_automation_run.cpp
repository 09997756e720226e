// SPDX-License-Identifier: GPL-3.0-or-later
// The built program in automation mode, end to end: "/AUTOMATE <folder>"
// converts the folder with the stored settings and exits 0 with the settings
// saved; nothing usable exits 1 and leaves the store as it was.
#include "support/test_env.h"

#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString storeText(const QString& output) {
    return QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n"
                          "\"output\"=\"%1\"\r\n"
                          "\"threads\"=dword:00000002\r\n"
                          "\"codec\"=dword:00000000\r\n"
                          "\"overwrite\"=dword:00000001\r\n"
                          "\"checkupdates\"=dword:00000000\r\n")
        .arg(output);
}

// Runs the program and returns its exit code, or -1 when it did not end in
// time.
int runProgram(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(binPath(QStringLiteral("lumaport")), arguments);
    if (!p.waitForStarted(10000))
        return -2;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

// The identifiers of the JPEG's APP1 segments ("Exif", "http://ns.adobe.com/xap/1.0/"), read
// marker by marker up to the first scan.
QStringList app1Kinds(const QByteArray& jpeg) {
    QStringList kinds;
    qsizetype at = 2; // after SOI
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (marker == 0xDA || length < 2)
            break;
        if (marker == 0xE1) {
            const QByteArray body = jpeg.mid(at + 4, length - 2);
            kinds << QString::fromLatin1(body.left(body.indexOf('\0')));
        }
        at += 2 + length;
    }
    return kinds;
}

} // namespace

class TestAutomationRun : public QObject {
    Q_OBJECT
private slots:
    void testFolderConvertsAndExitsZero();
    void testNothingUsableExitsOne_data();
    void testNothingUsableExitsOne();
    void testSavedShareChoicesApply_data();
    void testSavedShareChoicesApply();
    void testStoreWithoutShareChoicesWritesTheLibrarysBytes_data();
    void testStoreWithoutShareChoicesWritesTheLibrarysBytes();
};

void TestAutomationRun::testFolderConvertsAndExitsZero() {
    TestStore store;
    QTemporaryDir src, out;
    const QStringList fixtures{"one.heic", "three.heic", "alpha.heic", "ten_bit.heic"};
    for (const QString& f : fixtures)
        QVERIFY(QFile::copy(fixturePath(f), src.filePath(f)));
    QVERIFY(QFile::copy(fixturePath("one.avif"), src.filePath("picture.avif")));
    const QString before = storeText(out.path());
    store.writeUser(before);

    QCOMPARE(runProgram({"/AUTOMATE", src.path()}), 0);

    const QList<QPair<QString, QSize>> outputs{{"one.jpg", {64, 48}},     {"three-1.jpg", {64, 48}},
                                               {"three-2.jpg", {32, 32}}, {"three-3.jpg", {48, 64}},
                                               {"alpha.jpg", {64, 48}},   {"ten_bit.jpg", {64, 48}},
                                               {"picture.jpg", {64, 48}}};
    for (const auto& [name, size] : outputs) {
        const QImage image(out.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), size);
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 7);
    // The normal close saved the whole record: the window size is in it now.
    const QString saved = store.readUser();
    QVERIFY(saved != before);
    QVERIFY2(saved.contains("\"width\"=dword:"), qPrintable(saved));
    QVERIFY(saved.contains("\"col0\"=dword:"));
    QVERIFY(saved.contains("\"output\"=\"" + out.path()));
}

void TestAutomationRun::testNothingUsableExitsOne_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("empty folder") << "folder";
    QTest::newRow("a name that is nothing") << "missing";
    QTest::newRow("only an unsupported file") << "text";
}

void TestAutomationRun::testNothingUsableExitsOne() {
    QFETCH(QString, what);
    TestStore store;
    QTemporaryDir src, out;
    const QString before = storeText(out.path());
    store.writeUser(before);
    QString argument = src.path();
    if (what == "missing")
        argument = src.filePath("nothing-here.heic");
    if (what == "text") {
        argument = src.filePath("notes.txt");
        QFile f(argument);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }

    QCOMPARE(runProgram({"/automate", argument}), 1);
    QCOMPARE(store.readUser(), before);
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

// The saved choices of photos to share reach the conversions of /AUTOMATE: a longest side or a
// percentage makes the output smaller (exif_rot.heic is 48x64 as shown), "metadata removed"
// leaves no EXIF and no XMP; without them the output is as it always was.
void TestAutomationRun::testSavedShareChoicesApply_data() {
    QTest::addColumn<QString>("choices");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("app1");
    const QString dword = QStringLiteral("\"%1\"=dword:%2\r\n");
    const auto line = [&](const char* name, int value) {
        return dword.arg(QLatin1String(name)).arg(uint(value), 8, 16, QChar(u'0'));
    };
    const QStringList both{"Exif", "http://ns.adobe.com/xap/1.0/"};
    QTest::newRow("nothing saved") << QString() << QSize(48, 64) << both;
    QTest::newRow("longest side 32")
        << line("resizemode", 1) + line("resizepixels", 32) << QSize(24, 32) << both;
    QTest::newRow("longest side above the picture's")
        << line("resizemode", 1) + line("resizepixels", 2048) << QSize(48, 64) << both;
    QTest::newRow("50 percent") << line("resizemode", 2) + line("resizepercent", 50)
                                << QSize(24, 32) << both;
    QTest::newRow("metadata removed") << line("metadatamode", 2) << QSize(48, 64) << QStringList();
    QTest::newRow("longest side 32, metadata removed")
        << line("resizemode", 1) + line("resizepixels", 32) + line("metadatamode", 2)
        << QSize(24, 32) << QStringList();
}

void TestAutomationRun::testSavedShareChoicesApply() {
    QFETCH(QString, choices);
    QFETCH(QSize, size);
    QFETCH(QStringList, app1);
    TestStore store;
    QTemporaryDir src, out;
    QVERIFY(QFile::copy(fixturePath("exif_rot.heic"), src.filePath("photo.heic")));
    store.writeUser(storeText(out.path()) + choices);

    QCOMPARE(runProgram({"/AUTOMATE", src.path()}), 0);

    QFile output(out.filePath("photo.jpg"));
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray jpeg = output.readAll();
    QCOMPARE(QImage::fromData(jpeg).size(), size);
    QCOMPARE(app1Kinds(jpeg), app1);
}

// A store from before the choices of photos to share (none of their values in it) converts
// byte for byte as convertimage does with the stored quality: the default choices change nothing
// of today's outputs, gain map, EXIF and XMP included.
void TestAutomationRun::testStoreWithoutShareChoicesWritesTheLibrarysBytes_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<quint32>("codec");
    QTest::addColumn<QString>("extension");
    QTest::newRow("JPEG, EXIF and XMP, turned") << "exif_rot.heic" << 0u << "jpg";
    QTest::newRow("JPEG, HLG with its gain map") << "hlg.heic" << 0u << "jpg";
    QTest::newRow("JPEG, grid") << "grid.heic" << 0u << "jpg";
    QTest::newRow("PNG, alpha") << "alpha.heic" << 1u << "png";
    QTest::newRow("PNG, 10 bit") << "ten_bit.heic" << 1u << "png";
}

void TestAutomationRun::testStoreWithoutShareChoicesWritesTheLibrarysBytes() {
    QFETCH(QString, fixture);
    QFETCH(quint32, codec);
    QFETCH(QString, extension);
    TestStore store;
    QTemporaryDir src, out, reference;
    QVERIFY(QFile::copy(fixturePath(fixture), src.filePath("photo.heic")));
    store.writeUser(
        storeText(out.path())
            .replace(QStringLiteral("\"codec\"=dword:00000000"),
                     QStringLiteral("\"codec\"=dword:%1").arg(codec, 8, 16, QChar(u'0'))));

    QCOMPARE(runProgram({"/AUTOMATE", src.path()}), 0);

    // The quality nothing was stored for: jpgquality's default.
    const QString expected = reference.filePath("photo." + extension);
    QCOMPARE(convertimage(QFile::encodeName(src.filePath("photo.heic")).constData(),
                          QFile::encodeName(expected).constData(), 100, 0, 0),
             int(HEIFCONVERT_OK));
    QFile written(out.filePath("photo." + extension)), made(expected);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(made.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(bytes == made.readAll(), qPrintable(fixture));
}

QTEST_MAIN(TestAutomationRun)
#include "tst_automation_run.moc"
