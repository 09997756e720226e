#include "core/readers/heif_helper_host.h"

#include "core/readers/heif_helper_protocol.h"
#include "core/readers/heif_helpers.h"
#include "core/readers/heif_library.h"
#include "core/readers/libheif_reader.h"
#include "core/readers/photo_facts.h"
#include "core/readers/thumbnail.h"
#include "platform/helper_process.h"

namespace {

QByteArray answerRead(const QString& fileName) {
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    try {
        LibheifReader reader(fileName);
        out << true << QString() << reader.mimeType << reader.fileSize() << reader.images();
    } catch (const ReaderError& e) {
        out << false << e.message();
    } catch (const std::exception& e) {
        out << false << QString::fromUtf8(e.what());
    }
    return reply;
}

QByteArray answerConvert(ConvertImageFunction convert, const QByteArray& input,
                         const QByteArray& output, qint32 quality, qint32 flags) {
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out << qint32(convert(input.constData(), output.constData(), quality, flags, 0));
    return reply;
}

QByteArray answerThumbnail(const QString& fileName, qint32 maxEdge) {
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    const std::optional<Thumbnail> t = readThumbnail(fileName, maxEdge);
    out << t.has_value();
    if (t)
        out << *t;
    return reply;
}

QByteArray answerPhotoFacts(const QString& fileName) {
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out << readPhotoFacts(fileName);
    return reply;
}

} // namespace

int runHeifHost(ConvertImageFunction convert,
                void (*beforeWork)(HeifHostWork work, const QString& input)) {
    enableHeifIsolation({}); // the helper does the work itself
    // Held for the helper's life, so libheif's plugins load once and not for every file.
    HeifLibrary library;
    const int requests = helperRequestChannel();
    const int replies = helperReplyChannel();
    while (auto request = readFrame(requests)) {
        QDataStream in(*request);
        quint8 op = 0;
        in >> op;
        QByteArray reply;
        if (op == kRead) {
            QString fileName;
            in >> fileName;
            if (beforeWork)
                beforeWork(HeifHostWork::Read, fileName);
            reply = answerRead(fileName);
        } else if (op == kConvert) {
            QByteArray input, output;
            qint32 quality = 0, flags = 0;
            in >> input >> output >> quality >> flags;
            if (beforeWork)
                beforeWork(HeifHostWork::Convert, QString::fromUtf8(input));
            reply = answerConvert(convert, input, output, quality, flags);
        } else if (op == kThumbnail) {
            QString fileName;
            qint32 maxEdge = 0;
            in >> fileName >> maxEdge;
            if (beforeWork)
                beforeWork(HeifHostWork::Read, fileName);
            reply = answerThumbnail(fileName, maxEdge);
        } else if (op == kPhotoFacts) {
            QString fileName;
            in >> fileName;
            if (beforeWork)
                beforeWork(HeifHostWork::Read, fileName);
            reply = answerPhotoFacts(fileName);
        } else {
            return 2; // not a request of ours
        }
        if (!writeFrame(replies, reply))
            return 0;
    }
    return 0;
}
