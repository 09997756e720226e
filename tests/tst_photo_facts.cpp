// SPDX-License-Identifier: GPL-3.0-or-later
// The EXIF facts and colour space words of the properties window, from hand-made TIFF and ICC
// blocks (every byte order and value kind a camera writes) and from real phone files.
#include "core/readers/helper_heif_service.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/photo_facts.h"
#include "support/test_env.h"

#include <QtEndian>
#include <QtTest>

namespace {

// A TIFF block with IFD0 and an EXIF IFD, in either byte order. Values that do not fit in an
// entry go after the IFDs.
class TiffMaker {
public:
    // Builds a small TIFF block in two phases: the tag methods below only queue entries, with
    // their values already in the chosen byte order, and make() lays them out and works out the
    // offsets.
    explicit TiffMaker(bool little) : little_(little) {}
    struct Tag {
        quint16 tag, type;
        QByteArray value; // in the block's byte order already
        // The number of values, not of bytes: a rational takes eight bytes and counts as one,
        // while a text counts its characters with the closing NUL.
        quint32 count;
    };
    // Type 2 is TIFF's ASCII, whose count takes in the closing NUL: "Apple" is stored as six
    // bytes, too many for an entry, so make() moves it to the data area.
    void ascii(bool exif, quint16 tag, const QByteArray& text) {
        QByteArray v = text + '\0';
        (exif ? exif_ : ifd0_).append({tag, 2, v, quint32(v.size())});
    }
    // Type 5 is a pair of 32-bit numbers, numerator first. Its eight bytes never fit in an entry,
    // so this also exercises values reached through an offset.
    void rational(quint16 tag, quint32 num, quint32 den) {
        exif_.append({tag, 5, u32(num) + u32(den), 1});
    }
    // Type 3 is a 16-bit number. It is left-aligned in the four-byte value field in both byte
    // orders, so the padding comes after it.
    void shortValue(quint16 tag, quint16 v) { exif_.append({tag, 3, u16(v) + u16(0), 1}); }

    // Call this once per maker: it appends the EXIF pointer to ifd0_, and a second call would add
    // another one.
    QByteArray make() {
        // header, IFD0 (with the EXIF pointer), EXIF IFD, then the data.
        const quint32 ifd0At = 8;
        // An IFD is a two-byte count, twelve bytes per entry and a four-byte link to the next IFD.
        // The extra entry is the EXIF pointer, which is appended further down. With three tags
        // queued this gives 2 + 4 * 12 + 4 = 54.
        const quint32 ifd0Size = 2 + (ifd0_.size() + 1) * 12 + 4;
        // For the three IFD0 tags of cameraBlock() this is 8 + 54 = 62, and its six EXIF tags take
        // 78 bytes, so the data area starts at 140.
        const quint32 exifAt = ifd0At + ifd0Size;
        const quint32 exifSize = 2 + exif_.size() * 12 + 4;
        quint32 dataAt = exifAt + exifSize;
        QByteArray data;
        // Writes one IFD into out and its long values into data. Both calls share data, so the
        // offsets of the second IFD carry on where the first one's values ended.
        auto entries = [&](const QList<Tag>& tags, QByteArray& out) {
            out += u16(quint16(tags.size()));
            for (const Tag& t : tags) {
                out += u16(t.tag) + u16(t.type) + u32(t.count);
                if (t.value.size() <= 4) {
                    out += t.value.leftJustified(4, '\0');
                } else {
                    // The offset has to be taken before the value is appended, while data.size()
                    // is still the place where the value will start: 140 for the first long value
                    // of cameraBlock(), 146 for the next one after the six bytes of "Apple".
                    out += u32(dataAt + quint32(data.size()));
                    data += t.value;
                }
            }
            // A zero link says that no further IFD follows.
            out += u32(0);
        };
        QByteArray ifd0, exif;
        // This entry's value is exifAt, so it can be added only after the sizes are known, and it
        // must be added before IFD0 is written. Type 4 is a 32-bit number, which fits in the entry
        // itself.
        ifd0_.append({0x8769, 4, u32(exifAt), 1});
        entries(ifd0_, ifd0);
        entries(exif_, exif);
        // The lengths are given because both signatures hold a NUL, at which a plain C string
        // would end.
        QByteArray block = little_ ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
        return block + u32(ifd0At) + ifd0 + exif + data;
    }

private:
    QByteArray u32(quint32 v) const {
        QByteArray b(4, '\0');
        little_ ? qToLittleEndian(v, b.data()) : qToBigEndian(v, b.data());
        return b;
    }
    QByteArray u16(quint16 v) const {
        QByteArray b(2, '\0');
        little_ ? qToLittleEndian(v, b.data()) : qToBigEndian(v, b.data());
        return b;
    }
    bool little_;
    QList<Tag> ifd0_, exif_;
};

QByteArray cameraBlock(bool little) {
    TiffMaker t(little);
    t.ascii(false, 0x010F, "Apple");
    t.ascii(false, 0x0110, "iPhone 8 Plus");
    t.ascii(false, 0x0132, "2018:07:28 09:00:00");
    t.ascii(true, 0x9003, "2018:07:27 14:10:06");
    t.rational(0x829A, 1, 120);
    t.rational(0x829D, 18, 10);
    t.shortValue(0x8827, 25);
    t.rational(0x920A, 399, 100);
    t.ascii(true, 0xA434, "iPhone 8 Plus back dual camera 3.99mm f/1.8");
    return t.make();
}

// An ICC profile with only a 'desc' tag, of ICC 2's or ICC 4's kind.
QByteArray iccWithDescription(const QString& text, bool version4) {
    QByteArray tag;
    // ICC numbers are big-endian on every platform, whatever the byte order of the host.
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    // A multi-language text with one record of twelve bytes: language and country, text length,
    // text offset. The seven four-byte fields before the text take 28 bytes, which is the offset
    // written.
    if (version4) {
        QByteArray utf16;
        for (QChar c : text) {
            // High byte first, since the text of this kind is big-endian UTF-16: "Display P3"
            // becomes 20 bytes.
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xff);
        }
        tag = QByteArray("mluc") + be32(0) + be32(1) + be32(12) + QByteArray("enUS") +
              be32(quint32(utf16.size())) + be32(28) + utf16;
    } else {
        const QByteArray ascii = text.toLatin1() + '\0';
        // The length counts the closing NUL, so "Display P3" is written as 11. The zeros after the
        // text leave the tag's remaining fields empty.
        tag = QByteArray("desc") + be32(0) + be32(quint32(ascii.size())) + ascii +
              QByteArray(79, '\0');
    }
    QByteArray icc(128, '\0');
    // The tag table follows the 128-byte header: a four-byte count and one twelve-byte entry, so
    // the tag's data starts at 128 + 4 + 12 = 144.
    icc += be32(1) + QByteArray("desc") + be32(144) + be32(quint32(tag.size())) + tag;
    // The header opens with the size of the whole profile, which is known only now that the tag
    // has been appended.
    qToBigEndian(quint32(icc.size()), icc.data());
    return icc;
}

} // namespace

// Parsers are first fed blocks built in memory, where each value is known, and then whole files
// through a HeifService.
class TestPhotoFacts : public QObject {
    Q_OBJECT

private slots:
    void testExifFacts_data() {
        QTest::addColumn<bool>("little");
        QTest::newRow("Intel byte order") << true;
        QTest::newRow("Motorola byte order") << false;
    }
    void testExifFacts() {
        QFETCH(bool, little);
        PhotoFacts facts;
        readExifFacts(cameraBlock(little), facts);
        // The original date, not the file's last change; the make once.
        QCOMPARE(facts.dateTaken, QStringLiteral("2018-07-27 14:10:06"));
        QCOMPARE(facts.camera, QStringLiteral("Apple iPhone 8 Plus"));
        QCOMPARE(facts.lens, QStringLiteral("iPhone 8 Plus back dual camera 3.99mm f/1.8"));
        QCOMPARE(facts.exposure, QStringLiteral("1/120 s, f/1.8, ISO 25, 3.99 mm"));
    }

    // One row is one make, model and exposure time as a fraction, with the words expected from
    // them.
    void testExifEdgeCases_data() {
        QTest::addColumn<QByteArray>("make");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<quint32>("num");
        QTest::addColumn<quint32>("den");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("exposure");
        // The model already starts with the make, so the make is not put in front a second time.
        QTest::newRow("model repeats make")
            << QByteArray("Canon") << QByteArray("Canon EOS R5") << 1u << 4000u << "Canon EOS R5"
            << "1/4000 s";
        // 5/2 is longer than a second and is written as a decimal, 2.5 s, not as a fraction.
        QTest::newRow("long exposure")
            << QByteArray("SONY") << QByteArray("ILCE-7SM3") << 5u << 2u << "SONY ILCE-7SM3"
            << "2.5 s";
        // The exposure time is the sole exposure tag in this block, so when its zero denominator
        // rules it out, the whole line is empty.
        QTest::newRow("no make") << QByteArray() << QByteArray("Pixel 8") << 1u << 0u << "Pixel 8"
                                 << "";
    }
    void testExifEdgeCases() {
        QFETCH(QByteArray, make);
        QFETCH(QByteArray, model);
        QFETCH(quint32, num);
        QFETCH(quint32, den);
        QFETCH(QString, camera);
        QFETCH(QString, exposure);
        TiffMaker t(true);
        // An empty make stands for a block without the tag, not for a tag with an empty text.
        if (!make.isEmpty())
            t.ascii(false, 0x010F, make);
        t.ascii(false, 0x0110, model);
        t.rational(0x829A, num, den); // a zero denominator is no value
        PhotoFacts facts;
        readExifFacts(t.make(), facts);
        QCOMPARE(facts.camera, camera);
        QCOMPARE(facts.exposure, exposure);
        // No date tag was written, so nothing may be filled in for it.
        QVERIFY(facts.dateTaken.isEmpty());
    }

    void testDamagedExif() {
        const QByteArray block = cameraBlock(true);
        // Every cut of a block is read without reading past its end (ASan would say so), and
        // a block that is not TIFF gives nothing.
        for (qsizetype n = 0; n < block.size(); ++n) {
            // Nothing is asserted about the facts here, because a cut near the end still leaves
            // earlier values whole.
            PhotoFacts facts;
            readExifFacts(block.left(n), facts);
        }
        PhotoFacts facts;
        // Just the signature is replaced. The IFD offset and the directories stay intact, so a
        // reader that skipped the signature check would still find the camera.
        readExifFacts(QByteArray("JFIF") + block.mid(4), facts);
        QVERIFY(facts.camera.isEmpty());
        // Offsets that point past the end give no value rather than garbage.
        QByteArray bent = block;
        // Bytes 4 to 7 hold the offset of IFD0. The number is 16 below 2^31, so adding even a
        // small size to it would overflow a signed 32-bit sum.
        qToLittleEndian(quint32(0x7ffffff0), bent.data() + 4);
        readExifFacts(bent, facts);
        QVERIFY(facts.camera.isEmpty());
    }

    // The numbers are the standard code points for primaries and transfer curve. Primaries 1
    // appears with two curves, as the curve decides between "sRGB" and "BT.709".
    void testNclxWords_data() {
        QTest::addColumn<int>("primaries");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<QString>("words");
        QTest::newRow("sRGB") << 1 << 13 << "sRGB";
        QTest::newRow("BT.709 video") << 1 << 1 << "BT.709";
        QTest::newRow("Display P3") << 12 << 13 << "Display P3";
        QTest::newRow("P3 PQ") << 12 << 16 << "Display P3 PQ";
        QTest::newRow("BT.2020 PQ") << 9 << 16 << "BT.2020 PQ";
        QTest::newRow("BT.2020 HLG") << 9 << 18 << "BT.2020 HLG";
        // Code 2 means unspecified, which gives no words rather than a guess.
        QTest::newRow("unspecified") << 2 << 2 << "";
    }
    void testNclxWords() {
        QFETCH(int, primaries);
        QFETCH(int, transfer);
        QFETCH(QString, words);
        QCOMPARE(nclxColourSpace(primaries, transfer), words);
    }

    void testIccDescription_data() {
        QTest::addColumn<bool>("version4");
        QTest::newRow("ICC 2 desc") << false;
        QTest::newRow("ICC 4 mluc") << true;
    }
    void testIccDescription() {
        QFETCH(bool, version4);
        // The loop below goes up to one byte short of the whole. In the ICC 2 form such a cut
        // removes just trailing zeros and leaves the text complete, yet it must still give
        // nothing.
        const QByteArray icc = iccWithDescription(QStringLiteral("Display P3"), version4);
        QCOMPARE(iccDescription(icc), QStringLiteral("Display P3"));
        // A cut profile gives no words rather than what lies past its end.
        for (qsizetype n = 0; n < icc.size(); ++n)
            QVERIFY(iccDescription(icc.left(n)).isEmpty());
    }

    // Real files, in this process and through a helper: both give the same facts.
    void testCorpusFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("isolated");
        // Each file gets two rows, one per service, told apart by the suffix in the row name.
        for (bool isolated : {false, true}) {
            const char* how = isolated ? " (helper)" : "";
            QTest::addRow("iPhone P3%s", how) << "apple_iphone8plus_irot270_p3_grid.heic"
                                              << "Apple iPhone 8 Plus"
                                              << "Display P3" << isolated;
            QTest::addRow("Sony camera%s", how) << "sony_a7s3_10bit_422_grid_camera.hif"
                                                << "SONY ILCE-7SM3"
                                                << "sRGB" << isolated;
            QTest::addRow("HDR PQ%s", how) << "ms_chimera_10bit_clap_hdr_mdcv_clli.avif"
                                           << ""
                                           << "BT.2020 PQ" << isolated;
            QTest::addRow("P3 PQ%s", how) << "libavif_cosmos_10bit_444_p3_pq.avif"
                                          << ""
                                          << "Display P3 PQ" << isolated;
        }
    }
    void testCorpusFiles() {
        QFETCH(QString, file);
        QFETCH(QString, camera);
        QFETCH(QString, colour);
        QFETCH(bool, isolated);
        const QString path = corpusPath(file);
        if (path.isEmpty())
            QSKIP("the corpus (../shared/corpus) is not here");
        // The first branch is converted to the base pointer by hand, because unique_ptrs to two
        // different services have no common type for the conditional operator.
        const std::unique_ptr<HeifService> heif =
            isolated ? std::unique_ptr<HeifService>(std::make_unique<HelperHeifService>(
                           binPath(QStringLiteral("lumaport-heifhost"))))
                     : std::make_unique<InProcessHeifService>();
        const PhotoFacts facts = heif->photoFacts(path);
        QCOMPARE(facts.camera, camera);
        // value(0) gives an empty string for an empty list, so a file without colour spaces fails
        // the comparison instead of reading out of range.
        QCOMPARE(facts.colourSpaces.value(0), colour);
        // Rows without a camera expect no EXIF. For the others the form of the date and exposure
        // is checked, not the exact values.
        if (!camera.isEmpty()) {
            QVERIFY2(facts.dateTaken.contains(QRegularExpression(
                         QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))),
                     qPrintable(facts.dateTaken));
            QVERIFY2(facts.exposure.contains(QStringLiteral(" s, f/")), qPrintable(facts.exposure));
        }
    }

    void testFileWithoutFacts() {
        const InProcessHeifService heif;
        QCOMPARE(heif.photoFacts(fixturePath(QStringLiteral("not_heif.heic"))).colourSpaces.size(),
                 0);
        const PhotoFacts three = heif.photoFacts(fixturePath(QStringLiteral("three.heic")));
        // The list keeps repeats: three equal entries, not one.
        QCOMPARE(three.colourSpaces, QStringList(3, QStringLiteral("sRGB")));
        QVERIFY(three.camera.isEmpty() && three.dateTaken.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPhotoFacts)
#include "tst_photo_facts.moc"
