// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes of lumaport-convert, each converting one file: started without a shell,
// their standard error collected, their ends reported one at a time.
//
// Threads: one thread uses a ProcessPool.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace heifconvert {

class ProcessPool {
public:
    struct Ended {
        int tag = 0;
        pid_t pid = 0;
        int exitCode = 0; // when it exited
        int signal = 0;   // when a signal ended it
        std::string errorText;
    };

    // The children learn this process's id (batch_child.h), so that they end with it.
    ProcessPool();
    ProcessPool(const ProcessPool&) = delete;
    ProcessPool& operator=(const ProcessPool&) = delete;
    ~ProcessPool(); // ends and reaps what still runs

    // Starts the program `argv[0]` (a path) with standard output discarded and standard error
    // collected; `tag` comes back with its end. Returns the system's reason when it cannot.
    std::optional<std::string> start(const std::vector<std::string>& argv, int tag);
    std::size_t running() const { return children_.size(); }
    // Waits up to timeoutMs (-1: for ever) for one to end; nothing when none did in time, a
    // signal came or one of `wakeFds` became readable.
    std::optional<Ended> waitForOne(int timeoutMs, const std::vector<int>& wakeFds = {});
    // Sends `signal` to every child still running.
    void signalAll(int signal);

private:
    struct Child {
        pid_t pid;
        int errFd;
        int tag;
        std::string errorText;
    };
    Ended reap(std::size_t index);

    std::vector<Child> children_;
    std::vector<std::string> environment_; // the children's: ours, and our process id
};

} // namespace heifconvert
