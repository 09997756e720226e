// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/photo_facts.h"

#include "core/readers/heif_library.h"

#include <photo_location.h>

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// A bounds-checked reader of a TIFF block in its own byte order.
class Tiff {
public:
    // The first four bytes settle the byte order of every later read: "II" is little-endian, "MM"
    // big-endian. The explicit length 4 is needed because the signatures contain a NUL, where a
    // plain C string would end.
    explicit Tiff(const QByteArray& bytes) : b_(bytes) {
        if (b_.startsWith(QByteArray("II*\0", 4)))
            little_ = true;
        else if (!b_.startsWith(QByteArray("MM\0*", 4)))
            valid_ = false;
    }
    // The TIFF header takes 8 bytes: the signature, then the offset of the first IFD, which
    // readExifFacts reads at 4.
    bool valid() const { return valid_ && b_.size() >= 8; }
    // Positions are 64-bit because they come from 32-bit offsets in the file: one near 4 GB plus a
    // few bytes must fail the bounds check, not wrap round to a small number.
    std::optional<quint32> u32(qint64 at) const {
        if (at < 0 || at + 4 > b_.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(b_.constData() + at);
        return little_ ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
    std::optional<quint16> u16(qint64 at) const {
        if (at < 0 || at + 2 > b_.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(b_.constData() + at);
        return little_ ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }
    // All or nothing: a range that runs past the end gives an empty array, where mid() alone would
    // return the part that exists.
    QByteArray bytes(qint64 at, qint64 n) const {
        if (at < 0 || n < 0 || at + n > b_.size())
            return {};
        return b_.mid(at, n);
    }

private:
    // A reference, not a copy, so the array given to the constructor must outlive this object.
    const QByteArray& b_;
    bool little_ = false;
    bool valid_ = true;
};

struct Entry {
    quint16 type = 0;
    // Counts values of the type, not bytes: a single rational has count 1 and takes 8 bytes.
    quint32 count = 0;
    qint64 valueAt = 0; // where the value lies: in the entry itself when it fits in 4 bytes
};

// The entries of the IFD at `at`, by tag.
QHash<quint16, Entry> readIfd(const Tiff& t, qint64 at) {
    QHash<quint16, Entry> entries;
    const auto n = t.u16(at);
    if (!n)
        return entries;
    for (int i = 0; i < *n; ++i) {
        // An IFD is a 2-byte entry count followed by 12-byte entries, each with its tag at 0, type
        // at 2, count at 4 and value or offset at 8. For an IFD at 8, entry 1 starts at 8 + 2 + 12
        // = 22.
        const qint64 e = at + 2 + qint64(i) * 12;
        const auto tag = t.u16(e), type = t.u16(e + 2);
        const auto count = t.u32(e + 4), offset = t.u32(e + 8);
        // The block ends inside this entry; the entries before it are kept.
        if (!tag || !type || !count || !offset)
            break;
        // Bytes per value, indexed by TIFF field type 1 to 12; index 0 is no type.
        static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        const int size = *type < 13 ? sizes[*type] : 0;
        // Widened first, since a 32-bit count times 8 can exceed 32 bits.
        const qint64 total = qint64(size) * *count;
        // One 16-bit value takes 2 bytes and lies at e + 8; one rational takes 8, so the field
        // holds its offset instead. The offset is not checked here but by the Tiff accessor that
        // later reads it. A repeated tag replaces the earlier entry.
        entries.insert(*tag, Entry{*type, *count, total <= 4 ? e + 8 : qint64(*offset)});
    }
    return entries;
}

QString ascii(const Tiff& t, const QHash<quint16, Entry>& ifd, quint16 tag) {
    const auto it = ifd.find(tag);
    // Type 2 is ASCII; a tag stored as another type counts as missing.
    if (it == ifd.end() || it->type != 2)
        return {};
    QByteArray text = t.bytes(it->valueAt, it->count);
    // The count normally includes the closing NUL, and some writers pad with more, so the text
    // ends at the first one.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    return QString::fromUtf8(text).simplified();
}

std::optional<double> number(const Tiff& t, const QHash<quint16, Entry>& ifd, quint16 tag) {
    const auto it = ifd.find(tag);
    if (it == ifd.end() || it->count < 1)
        return std::nullopt;
    // Reads the first value only, whatever the count: type 3 is a 16-bit integer, 4 a 32-bit one,
    // 5 a rational and 10 a signed rational. Other types give nothing.
    switch (it->type) {
    case 3:
        if (auto v = t.u16(it->valueAt))
            return double(*v);
        break;
    case 4:
        if (auto v = t.u32(it->valueAt))
            return double(*v);
        break;
    case 5:
    case 10: {
        // A rational is two 32-bit numbers, numerator first. A zero denominator counts as no
        // value, so callers never see infinity or NaN.
        const auto num = t.u32(it->valueAt), den = t.u32(it->valueAt + 4);
        if (!num || !den || *den == 0)
            break;
        // The same 32 bits read as signed: 0xFFFFFFFF is -1 here, not 4294967295.
        if (it->type == 10)
            return double(qint32(*num)) / double(qint32(*den));
        return double(*num) / double(*den);
    }
    default:
        break;
    }
    return std::nullopt;
}

// "1/120 s" below a second, "2 s" or "2.5 s" above.
QString exposureTime(double seconds) {
    if (seconds <= 0)
        return {};
    if (seconds < 1.0)
        return QStringLiteral("1/%1 s").arg(qRound(1.0 / seconds));
    return QStringLiteral("%1 s").arg(QString::number(seconds, 'g', 3));
}

// An EXIF date "2018:07:27 14:10:06" as "2018-07-27 14:10:06".
QString exifDate(QString text) {
    // Changes only the two colons of the date; those of the time stay. Text of another shape
    // passes through as it is.
    if (text.size() >= 10 && text[4] == u':' && text[7] == u':') {
        text[4] = u'-';
        text[7] = u'-';
    }
    // A year of zeros means that the date is not known, so it is shown as none.
    return text.startsWith(QLatin1String("0000")) ? QString() : text;
}

// The TIFF block of an EXIF item as HEIF stores it: a 4-byte offset to the TIFF header first.
QByteArray tiffOfHeifExif(const QByteArray& item) {
    if (item.size() < 4)
        return {};
    // The offset counts from the end of its own 4 bytes: with a value of 6, the TIFF block starts
    // at byte 10 of the item.
    const quint32 skip = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(item.constData()));
    if (qint64(skip) + 4 >= item.size())
        return {};
    return item.mid(4 + skip);
}

// The first metadata block of the image of `type` ("Exif", "mime") and, when given, content
// type; empty when it has none or it cannot be read.
QByteArray metadataBlock(heif_image_handle* h, const char* type, const char* contentType) {
    const int n = heif_image_handle_get_number_of_metadata_blocks(h, type);
    if (n <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(n));
    heif_image_handle_get_list_of_metadata_block_IDs(h, type, ids.data(), n);
    for (const heif_item_id id : ids) {
        // Without a content type the first block that is not empty and can be read is taken; one
        // that fails does not end the search.
        if (contentType) {
            const char* content = heif_image_handle_get_metadata_content_type(h, id);
            if (!content || qstrcmp(content, contentType) != 0)
                continue;
        }
        QByteArray block(qsizetype(heif_image_handle_get_metadata_size(h, id)), '\0');
        if (!block.isEmpty() &&
            heif_image_handle_get_metadata(h, id, block.data()).code == heif_error_Ok)
            return block;
    }
    return {};
}

std::vector<uint8_t> bytesOf(const QByteArray& block) {
    return std::vector<uint8_t>(block.cbegin(), block.cend());
}

// An ICC profile's own description goes first. When there is no such profile, or it yields no
// name, the nclx description is tried.
QString colourSpaceOf(heif_image_handle* h) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(h)), '\0');
        if (!icc.isEmpty() &&
            heif_image_handle_get_raw_color_profile(h, icc.data()).code == heif_error_Ok)
            if (QString name = iccDescription(icc); !name.isEmpty())
                return name;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
        QString name = nclxColourSpace(nclx->color_primaries, nclx->transfer_characteristics);
        // The caller owns the nclx struct; the name is already a separate string, so it outlasts
        // this call.
        heif_nclx_color_profile_free(nclx);
        return name;
    }
    return {};
}

} // namespace

void readExifFacts(const QByteArray& tiffBytes, PhotoFacts& facts) {
    const Tiff t(tiffBytes);
    if (!t.valid())
        return;
    const auto ifd0At = t.u32(4);
    if (!ifd0At)
        return;
    const QHash<quint16, Entry> ifd0 = readIfd(t, *ifd0At);
    QHash<quint16, Entry> exif;
    // The main IFD holds the camera and DateTime; tag 0x8769 gives the offset of the Exif IFD with
    // the exposure, lens and original date. Without it `exif` stays empty and the lookups there
    // find nothing.
    if (const auto it = ifd0.find(0x8769); it != ifd0.end())
        if (const auto at = t.u32(it->valueAt))
            exif = readIfd(t, *at);

    QString date = ascii(t, exif, 0x9003); // DateTimeOriginal
    // DateTime may be the time of a later edit, so it serves only when the original date is
    // missing.
    if (date.isEmpty())
        date = ascii(t, ifd0, 0x0132); // DateTime
    facts.dateTaken = exifDate(date);

    const QString make = ascii(t, ifd0, 0x010F), model = ascii(t, ifd0, 0x0110);
    // Many cameras repeat the make in the model ("Canon" "Canon EOS R5").
    facts.camera = model.startsWith(make, Qt::CaseInsensitive) || make.isEmpty()
                       ? model
                       : (model.isEmpty() ? make : make + u' ' + model);

    facts.lens = ascii(t, exif, 0xA434); // LensModel
    if (facts.lens.isEmpty())
        facts.lens = ascii(t, exif, 0xA433); // LensMake

    QStringList exposure;
    // The tags read from here on are ExposureTime, FNumber, the ISO speed and FocalLength; a
    // missing one is simply left out of the line.
    if (const auto time = number(t, exif, 0x829A))
        exposure << exposureTime(*time);
    if (const auto f = number(t, exif, 0x829D); f && *f > 0)
        exposure << QStringLiteral("f/%1").arg(QString::number(*f, 'g', 3));
    if (const auto iso = number(t, exif, 0x8827); iso && *iso > 0)
        exposure << QStringLiteral("ISO %1").arg(qRound(*iso));
    if (const auto focal = number(t, exif, 0x920A); focal && *focal > 0)
        exposure << QStringLiteral("%1 mm").arg(QString::number(*focal, 'g', 3));
    // exposureTime gives empty text for a time of zero or less; left in, it would put a stray ", "
    // at the front.
    exposure.removeAll(QString());
    facts.exposure = exposure.join(QStringLiteral(", "));
}

QString nclxColourSpace(int primaries, int transfer) {
    QString gamut;
    // Unknown primaries end the search whatever the transfer, since a curve alone does not name a
    // colour space.
    switch (primaries) {
    case 1:
        gamut = QStringLiteral("BT.709");
        break;
    case 9:
        gamut = QStringLiteral("BT.2020");
        break;
    case 11:
        gamut = QStringLiteral("DCI-P3");
        break;
    case 12:
        gamut = QStringLiteral("Display P3");
        break;
    case 5:
    case 6:
        gamut = QStringLiteral("BT.601");
        break;
    default:
        return {};
    }
    switch (transfer) {
    case 13: // the sRGB curve
        // Only BT.709 primaries with this curve make sRGB: 1/13 gives "sRGB", 12/13 "Display P3".
        return primaries == 1 ? QStringLiteral("sRGB") : gamut;
    case 16:
        return gamut + QStringLiteral(" PQ");
    case 18:
        return gamut + QStringLiteral(" HLG");
    case 8:
        return gamut + QStringLiteral(" linear");
    default:
        return gamut;
    }
}

QString iccDescription(const QByteArray& icc) {
    // An ICC profile has a 128-byte header, then a 4-byte tag count, so the tag table starts at
    // 132.
    if (icc.size() < 132)
        return {};
    const auto* b = reinterpret_cast<const uchar*>(icc.constData());
    const quint32 tags = qFromBigEndian<quint32>(b + 128);
    // The count comes from the file, so the loop also stops at the last 12-byte table entry that
    // fits in the data.
    for (quint32 i = 0; i < tags && 132 + (i + 1) * 12 <= quint32(icc.size()); ++i) {
        const uchar* e = b + 132 + i * 12;
        if (QByteArray(reinterpret_cast<const char*>(e), 4) != "desc")
            continue;
        const quint32 at = qFromBigEndian<quint32>(e + 4), size = qFromBigEndian<quint32>(e + 8);
        // Subtracting avoids at + size, which could wrap in 32 bits. The minimum of 12 covers the
        // fixed fields read below, and keeps tag.size() - 12 from going below zero.
        if (at > quint32(icc.size()) || size > quint32(icc.size()) - at || size < 12)
            return {};
        const QByteArray tag = icc.mid(at, size);
        const auto* t = reinterpret_cast<const uchar*>(tag.constData());
        if (tag.startsWith("desc")) { // ICC 2: a count, then ASCII with its NUL
            const quint32 n = qFromBigEndian<quint32>(t + 8);
            if (n > quint32(tag.size()) - 12)
                return {};
            return QString::fromLatin1(tag.mid(12, n)).remove(QChar(0)).simplified();
        }
        // 28 bytes are the 16-byte head and one 12-byte record, whose text length lies at 20 and
        // offset at 24. The length is in bytes, and the offset counts from the start of the tag.
        if (tag.startsWith("mluc") && tag.size() >= 28) { // ICC 4: the first record's UTF-16
            const quint32 len = qFromBigEndian<quint32>(t + 20);
            const quint32 off = qFromBigEndian<quint32>(t + 24);
            if (off > quint32(tag.size()) || len > quint32(tag.size()) - off)
                return {};
            QString text;
            // Two bytes make one UTF-16 unit: "Display P3" has length 20 and takes ten rounds. An
            // odd last byte is ignored.
            for (quint32 k = 0; k + 1 < len; k += 2)
                text += QChar(char16_t(qFromBigEndian<quint16>(t + off + k)));
            return text.remove(QChar(0)).simplified();
        }
        return {};
    }
    return {};
}

PhotoFacts readPhotoFacts(const QString& path) {
    PhotoFacts facts;
    // Declared before the context, so that it is destroyed after it and libheif stays initialised
    // until the context is freed.
    HeifLibrary library;
    HeifContextPtr context(heif_context_alloc());
    if (!context ||
        heif_context_read_from_file(context.get(), heifFileName(path).constData(), nullptr).code !=
            heif_error_Ok)
        return facts;
    const int count = heif_context_get_number_of_top_level_images(context.get());
    if (count <= 0)
        return facts;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count);
    heif_item_id primary = 0;
    heif_context_get_primary_image_ID(context.get(), &primary);
    // The EXIF of the primary image, else of the first image that has one.
    std::vector<int> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    // Moves the primary image's index to the front and keeps the others in file order: with ids
    // 10, 11, 12 and primary 11, `order` becomes 1, 0, 2.
    std::stable_partition(order.begin(), order.end(),
                          [&](int i) { return ids[size_t(i)] == primary; });
    bool exifRead = false;
    QByteArray tiff, xmp;
    // One empty text per image from the start, so an image skipped below still holds its place in
    // the list.
    QStringList spaces(count);
    for (int i = 0; i < count; ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_context_get_image_handle(context.get(), ids[size_t(order[size_t(i)])], &raw)
                .code != heif_error_Ok)
            continue;
        HeifHandlePtr handle(raw);
        // Stored at the image's position in the file, not at its turn in this loop.
        spaces[order[size_t(i)]] = colourSpaceOf(handle.get());
        // The XMP that goes with the photo: the primary image's, as the conversion takes it.
        if (i == 0)
            xmp = metadataBlock(handle.get(), "mime", "application/rdf+xml");
        // The loop goes on after the EXIF is found, because each image's colour space is still
        // wanted.
        if (exifRead)
            continue;
        const QByteArray item = metadataBlock(handle.get(), "Exif", nullptr);
        if (item.isEmpty())
            continue;
        tiff = tiffOfHeifExif(item);
        readExifFacts(tiff, facts);
        // Set once an Exif item has been read, even if its TIFF block gave no facts; later images
        // are then not asked.
        exifRead = true;
    }
    facts.colourSpaces = spaces;
    facts.metadata = exifRead || !xmp.isEmpty();
    // Either block may be empty here; both are passed on, as a position can stand in the EXIF or
    // in the XMP.
    facts.location = heifconvert::saysWhereTaken(bytesOf(tiff), bytesOf(xmp));
    return facts;
}
