// Long-lived helper processes of our own that do work the program must survive: a helper that
// aborts or crashes costs one request, never the program.
//
// A helper reads framed requests on its standard input and writes one framed reply for each on
// its standard output (a frame: 4-byte little-endian length, then the bytes). On Linux both are
// one end of a socket pair, so a write to a dead helper fails with an error instead of a
// signal; on Windows they are two anonymous pipes, and only those two handles are inherited.
//
// Threads: a HelperPool may be called from any number of threads at once; each call uses a
// helper of its own for its whole exchange. A HelperProcess is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HelperProcess {
public:
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts `program` with `arguments` (no shell) and the program's environment, with the
    // NAME=value entries of `environment` added or replacing those of the same name. Null with
    // `error` set when it cannot start.
    static std::unique_ptr<HelperProcess> start(const QString& program,
                                                const QStringList& arguments,
                                                const QList<QByteArray>& environment,
                                                QString* error);

    // Sends one request and waits for its reply. Empty when the helper died or broke the framing;
    // the helper is then gone for good (alive() is false).
    std::optional<QByteArray> call(const QByteArray& request);
    // Sends requests[from, end) keeping a few in flight, so the helper goes from one to the
    // next without waiting for us; replies land in `replies` at the same places. Returns the
    // index of the first request left without a reply (end when all were answered); the helper
    // is then gone for good.
    std::size_t callPipelined(const std::vector<QByteArray>& requests, std::size_t from,
                              std::size_t end, std::vector<std::optional<QByteArray>>& replies);
    bool alive() const { return readFd_ >= 0; }
    // How the helper ended, for messages: "signal 6", "exit code 3", "exception 0xc0000005";
    // empty while it runs.
    QString endDescription() const { return ending_; }

private:
    HelperProcess(std::intptr_t process, int readFd, int writeFd)
        : process_(process), readFd_(readFd), writeFd_(writeFd) {}
    void reap();

    std::intptr_t process_ = -1; // Linux: the process id; Windows: the process handle
    int readFd_ = -1;            // the same descriptor as writeFd_ on Linux
    int writeFd_ = -1;
    QString ending_;
};

class HelperPool {
public:
    // `environment`: NAME=value entries for the helpers (see HelperProcess::start).
    HelperPool(QString program, QStringList arguments, QList<QByteArray> environment = {});
    ~HelperPool();

    // Starts helpers until `count` are idle, without waiting for them to be ready: they load
    // while the caller goes on, and the first requests find them started.
    void prestart(int count);

    // Runs one request on an idle helper, starting one when none is idle. A helper that dies is
    // dropped; the next call starts a new one. Empty on a dead helper or when none can start;
    // `failure` (may be null) then says why.
    std::optional<QByteArray> call(const QByteArray& request, QString* failure = nullptr);

    // Runs many requests, the replies in the requests' order, on up to `lanes` helpers at once,
    // each fed several requests ahead: for work made of many small requests (reading a folder of
    // files), where waiting for each answer before sending the next would cost more than the
    // work. A request whose helper dies has no reply, with its failure (as call's) in
    // `failures`; the requests after it go on in a new helper.
    std::vector<std::optional<QByteArray>> callMany(const std::vector<QByteArray>& requests,
                                                    int lanes, std::vector<QString>* failures);

    // Helpers started since the pool was made (for tests and measurements).
    int startedCount() const;
    const QString& program() const { return program_; }

private:
    // An idle helper (unless `fresh`), or a new one; null with `failure` set when none can
    // start.
    std::unique_ptr<HelperProcess> take(QString* failure, bool fresh = false);
    void giveBack(std::unique_ptr<HelperProcess> helper);
    // callMany's work for requests[begin, end) on one helper at a time.
    void runLane(const std::vector<QByteArray>& requests, std::size_t begin, std::size_t end,
                 std::vector<std::optional<QByteArray>>& replies, std::vector<QString>& failures);

    QString program_;
    QStringList arguments_;
    QList<QByteArray> environment_;
    mutable QMutex lock_;
    std::vector<std::unique_ptr<HelperProcess>> idle_;
    int started_ = 0;
};

// Framing shared by the program and its helpers.
bool writeFrame(int fd, const QByteArray& bytes);
std::optional<QByteArray> readFrame(int fd);

// The helper's side: its standard input and output, ready for binary frames. On Windows this
// also keeps a helper that crashes or aborts from waiting on an error dialog.
int helperRequestChannel();
int helperReplyChannel();

// `base` (NAME=value entries) with the entries of `overrides` added, each replacing an entry
// of the same name.
QList<QByteArray> mergedEnvironment(const QList<QByteArray>& base,
                                    const QList<QByteArray>& overrides);

// A Windows command line that the C runtime splits back into exactly `program` and `arguments`
// (quotes and backslashes escaped as CommandLineToArgvW reads them).
QString windowsCommandLine(const QString& program, const QStringList& arguments);
