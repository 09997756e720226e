// Long-lived helper processes of our own that do work the program must survive: a helper that
// aborts or crashes costs one request, never the program.
//
// A helper reads framed requests on its standard input and writes one framed reply for each on
// its standard output (a frame: 4-byte little-endian length, then the bytes). Both ends are one
// end of a socket pair, so a write to a dead helper fails with an error instead of a signal.
//
// Threads: a THelperPool may be called from any number of threads at once; each call uses a
// helper of its own for its whole exchange. A THelperProcess is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class THelperProcess {
public:
    ~THelperProcess();
    THelperProcess(const THelperProcess&) = delete;
    THelperProcess& operator=(const THelperProcess&) = delete;

    // Starts `program` with `arguments` (no shell). Null with `error` set when it cannot start.
    static std::unique_ptr<THelperProcess> start(const QString& program,
                                                 const QStringList& arguments, QString* error);

    // Sends one request and waits for its reply. Empty when the helper died or broke the framing;
    // the helper is then gone for good (alive() is false).
    std::optional<QByteArray> call(const QByteArray& request);
    bool alive() const { return fd_ >= 0; }
    // How the helper ended, for messages: "signal 6", "exit code 3"; empty while it runs.
    QString endDescription() const { return ending_; }

private:
    THelperProcess(long pid, int fd) : pid_(pid), fd_(fd) {}
    void reap();

    long pid_ = -1;
    int fd_ = -1;
    QString ending_;
};

class THelperPool {
public:
    THelperPool(QString program, QStringList arguments);
    ~THelperPool();

    // Runs one request on an idle helper, starting one when none is idle. A helper that dies is
    // dropped; the next call starts a new one. Empty on a dead helper or when none can start;
    // `failure` (may be null) then says why.
    std::optional<QByteArray> call(const QByteArray& request, QString* failure = nullptr);

    // Helpers started since the pool was made (for tests and measurements).
    int startedCount() const;
    const QString& program() const { return program_; }

private:
    QString program_;
    QStringList arguments_;
    mutable QMutex lock_;
    std::vector<std::unique_ptr<THelperProcess>> idle_;
    int started_ = 0;
};

// Framing shared by the program and its helpers.
bool writeFrame(int fd, const QByteArray& bytes);
std::optional<QByteArray> readFrame(int fd);
