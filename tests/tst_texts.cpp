// Size texts and names without extension.
#include "core/settings/settings.h"
#include "core/settings/texts.h"

#include <QLocale>
#include <QtTest>

class TestTexts : public QObject {
    Q_OBJECT
private slots:
    void testFormatFileSize_data();
    void testFormatFileSize();
    void testFormatFileSizeCommaLocale();
    void testRemoveFileExt_data();
    void testRemoveFileExt();
};

void TestTexts::testFormatFileSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    const qint64 TB = 1024LL * 1024 * 1024 * 1024;
    QTest::newRow("0") << qint64(0) << "0 bytes";
    QTest::newRow("1024") << qint64(1024) << "1024 bytes";
    QTest::newRow("1025") << qint64(1025) << "1 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    QTest::newRow("1 MB exactly") << qint64(1048576) << "1024 KB";
    QTest::newRow("1.5 MB") << qint64(1572864) << "1.5 MB";
    QTest::newRow("5000000") << qint64(5000000) << "4.77 MB";
    QTest::newRow("3 GB") << qint64(3221225472LL) << "3 GB";
    QTest::newRow("1 TB exactly") << TB << "1024 GB";
    QTest::newRow("1.5 TB") << TB + TB / 2 << "1.5 TB";
}

void TestTexts::testFormatFileSize() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(formatFileSize(size), text);
}

void TestTexts::testFormatFileSizeCommaLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(formatFileSize(1536), QStringLiteral("1,5 KB"));
    QCOMPARE(formatFileSize(1024), QStringLiteral("1024 bytes")); // no group separator
    QLocale::setDefault(QLocale::c());
}

void TestTexts::testRemoveFileExt_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("photo.heic") << "photo.heic"
                                << "photo";
    QTest::newRow("dot in folder") << "/a.b/photo"
                                   << "/a.b/photo";
    QTest::newRow("two dots") << "archive.tar.gz"
                              << "archive.tar";
    QTest::newRow("leading only dot") << ".heic"
                                      << "";
    QTest::newRow("folder with dot, file without") << "/dir.x/file"
                                                   << "/dir.x/file";
    QTest::newRow("path with extension") << "/a/IMG_0042.HEIC"
                                         << "/a/IMG_0042";
}

void TestTexts::testRemoveFileExt() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(removeFileExtension(in), out);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
