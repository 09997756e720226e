// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_helper_protocol.h"

#include <default_options.h>

#include <array>

#include <QIODevice>

// The encodings of the values the answers carry. In the global namespace, where QList's stream
// operators find them by argument lookup.
static QDataStream& operator<<(QDataStream& out, const ImageInfo& info) {
    // Height goes before width, and the reading operator must keep the same order: the stream
    // carries no field names, so a swap at one end would exchange the values unnoticed.
    return out << info.height << info.width << info.hasAlpha << info.hasDepth << info.lumaBits
               << info.colorProfile << info.hdr;
}

static QDataStream& operator>>(QDataStream& in, ImageInfo& info) {
    return in >> info.height >> info.width >> info.hasAlpha >> info.hasDepth >> info.lumaBits >>
           info.colorProfile >> info.hdr;
}

static QDataStream& operator<<(QDataStream& out, const Thumbnail& t) {
    return out << t.width << t.height << t.rgba << t.embedded;
}

static QDataStream& operator>>(QDataStream& in, Thumbnail& t) {
    in >> t.width >> t.height >> t.rgba >> t.embedded;
    // Four bytes a pixel, so 2 by 3 needs exactly 24. A mismatch is recorded in the stream's
    // status, which HeifThumbnailAnswer::decode checks; the product is widened first so that it
    // does not overflow an int.
    if (t.width <= 0 || t.height <= 0 || t.rgba.size() != qsizetype(t.width) * t.height * 4)
        in.setStatus(QDataStream::ReadCorruptData);
    return in;
}

static QDataStream& operator<<(QDataStream& out, const PhotoFacts& f) {
    return out << f.dateTaken << f.camera << f.lens << f.exposure << f.colourSpaces << f.metadata
               << f.location;
}

static QDataStream& operator>>(QDataStream& in, PhotoFacts& f) {
    // Must follow the order of the writing operator field by field.
    return in >> f.dateTaken >> f.camera >> f.lens >> f.exposure >> f.colourSpaces >> f.metadata >>
           f.location;
}

namespace {

// Bytes written through a stream; `write` puts the fields in.
template <class Write> QByteArray encoded(Write write) {
    QByteArray bytes;
    // No stream version is set here or in the decoders, so both ends rely on the default format of
    // the Qt they run with.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

QDataStream& operator<<(QDataStream& out, HeifHelperKind kind) {
    // One byte, the width that readHeifHelperKind takes back.
    return out << quint8(kind);
}

} // namespace

HeifHelperKind readHeifHelperKind(QDataStream& in) {
    // An empty request leaves 0, a number no kind uses, so it is refused like an unknown kind.
    quint8 kind = 0;
    in >> kind;
    return HeifHelperKind(kind);
}

QByteArray HeifReadRequest::encode() const {
    return encoded([&](QDataStream& out) { out << HeifHelperKind::Read << fileName; });
}

HeifReadRequest HeifReadRequest::decode(QDataStream& in) {
    HeifReadRequest request;
    in >> request.fileName;
    return request;
}

QByteArray HeifReadAnswer::encode() const {
    return encoded([&](QDataStream& out) {
        // The empty string holds the place of the error, so decode can read a flag and a text
        // before it knows which form it has. A failure ends after its text.
        if (ok)
            out << true << QString() << info.mimeType << info.fileSize << info.images;
        else
            out << false << error;
    });
}

std::optional<HeifReadAnswer> HeifReadAnswer::decode(const QByteArray& bytes) {
    QDataStream in(bytes);
    HeifReadAnswer answer;
    in >> answer.ok >> answer.error;
    if (!answer.ok)
        return answer;
    in >> answer.info.mimeType >> answer.info.fileSize >> answer.info.images;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return answer;
}

namespace {

// The options' fields after quality and flags, in the order they travel: the struct's own.
std::array<int*, 8> laterOptionFields(heifconvert_options& o) {
    // The order is part of the protocol: a new field belongs at the end, since one put in between
    // would shift the later values for an end built without it. The pointers lead into `o`, which
    // must outlive the array.
    return {&o.resize,           &o.resize_value,  &o.metadata,   &o.colour,
            &o.jpeg_progressive, &o.webp_lossless, &o.avif_speed, &o.png_compression};
}

} // namespace

QByteArray HeifConvertRequest::encode() const {
    return encoded([&](QDataStream& out) {
        // A copy, because laterOptionFields hands out writable pointers and the call is const
        // here.
        heifconvert_options options = call.options;
        out << HeifHelperKind::Convert << call.input << call.output << qint32(options.quality)
            << qint32(options.flags);
        const auto later = laterOptionFields(options);
        out << qint32(later.size());
        for (const int* field : later)
            out << qint32(*field);
    });
}

HeifConvertRequest HeifConvertRequest::decode(QDataStream& in) {
    HeifConvertRequest request;
    heifconvert_options& options = request.call.options;
    // Read into fixed-width values first, as encode wrote them, then handed to the options.
    qint32 quality = 0, flags = 0, count = 0;
    in >> request.call.input >> request.call.output >> quality >> flags;
    options.quality = quality;
    options.flags = flags;
    // A request that ends after the flags is complete too; the later options then keep their
    // defaults.
    if (in.atEnd())
        return request;
    in >> count;
    const auto later = laterOptionFields(options);
    // If the sender has 10 later fields, the first 8 are stored and the last 2 read and dropped;
    // if it has 5, the last 3 keep their defaults. Testing the status ends the loop once the data
    // runs out, however large the count claims to be.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 value = 0;
        in >> value;
        if (std::size_t(i) < later.size())
            *later[std::size_t(i)] = value;
    }
    return request;
}

QByteArray HeifConvertAnswer::encode() const {
    return encoded([&](QDataStream& out) { out << qint32(outcome.code) << outcome.detail; });
}

std::optional<HeifConvertAnswer> HeifConvertAnswer::decode(const QByteArray& bytes) {
    QDataStream in(bytes);
    HeifConvertAnswer answer;
    qint32 code = 0;
    in >> code;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    // The detail is optional: an answer that ends after the code is accepted without one.
    if (!in.atEnd())
        in >> answer.outcome.detail;
    answer.outcome.code = code;
    return answer;
}

QByteArray HeifThumbnailRequest::encode() const {
    return encoded(
        [&](QDataStream& out) { out << HeifHelperKind::Thumbnail << fileName << maxEdge; });
}

HeifThumbnailRequest HeifThumbnailRequest::decode(QDataStream& in) {
    HeifThumbnailRequest request;
    in >> request.fileName >> request.maxEdge;
    return request;
}

QByteArray HeifThumbnailAnswer::encode() const {
    return encoded([&](QDataStream& out) {
        // The flag tells a file without a thumbnail from one whose picture follows.
        out << thumbnail.has_value();
        if (thumbnail)
            out << *thumbnail;
    });
}

std::optional<HeifThumbnailAnswer> HeifThumbnailAnswer::decode(const QByteArray& bytes) {
    QDataStream in(bytes);
    bool has = false;
    in >> has;
    HeifThumbnailAnswer answer;
    // A sound answer that holds no thumbnail, unlike the nullopt below, which means damaged bytes.
    if (!has)
        return answer;
    Thumbnail t;
    in >> t;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    answer.thumbnail = std::move(t);
    return answer;
}

QByteArray HeifPhotoFactsRequest::encode() const {
    return encoded([&](QDataStream& out) { out << HeifHelperKind::PhotoFacts << fileName; });
}

HeifPhotoFactsRequest HeifPhotoFactsRequest::decode(QDataStream& in) {
    HeifPhotoFactsRequest request;
    in >> request.fileName;
    return request;
}

QByteArray HeifPhotoFactsAnswer::encode() const {
    return encoded([&](QDataStream& out) { out << facts; });
}

std::optional<HeifPhotoFactsAnswer> HeifPhotoFactsAnswer::decode(const QByteArray& bytes) {
    QDataStream in(bytes);
    HeifPhotoFactsAnswer answer;
    in >> answer.facts;
    // The facts travel without a flag before them, so the status is what reveals an answer cut
    // short.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return answer;
}
