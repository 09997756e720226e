// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata a photo is shared with: EXIF without its GPS IFD (the block rebuilt, every other
// tag as it was), XMP without its location properties (every other byte as it was), or no EXIF
// and XMP at all with the colour profile kept. TIFF blocks are read back here by a reader of
// the test's own; the corpus's photos are compared tag by tag with exiftool where it is
// installed.
#include "metadata/exif_block.h"
#include "metadata/metadata_filter.h"
#include "metadata/xmp_location.h"

#include <photo_location.h>

#include "support/test_env.h"

#include <libheif/heif.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace heifconvert;

namespace {

using Bytes = std::vector<uint8_t>;

// A TIFF block written by hand: IFD0 (with pointers to an Exif IFD and a GPS IFD), optionally
// IFD1 with a thumbnail; values longer than four bytes after each table, in the order given.
struct TiffBuilder {
    // Byte order of the numbers that u16, u32 and put32 write. Set it before the first write; the
    // caller puts the matching header bytes in itself.
    bool le = true;
    // Offsets in the block are indices into this vector, so the 8-byte header has to be in it
    // before the first IFD.
    Bytes d;
    void u16(uint16_t v) {
        le ? (d.push_back(uint8_t(v)), d.push_back(uint8_t(v >> 8)))
           : (d.push_back(uint8_t(v >> 8)), d.push_back(uint8_t(v)));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(uint8_t(le ? v >> (8 * i) : v >> (8 * (3 - i))));
    }
    // Overwrites four bytes that already exist, for offsets known only after later parts are
    // written; at + 4 must not pass the end.
    void put32(std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + std::size_t(i)] = uint8_t(le ? v >> (8 * i) : v >> (8 * (3 - i)));
    }
    // The count is in elements of the type, not bytes, and is written as given: a SHORT has count
    // 1 and two value bytes. The value must already be in the block's byte order.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;       // its bytes (inline when <= 4)
        int pointsTo = -1; // an IFD of the block (by number) instead of a value
    };
    // Writes an IFD and returns where its next pointer lies; fills pointer fields later.
    std::size_t ifd(const std::vector<Entry>& entries, std::map<std::size_t, int>& fixups) {
        u16(uint16_t(entries.size()));
        const std::size_t table = d.size();
        // The long values follow the table, so their offsets are not known yet. This pass writes
        // zeros in the value fields and the second pass fills them.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            u16(entries[i].tag);
            u16(entries[i].type);
            u32(entries[i].count);
            u32(0);
        }
        // Zero means that no IFD follows. The caller can patch this field to chain another one.
        const std::size_t next = d.size();
        u32(0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            // An entry has 12 bytes: tag 2, type 2, count 4, then the value field at 8. For entry
            // 1 that is table + 20.
            const std::size_t field = table + i * 12 + 8;
            if (e.pointsTo >= 0) {
                // The target IFD may not be written yet, so only the field's position and the
                // IFD's number are noted; the caller puts in the offset at the end.
                fixups[field] = e.pointsTo;
            } else if (e.value.size() > 4) {
                // TIFF wants values at even offsets. After an 11-byte value, for example, one zero
                // byte is added before the next long one.
                if (d.size() % 2)
                    d.push_back(0);
                put32(field, uint32_t(d.size()));
                d.insert(d.end(), e.value.begin(), e.value.end());
            } else {
                // Short values lie at the start of the field in both byte orders, and the bytes
                // after them stay zero from the first pass.
                for (std::size_t k = 0; k < e.value.size(); ++k)
                    d[field + k] = e.value[k];
            }
        }
        // Leaves the block at an even length, so that an IFD or thumbnail written next starts on a
        // word boundary.
        if (d.size() % 2)
            d.push_back(0);
        return next;
    }
};

// Includes the closing NUL, which TIFF counts in a string: "Maker" gives 6 bytes and its entry
// says count 6.
Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s) + 1);
}

// The value 6 gives the bytes 6, 0 in little-endian and 0, 6 in big-endian.
Bytes shortValue(bool le, uint16_t v) {
    return le ? Bytes{uint8_t(v), uint8_t(v >> 8)} : Bytes{uint8_t(v >> 8), uint8_t(v)};
}

// A photo's EXIF with GPS; `gpsFirst` puts the GPS IFD before the Exif IFD in the block.
Bytes exifWithGps(bool le, bool gpsFirst, bool thumbnail) {
    TiffBuilder b;
    b.le = le;
    b.d = le ? Bytes{'I', 'I', 42, 0} : Bytes{'M', 'M', 0, 42};
    // The header ends here at 8 bytes, so IFD0 starts at offset 8, the value just written.
    b.u32(8);
    std::map<std::size_t, int> fixups;
    // Offset of each IFD by the number used in pointsTo: 0 is IFD0, 1 Exif, 2 GPS and 3 IFD1.
    std::map<int, std::size_t> at;
    at[0] = b.d.size();
    // Entries are listed by rising tag, as TIFF requires. The last two are pointers, whose fields
    // stay zero until the loop at the end.
    const std::size_t next0 = b.ifd({{0x010F, 2, 6, text("Maker")},
                                     {0x0110, 2, 12, text("Model 12 Pro")},
                                     {0x0112, 3, 1, shortValue(le, 6)},
                                     {0x8769, 4, 1, {}, 1},
                                     {0x8825, 4, 1, {}, 2}},
                                    fixups);
    // The second value has 9 bytes, an odd length, so the padding is exercised here as well.
    const std::vector<TiffBuilder::Entry> exif = {
        {0x9003, 2, 20, text("2024:05:06 07:08:09")},
        {0x927C, 7, 9, Bytes{'A', 'p', 'p', 'l', 'e', 0, 1, 2, 3}}};
    // The coordinates are big-endian rationals (44/1, 51/1, 1/9) and the same bytes go into a
    // little-endian block, where they read as other numbers. The last string is a marker that
    // tests can search for in the raw bytes; with its NUL it is 11 bytes long.
    const std::vector<TiffBuilder::Entry> gps = {
        {0x0001, 2, 2, text("N")},
        {0x0002, 5, 3,
         Bytes{0, 0, 0, 44, 0, 0, 0, 1, 0, 0, 0, 51, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9}},
        {0x001D, 2, 11, text("SECRETPLAC")}};
    if (gpsFirst) {
        at[2] = b.d.size();
        b.ifd(gps, fixups);
        at[1] = b.d.size();
        b.ifd(exif, fixups);
    } else {
        at[1] = b.d.size();
        b.ifd(exif, fixups);
        at[2] = b.d.size();
        b.ifd(gps, fixups);
    }
    if (thumbnail) {
        at[3] = b.d.size();
        // IFD1 has no pointer tag of its own; it is reached only through the next pointer of IFD0.
        b.put32(next0, uint32_t(at[3]));
        std::map<std::size_t, int> none;
        // The entries start after the two-byte count of the IFD about to be written. This has to
        // be taken before the call, which makes the block grow.
        const std::size_t table = b.d.size() + 2;
        b.ifd({{0x0103, 3, 1, shortValue(le, 6)},
               {0x0201, 4, 1, {0, 0, 0, 0}},
               {0x0202, 4, 1, {0, 0, 0, 0}}},
              none);
        // The final zero makes the thumbnail 10 bytes long, so the block still ends at an even
        // length.
        const Bytes jpeg = {0xFF, 0xD8, 'T', 'H', 'U', 'M', 'B', 0xFF, 0xD9, 0};
        // Fills the value fields of entries 1 and 2, which lie at 12 and 24 bytes into the table
        // plus 8: first the thumbnail's offset, then its length.
        b.put32(table + 12 + 8, uint32_t(b.d.size()));
        b.put32(table + 24 + 8, uint32_t(jpeg.size()));
        b.d.insert(b.d.end(), jpeg.begin(), jpeg.end());
    }
    // By now each IFD has its place, so the noted pointer fields can be filled.
    for (const auto& [field, ifd] : fixups)
        b.put32(field, uint32_t(at[ifd]));
    return b.d;
}

// A little-endian block whose IFD0 points to a GPS IFD with only `gps` in it.
Bytes exifWithGpsTags(const std::vector<TiffBuilder::Entry>& gps) {
    TiffBuilder b;
    b.d = Bytes{'I', 'I', 42, 0};
    b.u32(8);
    std::map<std::size_t, int> fixups;
    b.ifd({{0x010F, 2, 6, text("Maker")}, {0x8825, 4, 1, {}, 1}}, fixups);
    const std::size_t gpsAt = b.d.size();
    b.ifd(gps, fixups);
    // The only pointer leads to the GPS IFD, so the IFD number in the map is not needed here.
    for (const auto& [field, ifd] : fixups)
        b.put32(field, uint32_t(gpsAt));
    return b.d;
}

// Every tag of the block as "ifd/tag/type/count/value bytes", read independently of the
// library: IFD0, its Exif, GPS and Interop IFDs, IFD1 and the thumbnail's bytes.
QStringList tagsOf(const Bytes& d) {
    QStringList tags;
    if (d.size() < 8)
        return {QStringLiteral("not TIFF")};
    const bool le = d[0] == 'I';
    // A read past the end gives 0, so an IFD count beyond the block reads as no entries.
    auto u16 = [&](std::size_t o) {
        return o + 2 > d.size() ? 0u
               : le             ? unsigned(d[o] | d[o + 1] << 8)
                                : unsigned(d[o] << 8 | d[o + 1]);
    };
    auto u32 = [&](std::size_t o) -> uint32_t {
        if (o + 4 > d.size())
            return 0;
        return le ? uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 |
                        uint32_t(d[o + 3]) << 24
                  : uint32_t(d[o]) << 24 | uint32_t(d[o + 1]) << 16 | uint32_t(d[o + 2]) << 8 |
                        uint32_t(d[o + 3]);
    };
    // Bytes per element for a TIFF type number. Types not listed, among them BYTE, ASCII and
    // UNDEFINED, count as one byte.
    auto size = [](unsigned type) -> std::size_t {
        return type == 3 || type == 8                               ? 2
               : type == 4 || type == 9 || type == 11 || type == 13 ? 4
               : type == 5 || type == 10 || type == 12              ? 8
                                                                    : 1;
    };
    // A std::function because the walk calls itself for the IFDs that pointer tags lead to.
    std::function<void(std::size_t, const QString&)> walk = [&](std::size_t ifd,
                                                                const QString& name) {
        // Offset 0 stands for "no IFD" and ends the chain.
        if (ifd == 0 || ifd + 2 > d.size())
            return;
        const std::size_t n = u16(ifd);
        uint32_t thumb = 0, thumbLen = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t e = ifd + 2 + i * 12;
            const unsigned tag = u16(e), type = u16(e + 2);
            const uint32_t count = u32(e + 4);
            const std::size_t bytes = size(type) * count;
            QByteArray value;
            // The pointed-to IFD is walked first, under a name extended by the tag, such as
            // "0/8825/". The pointer itself is listed as "(ifd)" and not as its offset, because
            // offsets change when the block is rebuilt while the contents should not.
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
                walk(u32(e + 8), name + QString::number(tag, 16) + "/");
                value = "(ifd)";
            } else if (bytes <= 4) {
                value =
                    QByteArray(reinterpret_cast<const char*>(&d[e + 8]), qsizetype(bytes)).toHex();
            } else if (u32(e + 8) + bytes <= d.size()) {
                value = QByteArray(reinterpret_cast<const char*>(&d[u32(e + 8)]), qsizetype(bytes))
                            .toHex();
            } else {
                value = "(outside)";
            }
            // The thumbnail's offset may change too, so a fixed word replaces it; the bytes it
            // leads to are listed after the loop.
            if (tag == 0x0201) {
                thumb = u32(e + 8);
                value = "(offset)";
            }
            if (tag == 0x0202)
                thumbLen = u32(e + 8);
            // Orientation 6 in a little-endian IFD0 becomes "0/0112/3/1/0600": values are raw
            // bytes in hex, so the same number looks different in the two byte orders.
            tags << QStringLiteral("%1%2/%3/%4/%5")
                        .arg(name)
                        .arg(tag, 4, 16, QLatin1Char('0'))
                        .arg(type)
                        .arg(count)
                        .arg(QString::fromLatin1(value));
        }
        if (thumbLen && thumb + thumbLen <= d.size())
            tags << name + "thumbnail/" +
                        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&d[thumb]),
                                                       qsizetype(thumbLen))
                                                .toHex());
        // Only IFD0's next pointer is followed. It lies behind the count and n entries of 12
        // bytes.
        if (name == "0/")
            walk(u32(ifd + 2 + n * 12), QStringLiteral("1/"));
    };
    walk(u32(4), QStringLiteral("0/"));
    return tags;
}

// The prefix matches both the pointer entry, "0/8825/4/1/(ifd)", and the tags of the GPS IFD,
// which start with "0/8825/" as well.
QStringList withoutGps(QStringList tags) {
    tags.removeIf([](const QString& t) { return t.startsWith("0/8825"); });
    return tags;
}

// Searches the raw bytes without the needle's NUL, so it also finds text that no tag points to any
// more.
bool contains(const Bytes& d, const char* needle) {
    return std::search(d.begin(), d.end(), needle, needle + std::strlen(needle)) != d.end();
}

// Unlike text(), leaves out the closing NUL.
Bytes bytesOf(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// The length is passed explicitly, so zero bytes inside the block do not cut it short.
QByteArray asText(const Bytes& d) {
    return QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
}

// The EXIF (as TIFF) and XMP of a file's primary image, read with libheif.
bool primaryMetadata(const QString& path, Bytes& exif, Bytes& xmp) {
    heif_context* ctx = heif_context_alloc();
    // Each step runs only if the one before it succeeded, so a file that cannot be read gives
    // false and leaves both vectors untouched.
    bool ok = heif_context_read_from_file(ctx, QFile::encodeName(path).constData(), nullptr).code ==
              heif_error_Ok;
    heif_image_handle* h = nullptr;
    ok = ok && heif_context_get_primary_image_handle(ctx, &h).code == heif_error_Ok;
    if (ok) {
        heif_item_id id = 0;
        // Asks for one ID at most; without an Exif block `exif` keeps what it held, and the
        // function can still return true.
        if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) == 1) {
            // HEIF puts a four-byte offset field before the Exif data, so the payload has to be
            // turned into a bare TIFF block before removeGps or tagsOf can take it.
            Bytes raw(heif_image_handle_get_metadata_size(h, id));
            heif_image_handle_get_metadata(h, id, raw.data());
            exif = tiffFromHeifExif(raw.data(), raw.size());
        }
        const int n = heif_image_handle_get_number_of_metadata_blocks(h, "mime");
        // A negative count must not be turned into a huge unsigned size.
        std::vector<heif_item_id> ids(std::size_t(std::max(n, 0)));
        heif_image_handle_get_list_of_metadata_block_IDs(h, "mime", ids.data(), n);
        for (heif_item_id m : ids) {
            const char* type = heif_image_handle_get_metadata_content_type(h, m);
            // Items of type "mime" can hold other things than XMP, so the content type decides. If
            // several match, the last one is kept.
            if (type && QByteArray(type) == "application/rdf+xml") {
                xmp.resize(heif_image_handle_get_metadata_size(h, m));
                heif_image_handle_get_metadata(h, m, xmp.data());
            }
        }
        // The handle is released before the context it came from is freed.
        heif_image_handle_release(h);
    }
    heif_context_free(ctx);
    return ok;
}

// exiftool's reading of a TIFF block, tag by tag ("group:name" -> value), with its warnings,
// without the facts of the file it was read from.
QVariantMap exiftoolTags(const QString& exiftool, const QString& path) {
    QProcess run;
    // -G1 puts the group before each name, which the caller's location filter relies on. -a keeps
    // duplicate tags, -u includes unknown ones, and -n gives values without print formatting. The
    // options with two dashes leave out groups that describe the file itself.
    run.start(exiftool, {"-j", "-a", "-G1", "-n", "-u", "-b", "--System:all", "--File:all", path});
    // A failed start or a timeout gives an empty map; the caller's check on the number of tags
    // then fails, so two empty maps do not pass as equal.
    if (!run.waitForFinished(120000))
        return {};
    const QJsonArray all = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
    // The JSON output is an array with one object per file, and one file was given. SourceFile
    // holds the path, which differs between the two files compared.
    QVariantMap tags = all.isEmpty() ? QVariantMap() : all.first().toObject().toVariantMap();
    tags.remove(QStringLiteral("SourceFile"));
    tags.remove(QStringLiteral("ExifTool:ExifToolVersion")); // its warnings stay
    return tags;
}

// Opens the packet up to the inside of rdf:RDF, so that a test adds only its rdf:Description
// before kXmpTail. The begin attribute holds the UTF-8 byte order mark, so the packet has bytes
// outside ASCII.
const char* const kXmpHead = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF "
                             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
const char* const kXmpTail = " </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";

} // namespace

class TestMetadataFilter : public QObject {
    Q_OBJECT

private slots:
    void gpsLeavesEveryOtherTag_data();
    void gpsLeavesEveryOtherTag();
    void blockWithoutGpsStaysAsItIs();
    void xmpLocationRemoved_data();
    void xmpLocationRemoved();
    void choices_data();
    void choices();
    void corpusPhotosLoseOnlyTheirLocation();
    void saysWhereTaken_data();
    void saysWhereTaken();
};

// Four rows of the eight possible, chosen so that any two of the flags meet in all four
// combinations.
void TestMetadataFilter::gpsLeavesEveryOtherTag_data() {
    QTest::addColumn<bool>("le");
    QTest::addColumn<bool>("gpsFirst");
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("little-endian, GPS last") << true << false << false;
    QTest::newRow("little-endian, GPS before Exif, thumbnail") << true << true << true;
    QTest::newRow("big-endian, GPS last, thumbnail") << false << false << true;
    QTest::newRow("big-endian, GPS first") << false << true << false;
}

void TestMetadataFilter::gpsLeavesEveryOtherTag() {
    QFETCH(bool, le);
    QFETCH(bool, gpsFirst);
    QFETCH(bool, thumbnail);
    const Bytes original = exifWithGps(le, gpsFirst, thumbnail);
    // Shows that the location is there to begin with; without this the checks after removal could
    // pass on a block that had none.
    QVERIFY(hasGps(original));
    QVERIFY(contains(original, "SECRETPLAC"));
    Bytes block = original;
    QVERIFY(removeGps(block));
    QVERIFY(!hasGps(block));
    QVERIFY(readableTiff(block));
    // Not a byte of the location is left, and the block is shorter by the GPS IFD (3
    // entries), its values (24 and 11 bytes, the odd one leaving one cleared byte for the
    // alignment) and IFD0's entry.
    QVERIFY(!contains(block, "SECRETPLAC"));
    // That is 42 + 24 + 10 + 12 = 88 bytes, the same in each row, since neither byte order, IFD
    // order nor thumbnail changes the size of the GPS parts.
    QCOMPARE(block.size(), original.size() - (2 + 3 * 12 + 4) - 24 - 10 - 12);
    // Compares tags, types, counts, values, their order and the thumbnail's bytes, but not the
    // offsets, which are free to move.
    QCOMPARE(tagsOf(block), withoutGps(tagsOf(original)));
    QCOMPARE(orientationOf(block), 6);
    // TIFF's word alignment holds for every offset
    for (const QString& t : tagsOf(block))
        QVERIFY2(!t.contains("(outside)"), qPrintable(t));
}

// removeGps returns true for a readable block even when there is nothing to remove, and false for
// data that is not TIFF. Its result therefore does not tell whether a location was found.
void TestMetadataFilter::blockWithoutGpsStaysAsItIs() {
    Bytes block = exifWithGps(true, false, true);
    QVERIFY(removeGps(block));
    const Bytes once = block;
    QVERIFY(removeGps(block));
    QVERIFY(block == once);
    Bytes notTiff = bytesOf("not a TIFF block");
    QVERIFY(!removeGps(notTiff));
}

// White space before a removed property goes with it: in the first row the line break and indent
// before the longitude vanish, and in the second the whole lines of the altitude and version
// elements. The attributes use both kinds of quotes, and one element is self-closing.
void TestMetadataFilter::xmpLocationRemoved_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // Left open on purpose: each row goes on with more attributes or closes the tag itself.
    const QByteArray ns =
        "  <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
    QTest::newRow("attributes") << ns + " exif:GPSLatitude=\"44,51.0N\" xmp:Rating=\"5\"\n   "
                                        "exif:GPSLongitude='34,58.6E'/>\n"
                                << ns + " xmp:Rating=\"5\"/>\n";
    QTest::newRow("elements") << ns + ">\n   <exif:GPSAltitude>2913/100</exif:GPSAltitude>\n   "
                                      "<xmp:Rating>5</xmp:Rating>\n"
                                      "   <exif:GPSVersionID/>\n  </rdf:Description>\n"
                              << ns + ">\n   <xmp:Rating>5</xmp:Rating>\n  </rdf:Description>\n";
    // A structure with nested elements, under prefixes of the packet's own choosing.
    QTest::newRow("IPTC structures, own prefixes")
        << QByteArray(
               "  <rdf:Description rdf:about=\"\" "
               "xmlns:ext=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\""
               " xmlns:ps=\"http://ns.adobe.com/photoshop/1.0/\" "
               "xmlns:core=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\""
               " ps:City=\"Yalta\" ps:Headline=\"Sea\" core:Location=\"Pier\">\n"
               "   <ext:LocationShown><rdf:Bag><rdf:li "
               "rdf:parseType=\"Resource\"><ext:City>Yalta</ext:City>"
               "</rdf:li></rdf:Bag></ext:LocationShown>\n"
               "   <ext:PersonInImage><rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag></ext:PersonInImage>\n"
               "   <ps:Country>Nowhere</ps:Country>\n  </rdf:Description>\n")
        << QByteArray(
               "  <rdf:Description rdf:about=\"\" "
               "xmlns:ext=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\""
               " xmlns:ps=\"http://ns.adobe.com/photoshop/1.0/\" "
               "xmlns:core=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\""
               " ps:Headline=\"Sea\">\n"
               "   <ext:PersonInImage><rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag></ext:PersonInImage>\n"
               "  </rdf:Description>\n");
    // A name that only looks like a location under another namespace stays.
    QTest::newRow("other namespaces stay")
        << QByteArray("  <rdf:Description rdf:about=\"\" xmlns:my=\"urn:example\" "
                      "my:GPSLatitude=\"1\" my:City=\"x\"/>\n")
        << QByteArray("  <rdf:Description rdf:about=\"\" xmlns:my=\"urn:example\" "
                      "my:GPSLatitude=\"1\" my:City=\"x\"/>\n");
}

void TestMetadataFilter::xmpLocationRemoved() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    const Bytes packet = bytesOf((QByteArray(kXmpHead) + body + kXmpTail).constData());
    const Bytes result = xmpWithoutLocation(packet);
    // The whole packet is compared, so a change in the wrapper or in the white space around a kept
    // property fails too.
    QCOMPARE(asText(result), QByteArray(kXmpHead) + expected + kXmpTail);
    // The expected answer follows from the row: where body and expected are equal, as with the
    // foreign namespace, the packet must count as having no location.
    QCOMPARE(xmpHasLocation(packet), body != expected);
    QVERIFY(!xmpHasLocation(result));
}

// The choice travels as an int and is cast back in choices(). The last column is what hasLocation
// must say after the choice is applied.
void TestMetadataFilter::choices_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("exifLeft");
    QTest::addColumn<bool>("xmpLeft");
    QTest::addColumn<bool>("location");
    QTest::newRow("keep") << int(MetadataChoice::keep) << true << true << true;
    QTest::newRow("no location") << int(MetadataChoice::noLocation) << true << true << false;
    QTest::newRow("none") << int(MetadataChoice::none) << false << false << false;
}

void TestMetadataFilter::choices() {
    QFETCH(int, choice);
    QFETCH(bool, exifLeft);
    QFETCH(bool, xmpLeft);
    QFETCH(bool, location);
    Metadata m;
    m.exif = exifWithGps(true, false, true);
    // The location is in both the EXIF and the XMP, so "no location" has to clean both. The
    // comment property is not a location and must outlive that choice.
    m.xmp =
        bytesOf((QByteArray(kXmpHead) +
                 "  <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                 "exif:GPSLatitude=\"1\" exif:UserComment=\"hi\"/>\n" +
                 kXmpTail)
                    .constData());
    m.icc = bytesOf("profile bytes");
    const Metadata before = m;
    QVERIFY(hasLocation(m));
    applyMetadataChoice(m, MetadataChoice(choice));
    QCOMPARE(!m.exif.empty(), exifLeft);
    QCOMPARE(!m.xmp.empty(), xmpLeft);
    QCOMPARE(hasLocation(m), location);
    QVERIFY(m.icc == before.icc); // the profile is what the picture needs to look right
    // Keeping means byte for byte; a block rebuilt with the same tags would not be enough.
    if (MetadataChoice(choice) == MetadataChoice::keep) {
        QVERIFY(m.exif == before.exif);
        QVERIFY(m.xmp == before.xmp);
    }
    if (xmpLeft)
        QVERIFY(contains(m.xmp, "exif:UserComment=\"hi\""));
}

void TestMetadataFilter::corpusPhotosLoseOnlyTheirLocation() {
    const QDir corpus(QStringLiteral(LUMAPORT_CORPUS_DIR));
    if (!corpus.exists())
        QSKIP("../shared/corpus is absent");
    // Empty when exiftool is not installed; the photos are then compared only by tagsOf and the
    // library's own checks.
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    int withGps = 0;
    for (const QString& name :
         corpus.entryList({"*.heic", "*.heif", "*.hif", "*.avif"}, QDir::Files)) {
        Bytes exif, xmp;
        // Photos that cannot be read or have no GPS are passed over, not failed. The count at the
        // end keeps the test from passing with too few photos compared.
        if (!primaryMetadata(corpus.filePath(name), exif, xmp) || !hasGps(exif))
            continue;
        ++withGps;
        Bytes cut = exif;
        QVERIFY2(removeGps(cut), qPrintable(name));
        QVERIFY2(!hasGps(cut), qPrintable(name));
        QCOMPARE(tagsOf(cut), withoutGps(tagsOf(exif)));
        if (!xmp.empty())
            QVERIFY2(!xmpHasLocation(xmpWithoutLocation(xmp)), qPrintable(name));
        if (exiftool.isEmpty())
            continue;
        const QString before = dir.filePath(name + ".before.exif"),
                      after = dir.filePath(name + ".after.exif");
        // Both blocks are written as bare TIFF files. The QFile closes at the end of each pass, so
        // the data is on disk before exiftool reads it.
        for (const auto& [path, bytes] : {std::pair{before, &exif}, std::pair{after, &cut}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(asText(*bytes));
        }
        QVariantMap was = exiftoolTags(exiftool, before);
        QVariantMap is = exiftoolTags(exiftool, after);
        QVERIFY2(was.size() > 5, qPrintable(name));
        // The GPS group, and what exiftool composes of it (GPSPosition, GPSLatitude, ...).
        auto location = [](const QString& key) {
            // The first test takes "GPS:GPSLatitude", the second "Composite:GPSPosition", whose
            // part after the colon starts with GPS.
            return key.startsWith(QStringLiteral("GPS:")) || key.section(':', 1).startsWith("GPS");
        };
        // Where the thumbnail lies moves with the bytes before it (its bytes, ThumbnailImage,
        // are compared).
        auto offset = [](const QString& key) { return key.endsWith(QStringLiteral("Offset")); };
        // erase() returns the next iterator, so the loop advances exactly once either way.
        for (auto it = was.begin(); it != was.end();)
            it = location(it.key()) || offset(it.key()) ? was.erase(it) : std::next(it);
        // Location tags are deliberately kept in this map, so that the next loop can report any
        // that survived the removal.
        for (auto it = is.begin(); it != is.end();)
            it = offset(it.key()) ? is.erase(it) : std::next(it);
        for (auto it = is.begin(); it != is.end(); ++it)
            QVERIFY2(!location(it.key()), qPrintable(name + " " + it.key()));
        // A tag that was lost gives an invalid QVariant here, which differs from the old value and
        // is reported with its name.
        for (auto it = was.begin(); it != was.end(); ++it)
            QVERIFY2(is.value(it.key()) == it.value(),
                     qPrintable(name + " " + it.key() + ": " + it.value().toString() + " became " +
                                is.value(it.key()).toString()));
        // Catches the opposite case, tags that exist only afterwards, such as a new exiftool
        // warning about the rebuilt block.
        QCOMPARE(is.keys(), was.keys());
    }
    QVERIFY2(withGps >= 5, "the corpus holds at least five photos with GPS");
}

// What the properties window asks: a GPS position in the EXIF (not a GPS IFD that holds only
// a time) or a location in the XMP; a damaged block says nothing and breaks nothing.
void TestMetadataFilter::saysWhereTaken_data() {
    QTest::addColumn<Bytes>("exif");
    QTest::addColumn<Bytes>("xmp");
    QTest::addColumn<bool>("where");
    // The properties go in as attributes of a single description, in a packet that is otherwise
    // the same for each row.
    const auto xmp = [](const char* properties) {
        return bytesOf((QByteArray(kXmpHead) +
                        "  <rdf:Description rdf:about=\"\" "
                        "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" " +
                        properties + "/>\n" + kXmpTail)
                           .constData());
    };
    // A readable EXIF without GPS. In the XMP rows that use it, the answer can come only from the
    // XMP.
    Bytes cut = exifWithGps(true, false, false);
    QVERIFY(removeGps(cut));
    QTest::newRow("EXIF GPS position") << exifWithGps(true, false, true) << Bytes() << true;
    QTest::newRow("EXIF GPS position, big-endian")
        << exifWithGps(false, true, false) << Bytes() << true;
    // Only the version and the date stamp: a GPS IFD is present, yet it gives no position.
    QTest::newRow("EXIF GPS time only")
        << exifWithGpsTags({{0x0000, 1, 4, Bytes{2, 3, 0, 0}}, {0x001D, 2, 11, text("2024:05:06")}})
        << Bytes() << false;
    QTest::newRow("EXIF GPS longitude only")
        << exifWithGpsTags({{0x0004, 5, 3, Bytes(24, 1)}}) << Bytes() << true;
    QTest::newRow("EXIF without GPS") << cut << Bytes() << false;
    QTest::newRow("XMP GPS") << Bytes() << xmp("exif:GPSLatitude=\"44,51.0N\"") << true;
    QTest::newRow("XMP city") << cut << xmp("photoshop:City=\"Paris\"") << true;
    QTest::newRow("XMP without location") << cut << xmp("exif:UserComment=\"hi\"") << false;
    QTest::newRow("nothing") << Bytes() << Bytes() << false;
    const Bytes whole = exifWithGps(true, false, false);
    // Twenty bytes hold the 8-byte header, the entry count and 10 bytes of the first 12-byte
    // entry, so IFD0 promises five entries and ends inside the first.
    QTest::newRow("damaged EXIF") << Bytes(whole.begin(), whole.begin() + 20) << Bytes() << false;
}

void TestMetadataFilter::saysWhereTaken() {
    QFETCH(Bytes, exif);
    QFETCH(Bytes, xmp);
    QFETCH(bool, where);
    // The namespace is needed because inside this class the plain name means the test function
    // itself.
    QCOMPARE(heifconvert::saysWhereTaken(exif, xmp), where);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMetadataFilter)
#include "tst_metadata_filter.moc"
