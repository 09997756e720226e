// Reading and converting in helper processes: the answers equal the in-process ones, helpers
// are reused, and a file that kills its helper costs that file only.
#include "core/list/folder_scanner.h"
#include "core/readers/heif_helpers.h"
#include "core/readers/image_properties.h"
#include "core/readers/libheif_reader.h"
#include "core/readers/reader_registry.h"
#include "platform/helper_process.h"
#include "support/test_env.h"
#include <heifconvert/heifconvert.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

struct Described {
    QString mime;
    qint64 size = 0;
    QList<ImageInfo> images;
    QString error;
};

Described describe(const QString& path) {
    Described d;
    try {
        LibheifReader reader(path);
        d.mime = reader.mimeType;
        d.size = reader.fileSize();
        d.images = reader.images();
    } catch (const ReaderError& e) {
        d.error = e.message();
    }
    return d;
}

} // namespace

namespace {

// The C runtime's rules for splitting a Windows command line (as CommandLineToArgvW does):
// 2n backslashes and a quote give n backslashes and open or close a quoted part; 2n+1 give n
// and a literal quote; other backslashes are literal; blanks outside quotes separate.
QStringList splitWindowsCommandLine(const QString& line) {
    QStringList parts;
    QString current;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == u'\\')
                ++n, ++i;
            if (i < line.size() && line[i] == u'"') {
                current += QString(n / 2, u'\\');
                if (n % 2)
                    current += u'"';
                else
                    inQuotes = !inQuotes;
            } else {
                current += QString(n, u'\\');
                --i;
            }
            started = true;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            started = true;
        } else if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (started)
                parts << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        parts << current;
    return parts;
}

} // namespace

class TestHeifIsolation : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { enableHeifIsolation({}); }

    // The helper's arguments reach it on Windows exactly as given, whatever they hold.
    void windowsCommandLineKeepsEachArgument_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written"); // empty: only the round trip is checked
        QTest::newRow("plain") << "--serve"
                               << "--serve";
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("blank") << "a b"
                               << "\"a b\"";
        QTest::newRow("quote") << "a\"b"
                               << "\"a\\\"b\"";
        QTest::newRow("backslash alone") << "a\\b"
                                         << "a\\b";
        QTest::newRow("backslashes before a quote") << "a\\\\\"b"
                                                    << "\"a\\\\\\\\\\\"b\"";
        QTest::newRow("trailing backslash with a blank") << "C:\\My Photos\\"
                                                         << "\"C:\\My Photos\\\\\"";
        QTest::newRow("tab and newline") << "a\tb\nc"
                                         << "";
        QTest::newRow("unicode") << u"Fotos \u00e9t\u00e9 \u6771\u4eac"_qs << "";
        QTest::newRow("only quotes") << "\"\"\""
                                     << "";
    }
    void windowsCommandLineKeepsEachArgument() {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        const QString program =
            QStringLiteral("C:\\Program Files\\Lumaport\\lumaport-heifhost.exe");
        const QString line = windowsCommandLine(program, {argument, QStringLiteral("last")});
        const QStringList expected{program, argument, QStringLiteral("last")};
        QCOMPARE(splitWindowsCommandLine(line), expected);
        if (!written.isEmpty())
            QCOMPARE(line.section(u' ', 2, -2), written);
    }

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
        const Described local = describe(path);
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost")));
        const Described remote = describe(path);
        QCOMPARE(remote.error, local.error);
        QCOMPARE(remote.mime, local.mime);
        QCOMPARE(remote.size, local.size);
        QCOMPARE(remote.images.size(), local.images.size());
        for (qsizetype i = 0; i < local.images.size(); ++i) {
            QCOMPARE(remote.images[i].width, local.images[i].width);
            QCOMPARE(remote.images[i].height, local.images[i].height);
            QCOMPARE(remote.images[i].hasAlpha, local.images[i].hasAlpha);
            QCOMPARE(remote.images[i].lumaBits, local.images[i].lumaBits);
            QCOMPARE(remote.images[i].colorProfile, local.images[i].colorProfile);
        }
    }

    void helpersAreReused() {
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost")));
        for (int i = 0; i < 20; ++i)
            QVERIFY(describe(fixturePath(QStringLiteral("one.heic"))).error.isEmpty());
        QCOMPARE(heifHelpersStarted(), 1);
    }

    // Helpers started ahead serve the first requests: no request waits for one to start.
    void prestartedHelpersServeTheFirstFiles() {
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost")));
        prestartHeifHelpers(2);
        QCOMPARE(heifHelpersStarted(), 2);
        prestartHeifHelpers(2); // already there
        QCOMPARE(heifHelpersStarted(), 2);
        HeifReadAhead ahead({fixturePath(QStringLiteral("one.heic")),
                             fixturePath(QStringLiteral("three.heic")),
                             fixturePath(QStringLiteral("alpha.heic"))});
        QCOMPARE(describe(fixturePath(QStringLiteral("three.heic"))).images.size(), 3);
        QCOMPARE(heifHelpersStarted(), 2);
    }

    void environmentEntriesReplaceTheirNames_data() {
        QTest::addColumn<QByteArrayList>("base");
        QTest::addColumn<QByteArrayList>("overrides");
        QTest::addColumn<QByteArrayList>("merged");
        QTest::newRow("added") << QByteArrayList{"PATH=/bin", "HOME=/root"}
                               << QByteArrayList{"GLIBC_TUNABLES=a=1"}
                               << QByteArrayList{"PATH=/bin", "HOME=/root", "GLIBC_TUNABLES=a=1"};
        QTest::newRow("replaced") << QByteArrayList{"GLIBC_TUNABLES=x=2", "PATH=/bin"}
                                  << QByteArrayList{"GLIBC_TUNABLES=x=2:a=1"}
                                  << QByteArrayList{"PATH=/bin", "GLIBC_TUNABLES=x=2:a=1"};
        QTest::newRow("prefix of another name kept")
            << QByteArrayList{"GLIBC_TUNABLES_OLD=1"} << QByteArrayList{"GLIBC_TUNABLES=a=1"}
            << QByteArrayList{"GLIBC_TUNABLES_OLD=1", "GLIBC_TUNABLES=a=1"};
        QTest::newRow("nothing to add")
            << QByteArrayList{"PATH=/bin"} << QByteArrayList{} << QByteArrayList{"PATH=/bin"};
    }
    void environmentEntriesReplaceTheirNames() {
        QFETCH(QByteArrayList, base);
        QFETCH(QByteArrayList, overrides);
        QFETCH(QByteArrayList, merged);
        QCOMPARE(mergedEnvironment(base, overrides), merged);
    }

    void readerCrashCostsOneFile() {
        QTemporaryDir dir;
        const QString bad = markedFixtureCopy(QStringLiteral("one.heic"), dir.path(),
                                              "LUMAPORT-TEST-ABORT", QStringLiteral("bad.heic"));
        QVERIFY(!bad.isEmpty());
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        ReaderRegistry manager;
        manager.registerReaders();
        QVERIFY(manager.createReader(fixturePath(QStringLiteral("one.heic"))));
        const Described d = describe(bad);
        QVERIFY2(d.error.startsWith(QStringLiteral("Could not read HEIF/AVIF file ")),
                 qPrintable(d.error));
        QVERIFY2(d.error.contains(QStringLiteral("stopped unexpectedly")), qPrintable(d.error));
        QVERIFY(!manager.createReader(bad));
        // The next file is read by a new helper.
        auto next = manager.createReader(fixturePath(QStringLiteral("three.heic")));
        QVERIFY(next);
        QCOMPARE(next->imageCount(), 3);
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
        const QString bad = markedFixtureCopy(QStringLiteral("one.heic"), dir.path(), marker,
                                              QStringLiteral("bad.heic"));
        QVERIFY(!bad.isEmpty());
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("bad.jpg")));
        QCOMPARE(
            convertimageIsolated(QFile::encodeName(bad).constData(), out.constData(), 90, 0, 0),
            int(HEIFCONVERT_HELPER_CRASHED));
        QVERIFY(!QFile::exists(QString::fromUtf8(out)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 1); // no temporary left

        const QByteArray good = QFile::encodeName(fixturePath(QStringLiteral("one.heic")));
        const QByteArray goodOut = QFile::encodeName(dir.filePath(QStringLiteral("good.jpg")));
        QCOMPARE(convertimageIsolated(good.constData(), goodOut.constData(), 90, 0, 0),
                 int(HEIFCONVERT_OK));
        QVERIFY(QFileInfo(QString::fromUtf8(goodOut)).size() > 0);
    }

    // A file that kills its helper while being read is passed over by a folder scan without a
    // word, and the properties window has nothing to show for it.
    void scanAndPropertiesPassOverAFatalFile() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("one.heic")), dir.filePath("a.heic")));
        QVERIFY(!markedFixtureCopy(QStringLiteral("one.heic"), dir.path(), "LUMAPORT-TEST-ABORT",
                                   QStringLiteral("b.heic"))
                     .isEmpty());
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("three.heic")), dir.filePath("c.heic")));
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        ReaderRegistry readers;
        readers.registerReaders();
        std::atomic<bool> stop{false};
        QList<FileEntry> found;
        FolderScanner scanner(readers, stop, found);
        int errors = 0;
        scanner.setFileErrorHandler([&errors](const QString&) { ++errors; });
        scanner.scanFolder(dir.path(), true);
        QCOMPARE(errors, 0);
        QStringList names;
        for (const FileEntry& item : found)
            names << QFileInfo(item.fullpath).fileName();
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a.heic"), QStringLiteral("c.heic")}));
        QVERIFY(propertyGroups(readers, dir.filePath(QStringLiteral("b.heic"))).isEmpty());
        QVERIFY(!propertyGroups(readers, dir.filePath(QStringLiteral("c.heic"))).isEmpty());
    }

    // Reading a group ahead on several helpers gives each file the answer it gets alone, in
    // the right place, and a file that kills its helper costs that file only.
    void readAheadAnswersAsOneByOne() {
        QTemporaryDir dir;
        const QStringList kinds{QStringLiteral("one.heic"), QStringLiteral("three.heic"),
                                QStringLiteral("alpha.heic"), QStringLiteral("not_heif.heic"),
                                QStringLiteral("one.avif")};
        QStringList files;
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("f%1.heic").arg(i, 2, 10, QLatin1Char('0'));
            if (i == 9)
                files << markedFixtureCopy(QStringLiteral("one.heic"), dir.path(),
                                           "LUMAPORT-TEST-ABORT", name);
            else if (QFile::copy(fixturePath(kinds[i % kinds.size()]), dir.filePath(name)))
                files << dir.filePath(name);
        }
        QCOMPARE(files.size(), 20);
        QVERIFY(!files[9].isEmpty());

        QList<Described> alone;
        for (const QString& f : files)
            alone << describe(f); // in the program, before isolation is on
        enableHeifIsolation(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        QList<Described> ahead;
        {
            HeifReadAhead readAhead(files);
            const int started = heifHelpersStarted();
            QVERIFY2(started >= 1 && started <= QThread::idealThreadCount() + 1,
                     qPrintable(QString::number(started)));
            for (const QString& f : files)
                ahead << describe(f);
            QCOMPARE(heifHelpersStarted(), started); // every answer came from the read-ahead
        }
        for (int i = 0; i < files.size(); ++i) {
            if (i == 9) {
                QVERIFY2(ahead[i].error.contains(QStringLiteral("stopped unexpectedly")),
                         qPrintable(ahead[i].error));
                continue;
            }
            QCOMPARE(ahead[i].error, alone[i].error);
            QCOMPARE(ahead[i].images.size(), alone[i].images.size());
            for (qsizetype k = 0; k < alone[i].images.size(); ++k)
                QCOMPARE(ahead[i].images[k].width, alone[i].images[k].width);
        }
        // Once the read-ahead is gone, a file is read again, fresh.
        QVERIFY(describe(files[1]).error.isEmpty());
    }

    void missingHelperFailsClearly() {
        enableHeifIsolation(QStringLiteral("/nonexistent/lumaport-heifhost"));
        const Described d = describe(fixturePath(QStringLiteral("one.heic")));
        QVERIFY2(d.error.contains(QStringLiteral("could not start")), qPrintable(d.error));
    }
};

QTEST_GUILESS_MAIN(TestHeifIsolation)
#include "tst_heif_helpers.moc"
