// SPDX-License-Identifier: GPL-3.0-or-later
// Long-lived helper processes of our own that do work the program must survive: a helper that
// aborts or crashes costs one request, never the program.
//
// A helper reads framed requests on its standard input and writes one framed reply for each on
// its standard output (a frame: 4-byte little-endian length, then the bytes). On Linux both are
// one end of a socket pair, so a write to a dead helper fails with an error instead of a
// signal; on Windows they are two anonymous pipes, and only those two handles are inherited.
//
// Threads: a HelperProcess is used by one thread at a time (a HelperPool, helper_pool.h, shares
// helpers between threads).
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
    // The helper's process id, also after it ended.
    qint64 processId() const { return processId_; }
    // Gives the helper, every thread of it, the scheduling priority `priority` (in the terms of
    // currentThreadPriority). False when the system refuses some of it: nobody is made higher
    // than its user may set, and on Linux a nice value goes down again only with privilege.
    bool setPriority(int priority);
    // The priority last asked of the helper; none before the first.
    std::optional<int> priority() const { return priority_; }
    // How the helper ended, for messages: "signal 6", "exit code 3", "exception 0xc0000005";
    // empty while it runs.
    QString endDescription() const { return ending_; }

private:
    HelperProcess(std::intptr_t process, qint64 processId, int readFd, int writeFd)
        : process_(process), processId_(processId), readFd_(readFd), writeFd_(writeFd) {}
    void reap();

    std::intptr_t process_ = -1; // Linux: the process id; Windows: the process handle
    qint64 processId_ = 0;
    std::optional<int> priority_;
    int readFd_ = -1; // the same descriptor as writeFd_ on Linux
    int writeFd_ = -1;
    QString ending_;
};

// The calling thread's scheduling priority: Linux: its nice value; Windows: its thread priority
// (THREAD_PRIORITY_IDLE .. THREAD_PRIORITY_TIME_CRITICAL). A conversion worker runs at the level
// its run asks for, a folder scan or the properties window at normal, and so do their helpers.
int currentThreadPriority();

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
