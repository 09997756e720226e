// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_pool.h"

#include "batch_child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs child processes and uses the pipe from each one's standard error both to collect its text
// and to notice its end. start() spawns a child and keeps the read end with its tag; waitForOne()
// polls the read ends and, at end of file, has reap() wait for the process and remove its entry.
// The environment is built once in the constructor and given to each child. The destructor signals
// the children that are left and blocks until all are reaped.
extern char** environ;

namespace heifconvert {

namespace {

// Errors worth showing are a few lines; a child gone mad is not allowed to fill memory.
constexpr std::size_t kMaxErrorText = 16 * 1024;

// Destroys the spawn actions on every way out of start(), the failing one included;
// SpawnAttributes does the same for the attributes.
struct FileActions {
    FileActions() { ::posix_spawn_file_actions_init(&actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
    posix_spawn_file_actions_t actions;
};

struct SpawnAttributes {
    SpawnAttributes() { ::posix_spawnattr_init(&attr); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr); }
    posix_spawnattr_t attr;
};

} // namespace

ProcessPool::ProcessPool() {
    // An inherited entry of this name is left out, so the one added at the end is the only one.
    // The '=' keeps variables whose longer names merely begin alike.
    const std::string name = std::string(kBatchParentVariable) + '=';
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(name, 0) != 0)
            environment_.emplace_back(*e);
    environment_.push_back(name + std::to_string(::getpid()));
}

ProcessPool::~ProcessPool() {
    signalAll(SIGTERM);
    while (!children_.empty())
        reap(0);
}

std::optional<std::string> ProcessPool::start(const std::vector<std::string>& argv, int tag) {
    int fds[2];
    // Close-on-exec, so that no child holds another child's pipe open past that one's end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    FileActions files;
    ::posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&files.actions, fds[1], STDERR_FILENO);
    // The parent catches SIGINT and SIGTERM to clean up; a child dies of them as usual.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigdefault(&attributes.attr, &defaults);
    ::posix_spawnattr_setflags(&attributes.attr, POSIX_SPAWN_SETSIGDEF);

    // These arrays only point into argv and environment_, which outlive the spawn call; a null
    // pointer must end each.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment_)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so the message is made from
    // err.
    const int err =
        ::posix_spawn(&pid, args[0], &files.actions, &attributes.attr, args.data(), env.data());
    ::close(fds[1]);
    // The parent's write end is closed by now, whatever the result: left open, it would keep the
    // read end from ever reaching end of file.
    if (err != 0) {
        ::close(fds[0]);
        return std::string("cannot start ") + argv[0] + ": " + std::strerror(err);
    }
    children_.push_back({pid, fds[0], tag, {}});
    return std::nullopt;
}

std::optional<ProcessPool::Ended> ProcessPool::waitForOne(int timeoutMs,
                                                          const std::vector<int>& wakeFds) {
    std::vector<pollfd> polls;
    for (;;) {
        if (children_.empty())
            return std::nullopt;
        // Children go first, so polls[i] belongs to children_[i], and the wake descriptors start
        // at index children_.size().
        polls.clear();
        for (const Child& c : children_)
            polls.push_back({c.errFd, POLLIN, 0});
        for (const int fd : wakeFds)
            polls.push_back({fd, POLLIN, 0});
        const int n = ::poll(polls.data(), polls.size(), timeoutMs);
        if (n <= 0)
            return std::nullopt; // the time is up, or a signal came
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (!polls[i].revents)
                continue;
            char buf[4096];
            const ssize_t got = ::read(polls[i].fd, buf, sizeof buf);
            if (got > 0) {
                std::string& text = children_[i].errorText;
                text.append(buf, std::size_t(got));
                // Text past the limit is read and dropped, not left in the pipe: a child blocked
                // on a full pipe could not end.
                if (text.size() > kMaxErrorText)
                    text.resize(kMaxErrorText);
            } else if (got == 0 || errno != EINTR) {
                // Its standard error closed: the child has ended.
                return reap(i);
            }
        }
        for (std::size_t i = children_.size(); i < polls.size(); ++i)
            if (polls[i].revents)
                return std::nullopt;
    }
}

void ProcessPool::signalAll(int signal) {
    for (const Child& c : children_)
        ::kill(c.pid, signal);
}

ProcessPool::Ended ProcessPool::reap(std::size_t index) {
    // The entry is moved out before erase, which shifts later children down by one. The read end
    // is closed before waitpid, so a child the destructor is ending cannot stay blocked writing to
    // a full pipe.
    Child child = std::move(children_[index]);
    children_.erase(children_.begin() + std::ptrdiff_t(index));
    ::close(child.errFd);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Ended ended;
    ended.tag = child.tag;
    ended.pid = child.pid;
    ended.errorText = std::move(child.errorText);
    // Just one of signal and exitCode is filled in; the other keeps its 0.
    if (WIFSIGNALED(status))
        ended.signal = WTERMSIG(status);
    else
        ended.exitCode = WEXITSTATUS(status);
    return ended;
}

} // namespace heifconvert
