// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and converting in helper processes: the answers equal the in-process ones, helpers
// are reused, and a file that kills its helper costs that file only.
#include "core/list/folder_scanner.h"
#include "core/readers/heif_helper_protocol.h"
#include "core/readers/heif_read_ahead.h"
#include "core/readers/helper_heif_service.h"
#include "core/readers/image_properties.h"
#include "core/readers/in_process_heif_service.h"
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

// What one read of a file gave, as plain values, so that a read in this process, one in a helper
// and one through a read-ahead can be compared field by field. The tests take an empty error as
// success.
struct Described {
    QString mime;
    qint64 size = 0;
    QList<ImageInfo> images;
    QString error;
};

// Reads the file through the given service and turns a ReaderError into text; another kind of
// exception would pass through and fail the test. The results are copied out because the reader is
// gone when the try block ends. A null ahead means that the file is asked for on its own.
Described describe(const HeifService& heif, const QString& path, HeifReadAhead* ahead = nullptr) {
    Described d;
    try {
        LibheifReader reader(path, heif, ahead);
        d.mime = reader.mimeType;
        d.size = reader.fileSize();
        d.images = reader.images();
    } catch (const ReaderError& e) {
        // Fields assigned before the throw keep their values, so a reader that fails while being
        // constructed leaves the type, size and images at their defaults.
        d.error = e.message();
    }
    return d;
}

} // namespace

namespace {

// Builds the expected bytes by hand, field by field. The stream keeps Qt's default version and
// big-endian order, so qint32(90) comes out as 00 00 00 5A.
template <class Write> QByteArray streamed(Write write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

// A request decoded after its kind and encoded again.
template <class Request> QByteArray requestRoundTrip(const QByteArray& bytes) {
    // The kind has to be taken off the stream first, since decode starts at the field after it.
    // Its value can be dropped: the template argument already names the request, and encode writes
    // the kind again.
    QDataStream in(bytes);
    readHeifHelperKind(in);
    return Request::decode(in).encode();
}

// Answers start without a kind, so the whole array goes to decode. A refused answer becomes an
// empty array, which equals none of the expected encodings and so fails the row.
template <class Answer> QByteArray answerRoundTrip(const QByteArray& bytes) {
    const std::optional<Answer> answer = Answer::decode(bytes);
    return answer ? answer->encode() : QByteArray();
}

} // namespace

namespace {

// The C runtime's rules for splitting a Windows command line (as CommandLineToArgvW does):
// 2n backslashes and a quote give n backslashes and open or close a quoted part; 2n+1 give n
// and a literal quote; other backslashes are literal; blanks outside quotes separate.
QStringList splitWindowsCommandLine(const QString& line) {
    QStringList parts;
    QString current;
    // started tells an empty argument from no argument: a pair of quotes sets it while current
    // stays empty, so an empty string is added, whereas a second blank in a row adds nothing.
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\') {
            qsizetype n = 0;
            // Counts the whole run before deciding, because its meaning depends on whether a quote
            // follows. Afterwards i stands on the first character behind the run, or at the end of
            // the line.
            while (i < line.size() && line[i] == u'\\')
                ++n, ++i;
            if (i < line.size() && line[i] == u'"') {
                // Five backslashes and a quote give 5 / 2 = 2 backslashes and, 5 being odd, a
                // literal quote; four would give two and toggle the quoting. The quote is used up
                // here: i still points at it and the loop steps past it.
                current += QString(n / 2, u'\\');
                if (n % 2)
                    current += u'"';
                else
                    inQuotes = !inQuotes;
            } else {
                current += QString(n, u'\\');
                // Without this step back the loop's own increment would skip the character after
                // the run: in a\b the b would be lost.
                --i;
            }
            started = true;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            started = true;
        } else if ((c == u' ' || c == u'\t') && !inQuotes) {
            // Adds an argument only if one has begun, so leading and repeated blanks make no empty
            // entries.
            if (started)
                parts << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    // The last argument has no blank behind it to close it.
    if (started)
        parts << current;
    return parts;
}

} // namespace

// The tests that need a helper to die run lumaport-heifhost-crashtest on a copy of a fixture that
// carries a marker. Each test makes its own service, so the counts of started helpers do not
// depend on the order of the tests.
class TestHeifIsolation : public QObject {
    Q_OBJECT
private slots:
    // The helper's arguments reach it on Windows exactly as given, whatever they hold.
    void windowsCommandLineKeepsEachArgument_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written"); // empty: only the round trip is checked
        QTest::newRow("plain") << "--serve"
                               << "--serve";
        // Without the quotes an empty argument would vanish from the line, and the ones after it
        // would move up by one.
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("blank") << "a b"
                               << "\"a b\"";
        QTest::newRow("quote") << "a\"b"
                               << "\"a\\\"b\"";
        QTest::newRow("backslash alone") << "a\\b"
                                         << "a\\b";
        // The two backslashes stand before a quote, so they are doubled to four, and a fifth
        // escapes the quote itself.
        QTest::newRow("backslashes before a quote") << "a\\\\\"b"
                                                    << "\"a\\\\\\\\\\\"b\"";
        // The last backslash would stand right before the closing quote and turn it into a literal
        // one, so it is doubled. The same backslash in the row without blanks needs nothing.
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
        // The blank in the path makes the program itself need quotes. The argument "last" shows
        // that the one before it ended where it should and swallowed nothing.
        const QString program =
            QStringLiteral("C:\\Program Files\\Lumaport\\lumaport-heifhost.exe");
        const QString line = windowsCommandLine(program, {argument, QStringLiteral("last")});
        const QStringList expected{program, argument, QStringLiteral("last")};
        QCOMPARE(splitWindowsCommandLine(line), expected);
        // Cut at blanks, the quoted program fills fields 0 and 1 because of its one blank, and
        // "last" is the final field. Fields 2 to -2 are therefore the tested argument as written,
        // including its own blanks: "a b" spans fields 2 and 3 and is joined again. Another number
        // of blanks in the program path would need another start.
        if (!written.isEmpty())
            QCOMPARE(line.section(u' ', 2, -2), written);
    }

    // Files that cannot be read belong in the list too: their error text has to be the same on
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
        // Both services are temporaries that live until the end of their statement, which is
        // enough because describe returns copies and no open reader.
        const Described local = describe(InProcessHeifService(), path);
        const Described remote =
            describe(HelperHeifService(binPath(QStringLiteral("lumaport-heifhost"))), path);
        QCOMPARE(remote.error, local.error);
        QCOMPARE(remote.mime, local.mime);
        QCOMPARE(remote.size, local.size);
        // Has to come before the loop, which indexes the remote list by the local count; a failed
        // QCOMPARE leaves the function.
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
        HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost")));
        for (int i = 0; i < 20; ++i)
            QVERIFY(describe(helpers, fixturePath(QStringLiteral("one.heic"))).error.isEmpty());
        // Twenty reads one after the other need one helper; a second start would mean that the
        // first was not taken up again.
        QCOMPARE(helpers.helpersStarted(), 1);
    }

    // Helpers started ahead serve the first requests: no request waits for one to start.
    void prestartedHelpersServeTheFirstFiles() {
        HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost")));
        // The number is a target and not an addition: the second call with 2 finds two helpers and
        // starts none.
        helpers.prestart(2);
        QCOMPARE(helpers.helpersStarted(), 2);
        helpers.prestart(2); // already there
        QCOMPARE(helpers.helpersStarted(), 2);
        // Three files for two helpers, so at least one helper has to take a second file instead of
        // a third being started.
        const std::unique_ptr<HeifReadAhead> ahead = helpers.readAhead(
            {fixturePath(QStringLiteral("one.heic")), fixturePath(QStringLiteral("three.heic")),
             fixturePath(QStringLiteral("alpha.heic"))});
        // Asks for the second file of the list, so the answer has to be found by its path and not
        // by the order of asking. three.heic is the one expected to hold three images.
        QCOMPARE(
            describe(helpers, fixturePath(QStringLiteral("three.heic")), ahead.get()).images.size(),
            3);
        QCOMPARE(helpers.helpersStarted(), 2);
    }

    void environmentEntriesReplaceTheirNames_data() {
        QTest::addColumn<QByteArrayList>("base");
        QTest::addColumn<QByteArrayList>("overrides");
        QTest::addColumn<QByteArrayList>("merged");
        QTest::newRow("added") << QByteArrayList{"PATH=/bin", "HOME=/root"}
                               << QByteArrayList{"GLIBC_TUNABLES=a=1"}
                               << QByteArrayList{"PATH=/bin", "HOME=/root", "GLIBC_TUNABLES=a=1"};
        // The old entry is removed and the new one goes to the end, so PATH moves to the front.
        // The override is taken whole: the x=2 in the result comes from the override and is not
        // joined on from the base.
        QTest::newRow("replaced") << QByteArrayList{"GLIBC_TUNABLES=x=2", "PATH=/bin"}
                                  << QByteArrayList{"GLIBC_TUNABLES=x=2:a=1"}
                                  << QByteArrayList{"PATH=/bin", "GLIBC_TUNABLES=x=2:a=1"};
        // The names have to match up to the equals sign; comparing only the beginning would drop
        // GLIBC_TUNABLES_OLD as well.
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
        // The order counts in this comparison: first the base entries that stay, in their order,
        // then the overrides.
        QCOMPARE(mergedEnvironment(base, overrides), merged);
    }

    void readerCrashCostsOneFile() {
        QTemporaryDir dir;
        const QString bad = markedFixtureCopy(QStringLiteral("one.heic"), dir.path(),
                                              "LUMAPORT-TEST-ABORT", QStringLiteral("bad.heic"));
        // With an empty path the read would fail for another reason than a killed helper, so the
        // test stops here.
        QVERIFY(!bad.isEmpty());
        HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        ReaderRegistry manager(helpers);
        manager.registerReaders();
        // A good file first, so that a helper is already running when the bad one arrives.
        QVERIFY(manager.createReader(fixturePath(QStringLiteral("one.heic"))));
        // Reads past the registry, because createReader gives only a null reader for such a file
        // and the message would be lost.
        const Described d = describe(helpers, bad);
        QVERIFY2(d.error.startsWith(QStringLiteral("Could not read HEIF/AVIF file ")),
                 qPrintable(d.error));
        QVERIFY2(d.error.contains(QStringLiteral("stopped unexpectedly")), qPrintable(d.error));
        QVERIFY(!manager.createReader(bad));
        // The next file is read by a new helper.
        auto next = manager.createReader(fixturePath(QStringLiteral("three.heic")));
        QVERIFY(next);
        QCOMPARE(next->imageCount(), 3);
        // The first helper reads one.heic and dies on bad.heic in describe, the second dies on it
        // in createReader, and the third reads three.heic. The registry and describe share this
        // service, so one count covers them all.
        QCOMPARE(helpers.helpersStarted(), 3);
    }

    // The two markers stop the helper at different stages, before and during decoding; the caller
    // must see the same result code for both.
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
        HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("bad.jpg")));
        QCOMPARE(helpers.convert({QFile::encodeName(bad), out}).code,
                 int(HEIFCONVERT_HELPER_CRASHED));
        QVERIFY(!QFile::exists(QString::fromUtf8(out)));
        // The one file left is bad.heic itself. QDir::Hidden makes a leftover whose name starts
        // with a dot count as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 1); // no temporary left

        // The same service goes on after losing its helper: this conversion has to run in a new
        // one.
        const QByteArray good = QFile::encodeName(fixturePath(QStringLiteral("one.heic")));
        const QByteArray goodOut = QFile::encodeName(dir.filePath(QStringLiteral("good.jpg")));
        QCOMPARE(helpers.convert({good, goodOut}).code, int(HEIFCONVERT_OK));
        QVERIFY(QFileInfo(QString::fromUtf8(goodOut)).size() > 0);
    }

    // A conversion that fails in a helper comes back with the library's own explanation, as it
    // does in this process.
    void conversionFailureKeepsItsReason() {
        QTemporaryDir dir;
        const QByteArray in = QFile::encodeName(fixturePath(QStringLiteral("truncated.heic")));
        const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("out.jpg")));
        // Both conversions aim at the same output path, so the check at the end of the test covers
        // what either of them might leave behind.
        const ConvertOutcome local = InProcessHeifService().convert({in, out});
        const ConvertOutcome remote =
            HelperHeifService(binPath(QStringLiteral("lumaport-heifhost"))).convert({in, out});
        // These two checks give the comparison its worth: without them two successes, or two
        // failures without an explanation, would also count as equal.
        QVERIFY(local.code != HEIFCONVERT_OK);
        QVERIFY(!local.detail.isEmpty());
        QCOMPARE(remote.code, local.code);
        QCOMPARE(remote.detail, local.detail);
        QVERIFY(!QFile::exists(QString::fromUtf8(out)));
    }

    // A file that kills its helper while being read is passed over by a folder scan without a
    // word, and the properties window has nothing to show for it.
    void scanAndPropertiesPassOverAFatalFile() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("one.heic")), dir.filePath("a.heic")));
        QVERIFY(!markedFixtureCopy(QStringLiteral("one.heic"), dir.path(), "LUMAPORT-TEST-ABORT",
                                   QStringLiteral("b.heic"))
                     .isEmpty());
        // Sorted by name this file comes after the fatal one, so a scan in that order that gave up
        // at b.heic would miss it.
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("three.heic")), dir.filePath("c.heic")));
        HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        ReaderRegistry readers(helpers);
        readers.registerReaders();
        // Stays false throughout, so the scan is not cut short. The flag and the list are declared
        // before the scanner and outlive it.
        std::atomic<bool> stop{false};
        QList<FileEntry> found;
        FolderScanner scanner(readers, stop, found);
        // Counts calls of the error handler; zero is what makes the passing over silent.
        int errors = 0;
        scanner.setFileErrorHandler([&errors](const QString&) { ++errors; });
        scanner.scanFolder(dir.path(), true);
        QCOMPARE(errors, 0);
        QStringList names;
        for (const FileEntry& item : found)
            names << QFileInfo(item.fullpath).fileName();
        // The order in which the scan finds files is not part of the test.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a.heic"), QStringLiteral("c.heic")}));
        QVERIFY(propertyGroups(readers, dir.filePath(QStringLiteral("b.heic"))).isEmpty());
        // The control for the line above: a readable file in the same folder does have properties,
        // so an empty result belongs to the fatal file and not to the setup.
        QVERIFY(!propertyGroups(readers, dir.filePath(QStringLiteral("c.heic"))).isEmpty());
    }

    // Reading a group ahead on several helpers gives each file the answer it gets alone, in
    // the right place, and a file that kills its helper costs that file only.
    void readAheadAnswersAsOneByOne() {
        QTemporaryDir dir;
        // The kinds repeat every five files, so good and unreadable ones alternate, and an answer
        // put in the wrong place shows as a wrong error, image count or width.
        const QStringList kinds{QStringLiteral("one.heic"), QStringLiteral("three.heic"),
                                QStringLiteral("alpha.heic"), QStringLiteral("not_heif.heic"),
                                QStringLiteral("one.avif")};
        QStringList files;
        for (int i = 0; i < 20; ++i) {
            // Two digits with a leading zero: f00.heic to f19.heic. The copies of one.avif get the
            // .heic ending too.
            const QString name = QStringLiteral("f%1.heic").arg(i, 2, 10, QLatin1Char('0'));
            if (i == 9)
                files << markedFixtureCopy(QStringLiteral("one.heic"), dir.path(),
                                           "LUMAPORT-TEST-ABORT", name);
            else if (QFile::copy(fixturePath(kinds[i % kinds.size()]), dir.filePath(name)))
                files << dir.filePath(name);
        }
        // A failed copy adds nothing to the list and would shift the files behind it, so that
        // index 9 would no longer be the marked one. A marked copy that failed would still add an
        // empty path, hence the second check.
        QCOMPARE(files.size(), 20);
        QVERIFY(!files[9].isEmpty());

        QList<Described> alone;
        // The marked file is read here as well; its answer is not used, as the loop below skips
        // index 9.
        const InProcessHeifService inProcess;
        for (const QString& f : files)
            alone << describe(inProcess, f); // in the program
        HelperHeifService helpers(binPath(QStringLiteral("lumaport-heifhost-crashtest")));
        QList<Described> ahead;
        {
            const std::unique_ptr<HeifReadAhead> readAhead = helpers.readAhead(files);
            const int started = helpers.helpersStarted();
            // The limit depends on the machine: with four threads up to five helpers may be
            // started for the twenty files.
            QVERIFY2(started >= 1 && started <= QThread::idealThreadCount() + 1,
                     qPrintable(QString::number(started)));
            for (const QString& f : files)
                ahead << describe(helpers, f, readAhead.get());
            QCOMPARE(helpers.helpersStarted(), started); // every answer came from the read-ahead
        }
        for (int i = 0; i < files.size(); ++i) {
            // The one file whose two answers must differ: only the read in a helper ends with the
            // helper's death.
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
        QVERIFY(describe(helpers, files[1]).error.isEmpty());
    }

    // Every request and answer keeps the bytes that the helpers have always read and written:
    // the kind's number, then each field in its order, in QDataStream's encoding; and what is
    // decoded encodes to the same bytes again.
    void messagesKeepTheirBytes_data() {
        // Three byte strings per row: what the message class writes, the same message written by
        // hand, and the hand-written bytes decoded and encoded again.
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("roundTrip");
        const QString file = QStringLiteral("/photos/IMG_0042.HEIC");
        // The leading number is the kind. A QString follows as a four-byte length and two bytes
        // per character, so the 21 characters of this path make 1 + 4 + 42 = 47 bytes. The
        // variable is reused below, which is fine because each row stores its own copy.
        QByteArray bytes = streamed([&](QDataStream& out) { out << quint8(1) << file; });
        QTest::newRow("read request")
            << HeifReadRequest{file}.encode() << bytes << requestRoundTrip<HeifReadRequest>(bytes);
        // One byte for the kind, 4 + 7 bytes for each of the two paths and eleven numbers of four
        // bytes: 1 + 22 + 44 = 67 bytes. The paths are byte arrays and not QStrings, so they take
        // one byte per character.
        bytes = streamed([](QDataStream& out) {
            out << quint8(2) << QByteArray("in.heic") << QByteArray("out.jpg") << qint32(90)
                << qint32(4) << qint32(8) << qint32(HEIFCONVERT_RESIZE_LONGEST_SIDE) << qint32(2048)
                << qint32(HEIFCONVERT_METADATA_NO_LOCATION) << qint32(HEIFCONVERT_COLOUR_SRGB)
                << qint32(1) << qint32(1) << qint32(6) << qint32(HEIFCONVERT_PNG_SMALLER);
        });
        // Nine of the eleven numbers are set below. The 90 and the 8 in the expected bytes come
        // from these defaults, so changing either default breaks this row although the format is
        // the same.
        heifconvert_options options = heifconvert::defaultOptions();
        options.flags = 4;
        options.resize = HEIFCONVERT_RESIZE_LONGEST_SIDE;
        options.resize_value = 2048;
        options.metadata = HEIFCONVERT_METADATA_NO_LOCATION;
        options.colour = HEIFCONVERT_COLOUR_SRGB;
        options.jpeg_progressive = 1;
        options.webp_lossless = 1;
        options.avif_speed = 6;
        options.png_compression = HEIFCONVERT_PNG_SMALLER;
        QTest::newRow("convert request")
            << HeifConvertRequest{{"in.heic", "out.jpg", options}}.encode() << bytes
            << requestRoundTrip<HeifConvertRequest>(bytes);
        bytes = streamed([&](QDataStream& out) { out << quint8(3) << file << qint32(256); });
        QTest::newRow("thumbnail request") << HeifThumbnailRequest{file, 256}.encode() << bytes
                                           << requestRoundTrip<HeifThumbnailRequest>(bytes);
        bytes = streamed([&](QDataStream& out) { out << quint8(4) << file; });
        QTest::newRow("photo facts request") << HeifPhotoFactsRequest{file}.encode() << bytes
                                             << requestRoundTrip<HeifPhotoFactsRequest>(bytes);

        HeifReadAnswer read;
        read.ok = true;
        // The values are given by position, so reordering the members of these structs changes
        // what is encoded here.
        read.info = {QStringLiteral("image/heic"),
                     1234,
                     {{3024, 4032, true, false, 10, QStringLiteral("nclx"), "PQ"}}};
        // The message of a successful read is a null QString, which QDataStream writes as the
        // length FFFFFFFF; an empty but non-null string would be written as 0 and differ. The
        // quint32(1) is the number of images, and the fields of that one image follow it.
        bytes = streamed([](QDataStream& out) {
            out << true << QString() << QStringLiteral("image/heic") << qint64(1234) << quint32(1)
                << qint32(3024) << qint32(4032) << true << false << qint32(10)
                << QStringLiteral("nclx") << QStringLiteral("PQ");
        });
        QTest::newRow("read answer")
            << read.encode() << bytes << answerRoundTrip<HeifReadAnswer>(bytes);
        const QString message = QStringLiteral("Could not read HEIF/AVIF file Bad box");
        // After a false flag only the message follows; type, size and images are left out.
        bytes = streamed([&](QDataStream& out) { out << false << message; });
        QTest::newRow("read failure") << HeifReadAnswer{false, message, {}}.encode() << bytes
                                      << answerRoundTrip<HeifReadAnswer>(bytes);
        const QString why = QStringLiteral("No space left on device");
        bytes = streamed(
            [&](QDataStream& out) { out << qint32(HEIFCONVERT_OUTPUT_NOT_WRITABLE) << why; });
        QTest::newRow("convert answer")
            << HeifConvertAnswer{{HEIFCONVERT_OUTPUT_NOT_WRITABLE, why}}.encode() << bytes
            << answerRoundTrip<HeifConvertAnswer>(bytes);
        // Two pixels in one row at four bytes each make the eight bytes.
        const QByteArray rgba("\x01\x02\x03\xff\x04\x05\x06\xff", 8);
        bytes = streamed(
            [&](QDataStream& out) { out << true << qint32(2) << qint32(1) << rgba << true; });
        QTest::newRow("thumbnail answer")
            << HeifThumbnailAnswer{Thumbnail{2, 1, rgba, true}}.encode() << bytes
            << answerRoundTrip<HeifThumbnailAnswer>(bytes);
        // No thumbnail is a single false byte, with no sizes or pixels behind it.
        bytes = streamed([](QDataStream& out) { out << false; });
        QTest::newRow("no thumbnail") << HeifThumbnailAnswer{}.encode() << bytes
                                      << answerRoundTrip<HeifThumbnailAnswer>(bytes);
        // The lens and the second colour space are null strings on purpose: a missing value has to
        // keep its place in the message, or the fields after it would be read from the wrong
        // bytes.
        const PhotoFacts facts{QStringLiteral("2018-07-27 14:10:06"),
                               QStringLiteral("Apple iPhone 8 Plus"),
                               QString(),
                               QStringLiteral("1/120 s, f/1.8"),
                               {QStringLiteral("Display P3"), QString()},
                               true,
                               true};
        bytes = streamed([&](QDataStream& out) {
            out << facts.dateTaken << facts.camera << facts.lens << facts.exposure
                << facts.colourSpaces << true << true;
        });
        QTest::newRow("photo facts answer") << HeifPhotoFactsAnswer{facts}.encode() << bytes
                                            << answerRoundTrip<HeifPhotoFactsAnswer>(bytes);
    }
    void messagesKeepTheirBytes() {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, roundTrip);
        // The comparison with fixed bytes is the one that guards the format: if encode and decode
        // both swapped two fields, the round trip alone would still agree.
        QCOMPARE(encoded, expected);
        QCOMPARE(roundTrip, expected);
    }

    void missingHelperFailsClearly() {
        // Making the service with a path that does not exist is not yet an error; the failure
        // shows at the first read, as a ReaderError that describe can catch.
        const HelperHeifService helpers(QStringLiteral("/nonexistent/lumaport-heifhost"));
        const Described d = describe(helpers, fixturePath(QStringLiteral("one.heic")));
        QVERIFY2(d.error.contains(QStringLiteral("could not start")), qPrintable(d.error));
    }
};

// Runs the tests with a QCoreApplication, so they need no display. The moc file has to be included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHeifIsolation)
#include "tst_heif_helpers.moc"
