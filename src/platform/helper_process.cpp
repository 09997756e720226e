// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/helper_process.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <thread>

#ifdef Q_OS_WIN
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// A reply larger than this is a broken helper, not a real answer.
constexpr quint32 kMaxFrame = 64u << 20;
// Requests sent ahead of the answers in a pipelined exchange: enough that the helper never
// waits, few enough that neither side's socket or pipe buffer can fill up and stall both.
constexpr std::size_t kInFlight = 8;

// Moves all `size` bytes with `step`, one system call at a time (it returns the bytes moved, 0
// at the end of the stream, or less on an error); false when the other end is gone.
template <class Byte, class Step> bool moveAll(Byte* data, size_t size, Step step) {
    while (size > 0) {
        const auto n = step(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

#ifdef Q_OS_WIN
// The pipes' buffers: several requests and replies fit without either side waiting.
constexpr DWORD kPipeBuffer = 64 * 1024;

unsigned chunk(size_t size) {
    return unsigned(std::min<size_t>(size, 1u << 30));
}

// A helper that is gone breaks the pipe: an error, never a signal.
bool writeAll(int fd, const char* data, size_t size) {
    return moveAll(data, size, [fd](const char* d, size_t n) { return ::_write(fd, d, chunk(n)); });
}

bool readAll(int fd, char* data, size_t size) {
    return moveAll(data, size, [fd](char* d, size_t n) { return ::_read(fd, d, chunk(n)); });
}
#else
bool writeAll(int fd, const char* data, size_t size) {
    return moveAll(data, size, [fd](const char* d, size_t n) {
        ssize_t moved;
        do {
            moved = ::send(fd, d, n, MSG_NOSIGNAL);
            if (moved < 0 && errno == ENOTSOCK)
                moved = ::write(fd, d, n); // a helper's output may be a pipe when started by hand
        } while (moved < 0 && errno == EINTR);
        return moved;
    });
}

bool readAll(int fd, char* data, size_t size) {
    return moveAll(data, size, [fd](char* d, size_t n) {
        ssize_t moved;
        do
            moved = ::read(fd, d, n);
        while (moved < 0 && errno == EINTR);
        return moved;
    });
}
#endif

// One argument as the C runtime's command-line splitter reads it back.
QString quotedArgument(const QString& argument) {
    const bool plain =
        !argument.isEmpty() && std::none_of(argument.begin(), argument.end(), [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'"';
        });
    if (plain)
        return argument;
    QString quoted(u'"');
    qsizetype backslashes = 0;
    for (QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they stay.
        quoted += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\'); // before the closing quote
    quoted += u'"';
    return quoted;
}

} // namespace

QList<QByteArray> mergedEnvironment(const QList<QByteArray>& base,
                                    const QList<QByteArray>& overrides) {
    auto nameOf = [](const QByteArray& entry) { return entry.left(entry.indexOf('=')); };
    QList<QByteArray> merged;
    for (const QByteArray& entry : base) {
        const QByteArray name = nameOf(entry);
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const QByteArray& o) { return nameOf(o) == name; }))
            merged << entry;
    }
    return merged << overrides;
}

QString windowsCommandLine(const QString& program, const QStringList& arguments) {
    QStringList parts{quotedArgument(QDir::toNativeSeparators(program))};
    for (const QString& a : arguments)
        parts << quotedArgument(a);
    return parts.join(u' ');
}

bool writeFrame(int fd, const QByteArray& bytes) {
    const quint32 size = quint32(bytes.size());
    const unsigned char header[4] = {static_cast<unsigned char>(size & 0xff),
                                     static_cast<unsigned char>((size >> 8) & 0xff),
                                     static_cast<unsigned char>((size >> 16) & 0xff),
                                     static_cast<unsigned char>((size >> 24) & 0xff)};
    return writeAll(fd, reinterpret_cast<const char*>(header), 4) &&
           writeAll(fd, bytes.constData(), size_t(bytes.size()));
}

std::optional<QByteArray> readFrame(int fd) {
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
}

int helperRequestChannel() {
#ifdef Q_OS_WIN
    // A helper that crashes or aborts ends at once, without a dialog nobody would answer.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::_set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
    ::_setmode(0, _O_BINARY);
    return 0;
#else
    return STDIN_FILENO;
#endif
}

int helperReplyChannel() {
#ifdef Q_OS_WIN
    ::_setmode(1, _O_BINARY);
    return 1;
#else
    return STDOUT_FILENO;
#endif
}

HelperProcess::~HelperProcess() {
    reap();
}

std::unique_ptr<HelperProcess> HelperProcess::start(const QString& program,
                                                    const QStringList& arguments,
                                                    const QList<QByteArray>& environment,
                                                    QString* error) {
#ifdef Q_OS_WIN
    // The helpers' only settings from the environment are Linux malloc tunables: they inherit
    // the program's environment as it is.
    Q_UNUSED(environment);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE toChild[2] = {nullptr, nullptr};   // the child reads [0], we write [1]
    HANDLE fromChild[2] = {nullptr, nullptr}; // we read [0], the child writes [1]
    auto closeAll = [&] {
        for (HANDLE h : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            if (h)
                ::CloseHandle(h);
    };
    if (!::CreatePipe(&toChild[0], &toChild[1], &inheritable, kPipeBuffer) ||
        !::CreatePipe(&fromChild[0], &fromChild[1], &inheritable, kPipeBuffer)) {
        if (error)
            *error = qt_error_string(int(::GetLastError()));
        closeAll();
        return nullptr;
    }
    ::SetHandleInformation(toChild[1], HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(fromChild[0], HANDLE_FLAG_INHERIT, 0);

    // Only the child's two ends are inherited, even while other threads start helpers too.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBytes(listSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    HANDLE inherited[2] = {toChild[0], fromChild[1]};
    BOOL ok = ::InitializeProcThreadAttributeList(attributes, 1, 0, &listSize) &&
              ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                          inherited, sizeof(inherited), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = toChild[0];
    startup.StartupInfo.hStdOutput = fromChild[1];
    startup.lpAttributeList = attributes;
    const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
    std::wstring commandLine = windowsCommandLine(program, arguments).toStdWString();
    PROCESS_INFORMATION started{};
    if (ok)
        ok = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                              &startup.StartupInfo, &started);
    const DWORD failure = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    ::CloseHandle(toChild[0]);
    ::CloseHandle(fromChild[1]);
    toChild[0] = fromChild[1] = nullptr;
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(program, qt_error_string(int(failure)));
        closeAll();
        return nullptr;
    }
    ::CloseHandle(started.hThread);
    const int writeFd = ::_open_osfhandle(intptr_t(toChild[1]), _O_BINARY | _O_WRONLY);
    const int readFd = ::_open_osfhandle(intptr_t(fromChild[0]), _O_BINARY | _O_RDONLY);
    return std::unique_ptr<HelperProcess>(new HelperProcess(
        std::intptr_t(started.hProcess), qint64(started.dwProcessId), readFd, writeFd));
#else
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
    QList<QByteArray> base;
    for (char** e = environ; e && *e; ++e)
        base << QByteArray(*e);
    QList<QByteArray> env = mergedEnvironment(base, environment);
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child's end becomes its standard input and output; dup2 clears close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
        return nullptr;
    }
    return std::unique_ptr<HelperProcess>(new HelperProcess(pid, pid, fds[0], fds[0]));
#endif
}

std::optional<QByteArray> HelperProcess::call(const QByteArray& request) {
    if (!alive())
        return std::nullopt;
    if (writeFrame(writeFd_, request)) {
        if (auto reply = readFrame(readFd_))
            return reply;
    }
    reap();
    return std::nullopt;
}

std::size_t HelperProcess::callPipelined(const std::vector<QByteArray>& requests, std::size_t from,
                                         std::size_t end,
                                         std::vector<std::optional<QByteArray>>& replies) {
    std::size_t sent = from;
    for (std::size_t next = from; next < end; ++next) {
        while (alive() && sent < end && sent < next + kInFlight) {
            if (!writeFrame(writeFd_, requests[sent]))
                break; // the helper is gone: what it answered before still arrives
            ++sent;
        }
        std::optional<QByteArray> reply = alive() ? readFrame(readFd_) : std::nullopt;
        if (!reply) {
            reap();
            return next;
        }
        replies[next] = std::move(reply);
    }
    return end;
}

int currentThreadPriority() {
#ifdef Q_OS_WIN
    return ::GetThreadPriority(::GetCurrentThread());
#else
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    return errno == 0 ? nice : 0;
#endif
}

bool HelperProcess::setPriority(int priority) {
    priority_ = priority;
    if (process_ == -1)
        return false;
#ifdef Q_OS_WIN
    // A process has one class for all its threads. Above "high" is real-time, which needs a
    // privilege and can starve the system: time-critical work gets "high".
    DWORD priorityClass = NORMAL_PRIORITY_CLASS;
    if (priority <= THREAD_PRIORITY_IDLE)
        priorityClass = IDLE_PRIORITY_CLASS;
    else if (priority < THREAD_PRIORITY_NORMAL)
        priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
    else if (priority == THREAD_PRIORITY_ABOVE_NORMAL)
        priorityClass = ABOVE_NORMAL_PRIORITY_CLASS;
    else if (priority > THREAD_PRIORITY_ABOVE_NORMAL)
        priorityClass = HIGH_PRIORITY_CLASS;
    return ::SetPriorityClass(HANDLE(process_), priorityClass) != 0;
#else
    // A nice value belongs to a thread: each one the helper has now, and the threads it makes
    // later take their maker's.
    QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(processId_))
                              .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        threads << QString::number(processId_);
    bool all = true;
    for (const QString& thread : threads)
        if (::setpriority(PRIO_PROCESS, id_t(thread.toInt()), priority) != 0 && errno != ESRCH)
            all = false;
    return all;
#endif
}

void HelperProcess::reap() {
    // Closing our ends is the helper's signal to leave; one that hangs is stopped.
#ifdef Q_OS_WIN
    if (writeFd_ >= 0 && writeFd_ != readFd_)
        ::_close(writeFd_);
    if (readFd_ >= 0)
        ::_close(readFd_);
    readFd_ = writeFd_ = -1;
    if (process_ != -1) {
        const HANDLE process = HANDLE(process_);
        if (::WaitForSingleObject(process, 1000) != WAIT_OBJECT_0) {
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, INFINITE);
        }
        DWORD code = 0;
        if (!::GetExitCodeProcess(process, &code))
            ending_ = QStringLiteral("unknown");
        else if (code >= 0xC0000000u) // an access violation and the like
            ending_ = QStringLiteral("exception 0x%1").arg(quint32(code), 8, 16, QChar(u'0'));
        else
            ending_ = QStringLiteral("exit code %1").arg(quint32(code));
        ::CloseHandle(process);
        process_ = -1;
    }
#else
    if (writeFd_ >= 0 && writeFd_ != readFd_)
        ::close(writeFd_);
    if (readFd_ >= 0)
        ::close(readFd_);
    readFd_ = writeFd_ = -1;
    if (process_ > 0) {
        const pid_t pid = pid_t(process_);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 200 && done == 0; ++i) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0)
                ::usleep(i < 20 ? 500 : 5000);
        }
        if (done == 0) {
            ::kill(pid, SIGKILL);
            done = ::waitpid(pid, &status, 0);
        }
        if (done > 0 && WIFSIGNALED(status))
            ending_ = QStringLiteral("signal %1").arg(WTERMSIG(status));
        else if (done > 0 && WIFEXITED(status))
            ending_ = QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
        else
            ending_ = QStringLiteral("unknown");
        process_ = -1;
    }
#endif
}
