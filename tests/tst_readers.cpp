// SPDX-License-Identifier: GPL-3.0-or-later
// The reader framework, the reader registry and the HEIF/AVIF reader.
#include "core/readers/avif_reader.h"
#include "core/readers/heif_library.h"
#include "core/readers/heif_reader.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/reader_registry.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// A reader class with one table and no way to open anything: for the filter rules.
class TXYReader : public ImageReader {
public:
    TXYReader(const QString& fileName, const HeifService&, HeifReadAhead*) : ImageReader(fileName) {
        throw ReaderError(QStringLiteral("never opens"));
    }
    static bool getFormats(FormatList& formats) {
        formats = {{QStringLiteral("X Files"), QStringLiteral(".x")},
                   {QStringLiteral("Y Files"), QStringLiteral(".y")},
                   {QStringLiteral("X Files"), QStringLiteral(".z")}};
        return true;
    }
    qint32 imageCount() const override { return 0; }
    qint64 fileSize() const override { return 0; }
    bool isValid() const override { return false; }
};

// A reader that opens anything whose name it takes, to reach the base class answers.
class TPlainReader : public ImageReader {
public:
    TPlainReader(const QString& fileName, const HeifService&, HeifReadAhead*)
        : ImageReader(fileName) {}
    static bool getFormats(FormatList& formats) {
        formats = {{QStringLiteral("Plain"), QStringLiteral(".heic")}};
        return true;
    }
    qint32 imageCount() const override { return 0; }
    qint64 fileSize() const override { return 0; }
    bool isValid() const override { return true; }
};

// Installs library stand-ins for one test and removes them on every way out.
struct HookScope {
    explicit HookScope(const HeifFaultHooks& hooks) { heifFaultHooks() = hooks; }
    ~HookScope() { heifFaultHooks() = HeifFaultHooks{}; }
};

heif_context* noContext() {
    return nullptr;
}
int undefinedBitDepth(const heif_image_handle*) {
    return -1;
}
int noTopLevelImages(heif_context*) {
    return 0;
}
// The second image of a file has no handle; the others are the library's.
int handleCalls = 0;
heif_error secondHandleMissing(heif_context* context, heif_item_id id, heif_image_handle** out) {
    if (handleCalls++ == 1)
        return {heif_error_Usage_error, heif_suberror_Nonexisting_item_referenced,
                "Nonexisting image"};
    return heif_context_get_image_handle(context, id, out);
}
// No image of a file has a handle.
heif_error everyHandleMissing(heif_context*, heif_item_id, heif_image_handle**) {
    ++handleCalls;
    return {heif_error_Usage_error, heif_suberror_Nonexisting_item_referenced, "Nonexisting image"};
}

// Writes bytes to a file in dir and returns its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return path;
}

QByteArray fixtureBytes(const QString& name) {
    QFile file(fixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What libheif itself says when it reads the file (empty when it reads it).
QString libheifReadMessage(const QString& path) {
    HeifLibrary library;
    HeifContextPtr context(heif_context_alloc());
    const heif_error error =
        heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    return error.code == heif_error_Ok ? QString() : QString::fromUtf8(error.message);
}

QString constructionMessage(const QString& path) {
    try {
        HeifReader reader(path, InProcessHeifService());
    } catch (const ReaderError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestReaders : public QObject {
    Q_OBJECT

private slots:
    // libheif stays initialised for the whole suite, so that its codec plugins are loaded once
    // rather than for every registry a test makes; counts are taken relative to that.
    void initTestCase() {
        QCOMPARE(HeifLibrary::initCount(), 0);
        held_ = std::make_unique<HeifLibrary>();
        idle_ = HeifLibrary::initCount();
    }
    void cleanupTestCase() {
        held_.reset();
        QCOMPARE(HeifLibrary::initCount(), 0);
    }
    void init() { QCOMPARE(HeifLibrary::initCount(), idle_); }

    void testIsSupported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::newRow("upper HEIC") << "/a/b/photo.HEIC" << true;
        QTest::newRow("mixed Heif") << "/a/photo.Heif" << true;
        QTest::newRow("avif") << "photo.avif" << true;
        QTest::newRow("hidden file") << "/a/.heic" << true;
        QTest::newRow("heics") << "/a/photo.heics" << false;
        QTest::newRow("jpg") << "/a/photo.jpg" << false;
        QTest::newRow("no dot") << "/a/photo" << false;
        QTest::newRow("trailing dot") << "/a/photo." << false;
        QTest::newRow("dot in folder only") << "/photos.heic/img" << false;
        QTest::newRow("dot in folder, own extension") << "/photos.2023/img.avif" << true;
        QTest::newRow("empty") << "" << false;
    }
    void testIsSupported() {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QCOMPARE(manager.isSupported(name), supported);
    }

    void testRegistrationOrderAndTables() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        QVERIFY(!manager.isSupported(QStringLiteral("a.heic")));
        manager.registerReaders();
        QCOMPARE(manager.count(), 2);
        FormatList formats;
        QVERIFY(decoderClass<HeifReader>().getFormats(formats));
        QCOMPARE(formats.size(), 3);
        QCOMPARE(formats[1].extension, QStringLiteral(".heic"));
        QCOMPARE(formats[2].extension, QStringLiteral(".hif"));
        QVERIFY(!decoderClass<LibheifReader>().getFormats(formats));
        QVERIFY(formats.isEmpty());
        QVERIFY(!decoderClass<LibheifReader>().supportsExtension(QStringLiteral(".heic")));
        QCOMPARE(decoderClass<LibheifReader>().maskList(), QString());
        QCOMPARE(decoderClass<LibheifReader>().filterEntries(), QString());
        // The registry lower-cases the key; the class compares it as given.
        QVERIFY(!decoderClass<HeifReader>().supportsExtension(QStringLiteral(".HEIC")));
    }

    void testFilterOfOurReaders() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QCOMPARE(manager.filter(),
                 QStringLiteral("All Supported Formats|*.heif;*.heic;*.hif;*.avif;|HEIF Files "
                                "(*.heif;*.heic;*.hif)|*.heif;*.heic;*.hif|AVIF Files "
                                "(*.avif)|*.avif|"));
    }

    void testFilterGroupsRowsOfOneDescription() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerClass(decoderClass<TXYReader>());
        QCOMPARE(manager.filter(),
                 QStringLiteral("All Supported Formats|*.x;*.y;*.z;|X Files (*.x;*.z)|*.x;*.z|Y "
                                "Files (*.y)|*.y|"));
    }

    void testCreateReaderTriesTheNextClass() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerClass(decoderClass<TXYReader>());
        QVERIFY(!manager.createReader(QStringLiteral("/nowhere/a.x")));
        manager.registerClass(decoderClass<TPlainReader>());
        QVERIFY(!manager.createReader(QStringLiteral("/nowhere/a.jpg")));
        auto reader = manager.createReader(QStringLiteral("/nowhere/photo.HEIC"));
        QVERIFY(reader);
        // The base answer: the extension without its dot, upper-cased.
        QCOMPARE(reader->formatName(), QStringLiteral("HEIC"));
    }

    void testReadsOneImage() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        const QString path = fixturePath(QStringLiteral("one.heic"));
        auto reader = manager.createReader(path);
        QVERIFY(reader);
        QVERIFY(reader->isValid());
        QCOMPARE(reader->formatName(), QStringLiteral("image/heic"));
        QCOMPARE(reader->imageCount(), 1);
        QCOMPARE(reader->fileSize(), QFileInfo(path).size());
        ImageInfo first = reader->singleImage(0);
        QCOMPARE(first.width, 64);
        QCOMPARE(first.height, 48);
        QCOMPARE(first.lumaBits, 8);
        QVERIFY(!first.hasAlpha);
        QVERIFY(!first.hasDepth);
        // A copy: changing it leaves the reader as it was.
        first.width = 1;
        QCOMPARE(reader->singleImage(0).width, 64);
    }

    void testThreeImagesInFileOrder() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        auto reader = manager.createReader(fixturePath(QStringLiteral("three.heic")));
        QVERIFY(reader);
        QCOMPARE(reader->imageCount(), 3);
        QCOMPARE(reader->images().size(), 3);
        const QList<QPair<int, int>> sizes = {{64, 48}, {32, 32}, {48, 64}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(reader->singleImage(i).width, sizes[i].first);
            QCOMPARE(reader->singleImage(i).height, sizes[i].second);
        }
    }

    void testImageProperties_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("lumaBits");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("nclx") << "one.heic"
                              << "nclx" << 8 << false;
        QTest::newRow("icc") << "icc.heic"
                             << "prof" << 8 << false;
        QTest::newRow("no profile") << "noprofile.heic"
                                    << "none" << 8 << false;
        QTest::newRow("10 bit") << "ten_bit.heic"
                                << "nclx" << 10 << false;
        QTest::newRow("alpha") << "alpha.heic"
                               << "nclx" << 8 << true;
        QTest::newRow("avif") << "one.avif"
                              << "nclx" << 8 << false;
        QTest::newRow("mono") << "mono.heic"
                              << "nclx" << 8 << false;
        // Cut in its image data: the description is whole, so the file is listed.
        QTest::newRow("truncated data") << "truncated.heic"
                                        << "nclx" << 8 << false;
    }
    void testImageProperties() {
        QFETCH(QString, file);
        QFETCH(QString, profile);
        QFETCH(int, lumaBits);
        QFETCH(bool, alpha);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        auto reader = manager.createReader(fixturePath(file));
        QVERIFY(reader);
        QCOMPARE(reader->singleImage(0).colorProfile, profile);
        QCOMPARE(reader->singleImage(0).lumaBits, lumaBits);
        QCOMPARE(reader->singleImage(0).hasAlpha, alpha);
    }

    void testFourCharacterText() {
        QCOMPARE(fourCharacterText(heif_color_profile_type_nclx), QStringLiteral("nclx"));
        QCOMPARE(fourCharacterText(heif_color_profile_type_rICC), QStringLiteral("rICC"));
        QCOMPARE(fourCharacterText(heif_color_profile_type_prof), QStringLiteral("prof"));
    }

    // The reader goes by the name's class, never by the content: HEIC content named .avif is
    // read by the AVIF class and named by its own MIME type.
    void testContentDecidesTheFormatName() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("really_heic.avif"));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("one.heic")), path));
        AvifReader reader(path, InProcessHeifService());
        QCOMPARE(reader.formatName(), QStringLiteral("image/heic"));
        QCOMPARE(reader.imageCount(), 1);
    }

    void testThousandImages() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        auto reader = manager.createReader(fixturePath(QStringLiteral("many.heic")));
        QVERIFY(reader);
        QCOMPARE(reader->imageCount(), 1000);
        QCOMPARE(reader->singleImage(999).width, 8);
    }

    void testReadFailureMessages_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("not heif") << "not_heif.heic";
        QTest::newRow("empty") << "empty.heic";
        QTest::newRow("more than 1,000 images") << "too_many.heic";
    }
    void testReadFailureMessages() {
        QFETCH(QString, file);
        const QString path = fixturePath(file);
        const QString libraryMessage = libheifReadMessage(path);
        QVERIFY(!libraryMessage.isEmpty());
        QCOMPARE(constructionMessage(path),
                 QStringLiteral("Could not read HEIF/AVIF file ") + libraryMessage);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QVERIFY(!manager.createReader(path));
        QCOMPARE(HeifLibrary::initCount(), idle_ + 1);
    }

    void testMissingFile() {
        const QString path = QDir::temp().filePath(QStringLiteral("lumaport-no-such-file.heic"));
        QVERIFY(constructionMessage(path).startsWith(QStringLiteral("Cannot open file")));
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QVERIFY(!manager.createReader(path));
    }

    // A file shorter than the 50-byte probe is probed with what it has.
    void testShortFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.heic"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QFile source(fixturePath(QStringLiteral("one.heic")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        file.write(source.read(20));
        file.close();
        QVERIFY(
            constructionMessage(path).startsWith(QStringLiteral("Could not read HEIF/AVIF file ")));
        QCOMPARE(HeifLibrary::initCount(), idle_);
    }

    // Guards against libheif 1.19 aborting the whole program (an assertion in its bit stream
    // reader) on top-level boxes whose size does not fit: run in this process, so a file that
    // slips through ends the test.
    void testBoxesThatDoNotFitAreRefusedNotFatal_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // after "Could not read HEIF/AVIF file "
        QFile source(fixturePath(QStringLiteral("one.heic")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray whole = source.readAll();
        const qsizetype ftypSize = qsizetype(quint8(whole[3]));
        QCOMPARE(whole.mid(4, 4), QByteArray("ftyp"));
        const QByteArray ftyp = whole.left(ftypSize);
        const QString ftypCut = QStringLiteral("Unexpected end of file in the 'ftyp' box");
        for (qsizetype n = 8; n < ftypSize; ++n)
            QTest::addRow("ftyp cut to %d bytes", int(n)) << whole.left(n) << ftypCut;
        QTest::newRow("64-bit ftyp size past the end")
            << QByteArray::fromHex("00000001667479700000000000000064") + "heic" << ftypCut;
        QTest::newRow("box shorter than its header before meta")
            << ftyp + QByteArray::fromHex("00000006") + "pitm" + whole.mid(ftypSize)
            << QStringLiteral("The 'pitm' box is shorter than its own header");
        QTest::newRow("64-bit size shorter than its header")
            << ftyp + QByteArray::fromHex("00000001") + "free" +
                   QByteArray::fromHex("000000000000000c") + whole.mid(ftypSize)
            << QStringLiteral("The 'free' box is shorter than its own header");
        QTest::newRow("mdat past the end before meta")
            << ftyp + QByteArray::fromHex("00001000") + "mdat" + whole.mid(ftypSize)
            << QStringLiteral("Unexpected end of file in the 'mdat' box");
    }
    void testBoxesThatDoNotFitAreRefusedNotFatal() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.heic"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(constructionMessage(path),
                 QStringLiteral("Could not read HEIF/AVIF file ") + message);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QVERIFY(!manager.createReader(path));
    }

    // Library answers no real file gives: each fails the whole file with its own message.
    void testLibraryFailureMessages_data() {
        QTest::addColumn<int>("hook");
        QTest::addColumn<QString>("message");
        QTest::newRow("no context") << 0 << "Could not create context object";
        QTest::newRow("undefined bit depth") << 1 << "Input image has undefined bit-depth";
        QTest::newRow("no images") << 2 << "File doesn't contain any images";
    }
    void testLibraryFailureMessages() {
        QFETCH(int, hook);
        QFETCH(QString, message);
        HeifFaultHooks hooks;
        if (hook == 0)
            hooks.contextAlloc = noContext;
        else if (hook == 1)
            hooks.lumaBitsPerPixel = undefinedBitDepth;
        else
            hooks.topLevelImageCount = noTopLevelImages;
        HookScope scope(hooks);
        const QString path = fixturePath(QStringLiteral("three.heic"));
        QCOMPARE(constructionMessage(path), message);
        QCOMPARE(HeifLibrary::initCount(), idle_);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QVERIFY(!manager.createReader(path));
        QCOMPARE(HeifLibrary::initCount(), idle_ + 1);
    }

    // An image without a handle leaves the file listed with all its images (the conversion
    // writes the others); only a file none of whose images has one is refused, with the first
    // image's reason, the index counted from 0.
    void testImageHandleFailure_data() {
        QTest::addColumn<bool>("everyImage");
        QTest::newRow("second image") << false;
        QTest::newRow("every image") << true;
    }
    void testImageHandleFailure() {
        QFETCH(bool, everyImage);
        HeifFaultHooks hooks;
        hooks.imageHandle = everyImage ? everyHandleMissing : secondHandleMissing;
        HookScope scope(hooks);
        const QString path = fixturePath(QStringLiteral("three.heic"));
        handleCalls = 0;
        QCOMPARE(constructionMessage(path),
                 everyImage ? QStringLiteral("Could not read HEIF/AVIF image 0 Nonexisting image")
                            : QString());
        QCOMPARE(HeifLibrary::initCount(), idle_);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        handleCalls = 0;
        QString error;
        const std::unique_ptr<ImageReader> reader = manager.createReader(path, nullptr, &error);
        QCOMPARE(handleCalls, 3);
        if (everyImage) {
            QVERIFY(!reader);
            QCOMPARE(error, QStringLiteral("Could not read HEIF/AVIF image 0 Nonexisting image"));
        } else {
            QVERIFY(reader);
            QCOMPARE(reader->imageCount(), 3);
            QVERIFY(reader->singleImage(0).width > 0);
            QCOMPARE(reader->singleImage(1).width, 0); // nothing known of it
            QVERIFY(reader->singleImage(2).width > 0);
        }
        QCOMPARE(HeifLibrary::initCount(), idle_ + 1);
    }

    // libheif's limits stay on: a file declaring a 100000 x 100000 image is refused as it is
    // read, before anything would be allocated for it.
    void testSecurityLimitsStayOn() {
        const QByteArray content = fixtureDeclaringSize(QStringLiteral("one.heic"), 100000, 100000);
        QVERIFY(!content.isEmpty());
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("huge.heic"), content);
        const QString message = constructionMessage(path);
        QVERIFY2(message.startsWith(QStringLiteral("Could not read HEIF/AVIF file ")) &&
                     message.contains(QStringLiteral("Security limit exceeded")),
                 qPrintable(message));
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        QVERIFY(!manager.createReader(path));
    }

    // Names beyond ASCII reach libheif in the encoding it opens.
    void testNameBeyondAscii() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("фото été 照片.heic"),
                                       fixtureBytes(QStringLiteral("one.heic")));
        QVERIFY(QFileInfo::exists(path));
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        auto reader = manager.createReader(path);
        QVERIFY(reader);
        QCOMPARE(reader->imageCount(), 1);
    }

    // Guards against a file cut anywhere bringing the program down: every prefix of a small
    // HEIC and AVIF either reads or is refused.
    void testEveryPrefixIsReadOrRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("heic") << "one.heic";
        QTest::newRow("avif") << "one.avif";
    }
    void testEveryPrefixIsReadOrRefused() {
        QFETCH(QString, file);
        const QByteArray whole = fixtureBytes(file);
        QVERIFY(!whole.isEmpty());
        QTemporaryDir dir;
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        // Every cut up to the start of the image data, where the structure lives; a few inside
        // the data after that.
        const qsizetype mdat = whole.indexOf("mdat");
        QVERIFY(mdat > 0);
        QList<qsizetype> cuts;
        for (qsizetype n = 0; n <= mdat + 8; ++n)
            cuts << n;
        for (qsizetype n = mdat + 9; n < whole.size(); n += 61)
            cuts << n;
        int read = 0;
        for (qsizetype n : cuts) {
            const QString path = writeFile(dir, QStringLiteral("cut") + file, whole.left(n));
            if (auto reader = manager.createReader(path)) {
                QCOMPARE(reader->imageCount(), 1);
                ++read;
            }
        }
        // Once the description is whole, the missing image data does not matter.
        QVERIFY(read > 0);
        QVERIFY(manager.createReader(writeFile(dir, QStringLiteral("whole") + file, whole)));
        QCOMPARE(HeifLibrary::initCount(), idle_ + 1);
    }

    // A real file one of whose six images has no defined bit depth: listed with its six
    // images, as the conversion writes the five others.
    void testUndefinedBitDepthInARealFile() {
        if (!corpusAvailable())
            QSKIP("The shared corpus is not present");
        const QString path = corpusPath(QStringLiteral("nokia_multilayer002_lhevc_two_grids.heic"));
        QCOMPARE(constructionMessage(path), QString());
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        const std::unique_ptr<ImageReader> reader = manager.createReader(path);
        QVERIFY(reader);
        QCOMPARE(reader->imageCount(), 6);
    }

    void testInitialisationBalanced() {
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        const int before = HeifLibrary::initCount();
        for (const char* name : {"one.heic", "three.heic", "not_heif.heic", "empty.heic",
                                 "one.avif", "truncated.heic"})
            manager.createReader(fixturePath(QString::fromLatin1(name)));
        QCOMPARE(HeifLibrary::initCount(), before);
        {
            auto held = manager.createReader(fixturePath(QStringLiteral("one.heic")));
            QVERIFY(held);
            // A living reader holds no library object.
            QCOMPARE(HeifLibrary::initCount(), before);
        }
        // Without a registry around, each reader starts and ends the library on its own.
        for (const char* name : {"one.heic", "not_heif.heic"})
            constructionMessage(fixturePath(QString::fromLatin1(name)));
        QCOMPARE(HeifLibrary::initCount(), before);
    }

    void testInProcessServiceHoldsTheLibraryWhileItLives() {
        {
            InProcessHeifService heif;
            ReaderRegistry manager(heif);
            QCOMPARE(HeifLibrary::initCount(), idle_ + 1);
        }
        QCOMPARE(HeifLibrary::initCount(), idle_);
    }

    // Every corpus file is read as libheif's own heif-info sees it (format name, number of
    // images and their sizes), and none crashes or hangs the reader.
    void testCorpusAgreesWithHeifInfo() {
        if (!corpusAvailable())
            QSKIP("The shared corpus is not present");
        const QString heifInfo = QStandardPaths::findExecutable(QStringLiteral("heif-info"));
        if (heifInfo.isEmpty())
            QSKIP("heif-info is not installed");
        // heif-info lists the container without decoding; kept from loading the codec plugins
        // it starts several times faster, with the same listing.
        QTemporaryDir noPlugins;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LIBHEIF_PLUGIN_PATH"), noPlugins.path());

        const QDir corpus(corpusPath(QString()));
        const QStringList files =
            corpus.entryList({QStringLiteral("*.heic"), QStringLiteral("*.heif"),
                              QStringLiteral("*.avif"), QStringLiteral("*.hif")},
                             QDir::Files, QDir::Name);
        QVERIFY(files.size() > 10);
        const QRegularExpression imageLine(QStringLiteral("^image: (\\d+)x(\\d+) "),
                                           QRegularExpression::MultilineOption);
        const QRegularExpression mimeLine(QStringLiteral("^MIME type: (\\S+)"),
                                          QRegularExpression::MultilineOption);
        InProcessHeifService heif;
        ReaderRegistry manager(heif);
        manager.registerReaders();
        int readable = 0;
        for (const QString& name : files) {
            const QString path = corpus.filePath(name);
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(heifInfo, {path});
            QVERIFY2(process.waitForFinished(60000), qPrintable(name));
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            const bool libraryReads =
                process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
            std::unique_ptr<ImageReader> reader;
            QVERIFY2(manager.isSupported(path), qPrintable(name));
            reader = manager.createReader(path);
            if (reader && !libraryReads) {
                // heif-info gives up on a file one of whose images it cannot describe; the
                // reader lists it (the conversion writes the others), with that image unknown.
                const QList<ImageInfo>& images = reader->images();
                QVERIFY2(std::any_of(images.begin(), images.end(),
                                     [](const ImageInfo& i) { return i.width == 0; }),
                         qPrintable(name));
                continue;
            }
            QVERIFY2(bool(reader) == libraryReads, qPrintable(name));
            if (!reader)
                continue;
            ++readable;
            QCOMPARE(reader->formatName(), mimeLine.match(out).captured(1));
            QList<QPair<int, int>> sizes;
            for (auto it = imageLine.globalMatch(out); it.hasNext();) {
                const auto m = it.next();
                sizes.append({m.captured(1).toInt(), m.captured(2).toInt()});
            }
            QVERIFY2(reader->imageCount() == sizes.size(), qPrintable(name));
            for (int i = 0; i < sizes.size(); ++i) {
                QCOMPARE(reader->singleImage(i).width, sizes[i].first);
                QCOMPARE(reader->singleImage(i).height, sizes[i].second);
            }
        }
        qInfo("%d of %lld corpus files readable", readable, qlonglong(files.size()));
        QVERIFY(readable > 0);
        QCOMPARE(HeifLibrary::initCount(), idle_ + 1);
    }

private:
    std::unique_ptr<HeifLibrary> held_;
    int idle_ = 0;
};

QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"
