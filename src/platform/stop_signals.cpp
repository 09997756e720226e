// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stop_signals.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The write end of the pipe, for the handler; -1 when no StopSignals lives. A handler reaches
// nothing but process-wide state, so this one value is.
std::atomic<int> signalPipe{-1};

void onSignal(int signal) {
    const int fd = signalPipe.load();
    if (fd < 0)
        return;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)::write(fd, &number, 1);
    errno = saved;
}
} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_ = fds[0];
    signalPipe = fds[1];
    notifier_ = new QSocketNotifier(qintptr(readEnd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &oldInt_);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
}

StopSignals::~StopSignals() {
    if (!notifier_)
        return;
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    const int fd = signalPipe.exchange(-1);
    ::close(fd);
    ::close(readEnd_);
}

void StopSignals::readSignal() {
    unsigned char number = 0;
    while (::read(readEnd_, &number, 1) == 1)
        emit stopRequested(int(number));
}

#else // Q_OS_WIN: a console's Ctrl+C ends the program as before

StopSignals::StopSignals(QObject* parent) : QObject(parent) {}
StopSignals::~StopSignals() = default;
void StopSignals::readSignal() {}

#endif
