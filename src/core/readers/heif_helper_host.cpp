// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_helper_host.h"

#include "core/readers/heif_helper_protocol.h"
#include "core/readers/in_process_heif_service.h"
#include "platform/hang_up_watch.h"
#include "platform/helper_process.h"
#include "staged_outputs.h"

#include <QCoreApplication>

namespace {

HeifReadAnswer answerRead(const HeifService& heif, const HeifReadRequest& request) {
    HeifReadAnswer answer;
    try {
        answer.info = heif.inspect(request.fileName);
        answer.ok = true;
    } catch (const ReaderError& e) {
        answer.error = e.message();
    } catch (const std::exception& e) {
        answer.error = QString::fromUtf8(e.what());
    }
    return answer;
}

// The answer to one request that starts with `kind`, its arguments read from `in`; nothing for a
// kind that is not ours.
std::optional<QByteArray> answer(const HeifService& heif, HeifHelperKind kind, QDataStream& in,
                                 void (*beforeWork)(HeifHostWork work, const QString& input),
                                 HangUpWatch& watch) {
    const auto before = [beforeWork](HeifHostWork work, const QString& input) {
        if (beforeWork)
            beforeWork(work, input);
    };
    switch (kind) {
    case HeifHelperKind::Read: {
        const HeifReadRequest request = HeifReadRequest::decode(in);
        before(HeifHostWork::Read, request.fileName);
        return answerRead(heif, request).encode();
    }
    case HeifHelperKind::Convert: {
        const HeifConvertRequest request = HeifConvertRequest::decode(in);
        before(HeifHostWork::Convert, QString::fromUtf8(request.call.input));
        // A program that has gone gets no output written long after it: what this helper has
        // staged is removed and it ends at once.
        const std::string output(request.call.output.constData(),
                                 size_t(request.call.output.size()));
        if (!watch.begin([output] {
                heifconvert::removeStagedOutputs(
                    output, static_cast<unsigned long>(QCoreApplication::applicationPid()));
            }))
            return std::nullopt;
        const ConvertOutcome outcome = heif.convert(request.call);
        watch.end();
        return HeifConvertAnswer{outcome}.encode();
    }
    case HeifHelperKind::Thumbnail: {
        const HeifThumbnailRequest request = HeifThumbnailRequest::decode(in);
        before(HeifHostWork::Read, request.fileName);
        return HeifThumbnailAnswer{heif.thumbnail(request.fileName, request.maxEdge)}.encode();
    }
    case HeifHelperKind::PhotoFacts: {
        const HeifPhotoFactsRequest request = HeifPhotoFactsRequest::decode(in);
        before(HeifHostWork::Read, request.fileName);
        return HeifPhotoFactsAnswer{heif.photoFacts(request.fileName)}.encode();
    }
    }
    return std::nullopt;
}

} // namespace

int runHeifHost(ConvertWithOptionsFunction convert,
                void (*beforeWork)(HeifHostWork work, const QString& input)) {
    // The helper does the work itself; held for its life, so libheif's plugins load once and
    // not for every file.
    const InProcessHeifService heif(convert);
    const int requests = helperRequestChannel();
    const int replies = helperReplyChannel();
    HangUpWatch watch(requests);
    while (auto request = readFrame(requests)) {
        QDataStream in(*request);
        const std::optional<QByteArray> reply =
            answer(heif, readHeifHelperKind(in), in, beforeWork, watch);
        if (!reply)
            return watch.programGone() ? 0 : 2; // or not a request of ours
        if (!writeFrame(replies, *reply))
            return 0;
    }
    return 0;
}
