// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/helper_heif_service.h"

#include "core/readers/heif_helper_protocol.h"
#include "core/readers/heif_read_ahead.h"

#include <conversion_memory.h>
#include <staged_outputs.h>

#include <QFileInfo>
#include <QThread>
#include <cstdlib>

namespace {

// The helpers convert: they get the conversion's malloc settings from the start, instead of
// starting themselves a second time to apply them (which loads every library twice).
QList<QByteArray> helperEnvironment() {
    const std::string tunables = heifconvert::conversionTunables(std::getenv("GLIBC_TUNABLES"));
    if (tunables.empty())
        return {};
    return {QByteArray("GLIBC_TUNABLES=") + QByteArray::fromStdString(tunables)};
}

// A helper's answer to a read request, or why there is none (`failure`: the helper's fate).
HeifReadAhead::Answer readAnswer(const std::optional<QByteArray>& reply, const QString& failure) {
    if (!reply)
        return ReaderError(QStringLiteral("Could not read HEIF/AVIF file The reader stopped "
                                          "unexpectedly on this file: ") +
                           failure);
    const std::optional<HeifReadAnswer> answer = HeifReadAnswer::decode(*reply);
    if (!answer)
        return ReaderError(
            QStringLiteral("Could not read HEIF/AVIF file The reader sent a damaged answer"));
    if (!answer->ok)
        return ReaderError(answer->error);
    return answer->info;
}

} // namespace

HelperHeifService::HelperHeifService(const QString& hostProgram)
    : pool_(hostProgram, QStringList{}, helperEnvironment()) {}

void HelperHeifService::prestart(int count) {
    pool_.prestart(count);
}

int HelperHeifService::helpersStarted() const {
    return pool_.startedCount();
}

HeifFileInfo HelperHeifService::inspectFile(const QString& fileName) const {
    QString failure;
    const std::optional<QByteArray> reply =
        pool_.call(HeifReadRequest{fileName}.encode(), &failure);
    HeifReadAhead::Answer answer = readAnswer(reply, failure);
    if (const ReaderError* error = std::get_if<ReaderError>(&answer))
        throw *error;
    return std::get<HeifFileInfo>(std::move(answer));
}

std::unique_ptr<HeifReadAhead> HelperHeifService::readAhead(const QStringList& fileNames) const {
    // Only regular files: a helper reading a named pipe would wait for ever.
    QStringList files;
    for (const QString& f : fileNames)
        if (QFileInfo(f).isFile())
            files.append(f);
    auto ahead = std::make_unique<HeifReadAhead>();
    if (files.isEmpty())
        return ahead;
    std::vector<QByteArray> requests;
    requests.reserve(std::size_t(files.size()));
    for (const QString& f : files)
        requests.push_back(HeifReadRequest{f}.encode());
    // One helper per core: reading is short work, so the helpers keep the cores busy.
    std::vector<QString> failures;
    const std::vector<std::optional<QByteArray>> replies =
        pool_.callMany(requests, QThread::idealThreadCount(), &failures);
    for (qsizetype i = 0; i < files.size(); ++i)
        ahead->add(files[i], readAnswer(replies[std::size_t(i)], failures[std::size_t(i)]));
    return ahead;
}

std::optional<Thumbnail> HelperHeifService::thumbnail(const QString& path, int maxEdge) const {
    const std::optional<QByteArray> reply =
        pool_.call(HeifThumbnailRequest{path, qint32(maxEdge)}.encode());
    if (!reply)
        return std::nullopt;
    std::optional<HeifThumbnailAnswer> answer = HeifThumbnailAnswer::decode(*reply);
    return answer ? std::move(answer->thumbnail) : std::nullopt;
}

PhotoFacts HelperHeifService::photoFacts(const QString& path) const {
    const std::optional<QByteArray> reply = pool_.call(HeifPhotoFactsRequest{path}.encode());
    if (!reply)
        return {};
    std::optional<HeifPhotoFactsAnswer> answer = HeifPhotoFactsAnswer::decode(*reply);
    return answer ? std::move(answer->facts) : PhotoFacts{};
}

ConvertOutcome HelperHeifService::convert(const ConvertCall& call) const {
    const HeifConvertRequest request{call};
    qint64 helper = 0;
    const std::optional<QByteArray> reply = pool_.call(request.encode(), nullptr, &helper);
    if (!reply) {
        // The helper died (crashed, or killed during a stop) before it could remove the files
        // it was writing.
        if (helper > 0)
            heifconvert::removeStagedOutputs(call.output.constData(),
                                             static_cast<unsigned long>(helper));
        return {HEIFCONVERT_HELPER_CRASHED, {}};
    }
    const std::optional<HeifConvertAnswer> answer = HeifConvertAnswer::decode(*reply);
    if (!answer)
        return {HEIFCONVERT_INTERNAL_ERROR, QStringLiteral("the helper's answer was damaged")};
    return answer->outcome;
}
