// SPDX-License-Identifier: GPL-3.0-or-later
// Size texts and names without extension.
#include "core/settings/settings.h"
#include "core/settings/texts.h"

#include <QLocale>
#include <QtTest>

// Checks the functions that turn sizes and file names into display text, by comparing their result
// with literal expected strings. The table tests come in pairs: a _data function fills rows, and
// Qt Test runs the function of the same name once per row, fetching the columns by name, so column
// names and types must agree in both. Size texts depend on the process-wide default QLocale, so
// both size tests set it before they format anything. The name tests cover printableName for a
// QString and for the raw bytes of a name.
class TestTexts : public QObject {
    Q_OBJECT
private slots:
    void testFormatFileSize_data();
    void testFormatFileSize();
    void testFormatFileSizeCommaLocale();
    void testRemoveFileExt_data();
    void testRemoveFileExt();
    void testPrintableName_data();
    void testPrintableName();
    void testPrintableRawName_data();
    void testPrintableRawName();
};

void TestTexts::testFormatFileSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    const qint64 TB = 1024LL * 1024 * 1024 * 1024;
    // A size moves to the next unit only above 1024 of the current one: 1024 stays in bytes, and
    // 1048576 stays 1024 KB. Two decimals at most are kept and trailing zeros dropped: 1025 / 1024
    // = 1.001 gives "1 KB", and 5000000 / 1048576 = 4.768 gives "4.77 MB".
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
    // The expected texts use a decimal point, so the row must not depend on the machine's locale.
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
    // Only the last dot after the last slash starts an extension. "/a.b/photo" therefore stays
    // whole, while ".heic" becomes empty.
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

// A name in a printed line: a control character cannot break or forge the line.
void TestTexts::testPrintableName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    // Readable text passes unchanged, also beyond ASCII; control characters and the line separator
    // become visible escapes.
    QTest::newRow("plain") << "/p/IMG_0042.HEIC"
                           << "/p/IMG_0042.HEIC";
    QTest::newRow("beyond ASCII") << "/p/фото été.heic"
                                  << "/p/фото été.heic";
    QTest::newRow("line break") << "/p/a\nConversion failed for: /etc/passwd.heic"
                                << "/p/a\\nConversion failed for: /etc/passwd.heic";
    QTest::newRow("carriage return and tab") << "a\rb\tc.heic"
                                             << "a\\rb\\tc.heic";
    QTest::newRow("escape and delete") << "a\x1b[2Jb\x7f.heic"
                                       << "a\\x1B[2Jb\\x7F.heic";
    // The character is added as a QChar because a lone byte 0x85 in a narrow literal is not valid
    // UTF-8 and would not decode to U+0085.
    QTest::newRow("C1 control") << QString("a") + QChar(0x85) + "b"
                                << "a\\x85b";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                    << "a\\u2028b";
}

void TestTexts::testPrintableName() {
    QFETCH(QString, name);
    QFETCH(QString, printed);
    QCOMPARE(printableName(name), printed);
    // States the rule for all rows, apart from the exact spelling of the escapes.
    QVERIFY(!printableName(name).contains(u'\n'));
}

// The bytes of a name Qt's file-name codec cannot carry: the stray bytes are shown as such.
void TestTexts::testPrintableRawName_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("printed");
    // Valid UTF-8 is decoded first; a byte that belongs to no complete sequence is shown as \x and
    // two hex digits. In "cut sequence" E2 82 lacks its third byte, so both bytes are shown.
    QTest::newRow("UTF-8") << QByteArray("/p/\xc3\xa9t\xc3\xa9.heic") << "/p/été.heic";
    QTest::newRow("stray bytes") << QByteArray("bad\xff\xfename.heic") << "bad\\xFF\\xFEname.heic";
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82.heic") << "a\\xE2\\x82.heic";
    QTest::newRow("four-byte character")
        << QByteArray("\xf0\x9f\x93\xb7.heic") << QString::fromUtf8("\xf0\x9f\x93\xb7.heic");
    QTest::newRow("stray byte and line break") << QByteArray("\x80\n.heic") << "\\x80\\n.heic";
}

void TestTexts::testPrintableRawName() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, printed);
    QCOMPARE(printableName(raw), printed);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
