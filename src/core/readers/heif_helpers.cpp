/*
 * Hands the reading and converting of HEIF files to a pool of helper processes, so that a file
 * which brings a helper down costs one answer and not this process. enableHeifIsolation sets or
 * clears the shared pool; the calls take their own reference to it, send a kind number with its
 * arguments and decode the reply. A HeifReadAhead asks for many files at once and keeps the
 * replies for its thread, where inspectHeifFileIsolated looks first. Without a pool, conversion
 * runs in this process.
 */
#include "core/readers/heif_helpers.h"

#include "core/readers/heif_helper_protocol.h"
#include "platform/helper_pool.h"

#include <conversion_library.h>
#include <conversion_memory.h>
#include <output_paths.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <cstdlib>
#include <memory>

namespace {

QMutex poolLock;
std::shared_ptr<HelperPool> pool;

// The counted reference keeps the pool alive for a call under way when enableHeifIsolation swaps
// it, and the lock is not held while a helper works.
std::shared_ptr<HelperPool> currentPool() {
    QMutexLocker locker(&poolLock);
    return pool;
}

// The read-ahead answers of this thread, while a HeifReadAhead lives on it.
thread_local QHash<QString, HeifReadAhead::Answer>* t_readAhead = nullptr;

QByteArray readRequest(const QString& fileName) {
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out << quint8(kRead) << fileName;
    return request;
}

// Throws in three cases: no reply, a reply carrying the reader's own message, and a description
// that does not decode.
HeifFileInfo fileInfoFrom(const std::optional<QByteArray>& reply, const QString& failure) {
    if (!reply)
        throw ReaderError(QStringLiteral("Could not read HEIF/AVIF file The reader stopped "
                                         "unexpectedly on this file: ") +
                          failure);
    QDataStream in(*reply);
    bool ok = false;
    QString message;
    in >> ok >> message;
    if (!ok)
        throw ReaderError(message);
    HeifFileInfo info;
    in >> info.mimeType >> info.fileSize >> info.images;
    if (in.status() != QDataStream::Ok)
        throw ReaderError(
            QStringLiteral("Could not read HEIF/AVIF file The reader sent a damaged answer"));
    return info;
}

// The helpers convert: they get the conversion's malloc settings from the start, instead of
// starting themselves a second time to apply them (which loads every library twice).
QList<QByteArray> helperEnvironment() {
    const std::string tunables = heifconvert::conversionTunables(std::getenv("GLIBC_TUNABLES"));
    if (tunables.empty())
        return {};
    return {QByteArray("GLIBC_TUNABLES=") + QByteArray::fromStdString(tunables)};
}

} // namespace

void enableHeifIsolation(const QString& hostProgram) {
    // Built before the lock is taken, so other threads do not wait for it. An empty program name
    // leaves it null, which turns isolation off.
    std::shared_ptr<HelperPool> fresh;
    if (!hostProgram.isEmpty())
        fresh = std::make_shared<HelperPool>(hostProgram, QStringList{}, helperEnvironment());
    QMutexLocker locker(&poolLock);
    pool = std::move(fresh);
}

void prestartHeifHelpers(int count) {
    if (auto p = currentPool())
        p->prestart(count);
}

bool heifIsolationEnabled() {
    return currentPool() != nullptr;
}

int heifHelpersStarted() {
    auto p = currentPool();
    return p ? p->startedCount() : 0;
}

HeifFileInfo inspectHeifFileIsolated(const QString& fileName) {
    if (t_readAhead) {
        const auto found = t_readAhead->find(fileName);
        if (found != t_readAhead->end()) {
            // Each answer serves once: moved out and erased, so inspecting the file again asks a
            // helper afresh.
            const HeifReadAhead::Answer answer = std::move(*found);
            t_readAhead->erase(found);
            return fileInfoFrom(answer.reply, answer.failure);
        }
    }
    auto p = currentPool();
    QString failure;
    std::optional<QByteArray> reply = p ? p->call(readRequest(fileName), &failure) : std::nullopt;
    return fileInfoFrom(reply, failure);
}

// Remembers the thread's current answers so that read-aheads can nest; while the inner one is
// installed, only its answers are looked up.
HeifReadAhead::HeifReadAhead(const QStringList& fileNames) : outer_(t_readAhead) {
    auto p = currentPool();
    if (!p || fileNames.isEmpty())
        return;
    // Only regular files: a helper reading a named pipe would wait for ever.
    QStringList files;
    for (const QString& f : fileNames)
        if (QFileInfo(f).isFile())
            files.append(f);
    std::vector<QByteArray> requests;
    requests.reserve(std::size_t(files.size()));
    for (const QString& f : files)
        requests.push_back(readRequest(f));
    // One helper per core: reading is short work, so the helpers keep the cores busy.
    std::vector<QString> failures;
    std::vector<std::optional<QByteArray>> replies =
        p->callMany(requests, QThread::idealThreadCount(), &failures);
    // Replies and failures are matched to files by index. A name listed twice keeps its later
    // reply.
    for (qsizetype i = 0; i < files.size(); ++i)
        answers_.insert(files[i],
                        Answer{std::move(replies[std::size_t(i)]), failures[std::size_t(i)]});
    // Installed last, so an exception above leaves no pointer to an object that was never
    // finished.
    t_readAhead = &answers_;
}

HeifReadAhead::~HeifReadAhead() {
    // Does nothing if the constructor returned early and installed no answers.
    if (t_readAhead == &answers_)
        t_readAhead = outer_;
}

std::optional<QByteArray> callHeifHelper(const QByteArray& request, QString* failure) {
    auto p = currentPool();
    if (!p)
        return std::nullopt;
    return p->call(request, failure);
}

int convertimageIsolated(const char* input, const char* output, int quality, int flags, int) {
    auto p = currentPool();
    if (!p) {
        const heifconvert::ConversionEntries& library = heifconvert::conversionLibrary();
        if (!library.loaded()) {
            qWarning("lumaport: %s", library.error.c_str());
            return HEIFCONVERT_INTERNAL_ERROR;
        }
        return library.convert(input, output, quality, flags, 0);
    }
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        // Ends after the flags, which HeifConvertRequest::decode accepts, leaving the later
        // options at their defaults.
        out << quint8(kConvert) << QByteArray(input) << QByteArray(output) << qint32(quality)
            << qint32(flags);
    }
    // Identifies the process whose staged files are to be removed; while it is 0 there are none to
    // look for.
    qint64 helper = 0;
    std::optional<QByteArray> reply = p->call(request, nullptr, &helper);
    if (!reply) {
        // The helper died (crashed, or killed during a stop) before it could remove the files
        // it was writing.
        if (helper > 0)
            heifconvert::removeStagedOutputs(output, static_cast<unsigned long>(helper));
        return HEIFCONVERT_HELPER_CRASHED;
    }
    QDataStream in(*reply);
    qint32 code = HEIFCONVERT_INTERNAL_ERROR;
    in >> code;
    // The status must be tested, since a failed read sets the code to 0 and so loses its starting
    // value.
    return in.status() == QDataStream::Ok ? code : HEIFCONVERT_INTERNAL_ERROR;
}
