// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's side of dying with the program: a helper busy converting does not read its
// request channel, so it would finish (and write its output) long after a program that was
// killed. A thread watches the channel for the program's end (the other end of the socket
// closed); work that is under way then has its leftovers removed and the helper ends at once,
// and work not yet begun is never begun.
//
// Threads: the watching thread, and the helper's main thread, which brackets each piece of
// work with begin and end. Both sides take the watch's lock.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class HangUpWatch {
public:
    // Called on the watching thread, under the lock, when the program has gone while work was
    // under way; the helper process ends right after it returns.
    using Leftovers = std::function<void()>;

    // channel: the helper's request channel (a socket on Linux; elsewhere nothing is watched).
    explicit HangUpWatch(int channel);
    ~HangUpWatch();
    HangUpWatch(const HangUpWatch&) = delete;
    HangUpWatch& operator=(const HangUpWatch&) = delete;

    // False when the program has gone already: the work must not start. Otherwise, until end,
    // a hang-up runs leftovers and ends the process.
    bool begin(Leftovers leftovers);
    void end();
    // The program has closed the channel (seen by the watching thread).
    bool programGone() {
        std::lock_guard<std::mutex> guard(lock_);
        return gone_;
    }

private:
    void watch(int channel);

    std::mutex lock_;
    Leftovers leftovers_;       // set between begin and end
    bool gone_ = false;         // the program closed the channel
    int wakeFds_[2] = {-1, -1}; // wakes the watching thread when the helper ends normally
    std::thread thread_;
};
