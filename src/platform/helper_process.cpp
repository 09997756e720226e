#include "platform/helper_process.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <thread>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// A reply larger than this is a broken helper, not a real answer.
constexpr quint32 kMaxFrame = 64u << 20;
// Requests sent ahead of the answers in a pipelined exchange: enough that the helper never
// waits, few enough that neither side's socket buffer can fill up and stall both.
constexpr std::size_t kInFlight = 8;

#ifndef Q_OS_WIN
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, data, size); // a helper's output may be a pipe when started by hand
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}
#endif

} // namespace

bool writeFrame(int fd, const QByteArray& bytes) {
#ifndef Q_OS_WIN
    const quint32 size = quint32(bytes.size());
    const unsigned char header[4] = {static_cast<unsigned char>(size & 0xff),
                                     static_cast<unsigned char>((size >> 8) & 0xff),
                                     static_cast<unsigned char>((size >> 16) & 0xff),
                                     static_cast<unsigned char>((size >> 24) & 0xff)};
    return writeAll(fd, reinterpret_cast<const char*>(header), 4) &&
           writeAll(fd, bytes.constData(), size_t(bytes.size()));
#else
    Q_UNUSED(fd);
    Q_UNUSED(bytes);
    return false;
#endif
}

std::optional<QByteArray> readFrame(int fd) {
#ifndef Q_OS_WIN
    unsigned char header[4];
    if (!readAll(fd, reinterpret_cast<char*>(header), 4))
        return std::nullopt;
    const quint32 size = quint32(header[0]) | quint32(header[1]) << 8 | quint32(header[2]) << 16 |
                         quint32(header[3]) << 24;
    if (size > kMaxFrame)
        return std::nullopt;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!readAll(fd, bytes.data(), size))
        return std::nullopt;
    return bytes;
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}

THelperProcess::~THelperProcess() {
    reap();
}

std::unique_ptr<THelperProcess>
THelperProcess::start(const QString& program, const QStringList& arguments, QString* error) {
#ifndef Q_OS_WIN
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argBytes{path};
    for (const QString& a : arguments)
        argBytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child's end becomes its standard input and output; dup2 clears close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
        return nullptr;
    }
    return std::unique_ptr<THelperProcess>(new THelperProcess(pid, fds[0]));
#else
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    if (error)
        *error = QStringLiteral("helper processes are not available on this system");
    return nullptr;
#endif
}

std::optional<QByteArray> THelperProcess::call(const QByteArray& request) {
    if (fd_ < 0)
        return std::nullopt;
    if (writeFrame(fd_, request)) {
        if (auto reply = readFrame(fd_))
            return reply;
    }
    reap();
    return std::nullopt;
}

std::size_t THelperProcess::callPipelined(const std::vector<QByteArray>& requests, std::size_t from,
                                          std::size_t end,
                                          std::vector<std::optional<QByteArray>>& replies) {
    std::size_t sent = from;
    for (std::size_t next = from; next < end; ++next) {
        while (fd_ >= 0 && sent < end && sent < next + kInFlight) {
            if (!writeFrame(fd_, requests[sent]))
                break; // the helper is gone: what it answered before still arrives
            ++sent;
        }
        std::optional<QByteArray> reply = fd_ >= 0 ? readFrame(fd_) : std::nullopt;
        if (!reply) {
            reap();
            return next;
        }
        replies[next] = std::move(reply);
    }
    return end;
}

void THelperProcess::reap() {
#ifndef Q_OS_WIN
    if (fd_ >= 0) {
        // Closing our end is the helper's signal to leave; one that hangs is stopped.
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 200 && done == 0; ++i) {
            done = ::waitpid(pid_t(pid_), &status, WNOHANG);
            if (done == 0)
                ::usleep(i < 20 ? 500 : 5000);
        }
        if (done == 0) {
            ::kill(pid_t(pid_), SIGKILL);
            done = ::waitpid(pid_t(pid_), &status, 0);
        }
        if (done > 0 && WIFSIGNALED(status))
            ending_ = QStringLiteral("signal %1").arg(WTERMSIG(status));
        else if (done > 0 && WIFEXITED(status))
            ending_ = QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
        else
            ending_ = QStringLiteral("unknown");
        pid_ = -1;
    }
#endif
}

THelperPool::THelperPool(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

THelperPool::~THelperPool() = default;

std::unique_ptr<THelperProcess> THelperPool::take(QString* failure) {
    {
        QMutexLocker locker(&lock_);
        if (!idle_.empty()) {
            std::unique_ptr<THelperProcess> helper = std::move(idle_.back());
            idle_.pop_back();
            return helper;
        }
    }
    QString error;
    std::unique_ptr<THelperProcess> helper = THelperProcess::start(program_, arguments_, &error);
    if (!helper) {
        if (failure)
            *failure = QStringLiteral("the helper process could not start (%1)").arg(error);
        return nullptr;
    }
    QMutexLocker locker(&lock_);
    ++started_;
    return helper;
}

void THelperPool::giveBack(std::unique_ptr<THelperProcess> helper) {
    QMutexLocker locker(&lock_);
    idle_.push_back(std::move(helper));
}

static QString stoppedUnexpectedly(const THelperProcess& helper) {
    return QStringLiteral("the helper process stopped unexpectedly (%1)")
        .arg(helper.endDescription());
}

std::optional<QByteArray> THelperPool::call(const QByteArray& request, QString* failure) {
    std::unique_ptr<THelperProcess> helper = take(failure);
    if (!helper)
        return std::nullopt;
    std::optional<QByteArray> reply = helper->call(request);
    if (!reply) {
        if (failure)
            *failure = stoppedUnexpectedly(*helper);
        return std::nullopt;
    }
    giveBack(std::move(helper));
    return reply;
}

void THelperPool::runLane(const std::vector<QByteArray>& requests, std::size_t begin,
                          std::size_t end, std::vector<std::optional<QByteArray>>& replies,
                          std::vector<QString>& failures) {
    std::size_t next = begin;
    while (next < end) {
        QString failure;
        std::unique_ptr<THelperProcess> helper = take(&failure);
        if (!helper) { // nothing can start: every request left fails the same way
            for (; next < end; ++next)
                failures[next] = failure;
            break;
        }
        next = helper->callPipelined(requests, next, end, replies);
        if (next < end) {
            failures[next] = stoppedUnexpectedly(*helper);
            ++next; // the request the helper died on is not tried again
        } else {
            giveBack(std::move(helper));
        }
    }
}

std::vector<std::optional<QByteArray>>
THelperPool::callMany(const std::vector<QByteArray>& requests, int lanes,
                      std::vector<QString>* failures) {
    std::vector<std::optional<QByteArray>> replies(requests.size());
    std::vector<QString> why(requests.size());
    const std::size_t n = requests.size();
    const std::size_t laneCount =
        std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(std::max(lanes, 1)), n));
    // Lane 0 runs on the calling thread, the others on threads of their own.
    auto lane = [&](std::size_t k) {
        runLane(requests, n * k / laneCount, n * (k + 1) / laneCount, replies, why);
    };
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < laneCount; ++k)
        others.emplace_back(lane, k);
    lane(0);
    for (std::thread& t : others)
        t.join();
    if (failures)
        *failures = std::move(why);
    return replies;
}

int THelperPool::startedCount() const {
    QMutexLocker locker(&lock_);
    return started_;
}
