// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hang_up_watch.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

HangUpWatch::HangUpWatch(int channel) {
#ifdef Q_OS_LINUX
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0)
        return;
    thread_ = std::thread([this, channel] { watch(channel); });
#else
    Q_UNUSED(channel);
#endif
}

HangUpWatch::~HangUpWatch() {
#ifdef Q_OS_LINUX
    if (thread_.joinable()) {
        // The byte ends the endless poll in watch; without it join could wait for as long as the
        // channel stays open.
        const char byte = 0;
        (void)::write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : wakeFds_)
        if (fd >= 0)
            ::close(fd);
#endif
}

void HangUpWatch::watch(int channel) {
#ifdef Q_OS_LINUX
    // POLLRDHUP: the other end closed. Requests waiting to be read (POLLIN) are not a hang-up.
    pollfd fds[2] = {{channel, POLLRDHUP, 0}, {wakeFds_[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // The wake pipe is looked at first, so a normal end wins over a hang-up reported by the
        // same poll.
        if (n < 0 || fds[1].revents)
            return;
        if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
            break;
    }
    // Held until the process exits when leftovers are set, so end cannot return while they are
    // being removed.
    std::lock_guard<std::mutex> guard(lock_);
    gone_ = true;
    if (leftovers_) {
        leftovers_();
        ::_exit(3);
    }
#else
    Q_UNUSED(channel);
#endif
}

bool HangUpWatch::begin(Leftovers leftovers) {
    // One lock spans the check and the store, so a hang-up is either seen here or finds the
    // leftovers set.
    std::lock_guard<std::mutex> guard(lock_);
    if (gone_)
        return false;
    leftovers_ = std::move(leftovers);
    return true;
}

void HangUpWatch::end() {
    std::lock_guard<std::mutex> guard(lock_);
    leftovers_ = nullptr;
}
