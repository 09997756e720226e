#include "core/readers/heif_helper_protocol.h"

#include <QIODevice>

// The encodings of the values the answers carry. In the global namespace, where QList's stream
// operators find them by argument lookup.
static QDataStream& operator<<(QDataStream& out, const ImageInfo& info) {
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
    if (t.width <= 0 || t.height <= 0 || t.rgba.size() != qsizetype(t.width) * t.height * 4)
        in.setStatus(QDataStream::ReadCorruptData);
    return in;
}

static QDataStream& operator<<(QDataStream& out, const PhotoFacts& f) {
    return out << f.dateTaken << f.camera << f.lens << f.exposure << f.colourSpaces;
}

static QDataStream& operator>>(QDataStream& in, PhotoFacts& f) {
    return in >> f.dateTaken >> f.camera >> f.lens >> f.exposure >> f.colourSpaces;
}

namespace {

// Bytes written through a stream; `write` puts the fields in.
template <class Write> QByteArray encoded(Write write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

QDataStream& operator<<(QDataStream& out, HeifHelperKind kind) {
    return out << quint8(kind);
}

} // namespace

HeifHelperKind readHeifHelperKind(QDataStream& in) {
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

QByteArray HeifConvertRequest::encode() const {
    return encoded([&](QDataStream& out) {
        out << HeifHelperKind::Convert << input << output << quality << flags;
    });
}

HeifConvertRequest HeifConvertRequest::decode(QDataStream& in) {
    HeifConvertRequest request;
    in >> request.input >> request.output >> request.quality >> request.flags;
    return request;
}

QByteArray HeifConvertAnswer::encode() const {
    return encoded([&](QDataStream& out) { out << code; });
}

std::optional<HeifConvertAnswer> HeifConvertAnswer::decode(const QByteArray& bytes) {
    QDataStream in(bytes);
    HeifConvertAnswer answer;
    in >> answer.code;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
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
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return answer;
}
