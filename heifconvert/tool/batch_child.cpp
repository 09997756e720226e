// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_child.h"

#include "staged_outputs.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace heifconvert {

bool followBatchParent(const std::string& output) {
    const char* parent = std::getenv(kBatchParentVariable);
    if (!parent || !*parent)
        return true;
    // SIGTERM is taken by the thread below only: blocked here, and so in every thread started
    // later (the library's decoding threads).
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
    // The batch starts its children from its main thread, which lives as long as the batch: the
    // signal comes when that thread, so the batch, ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // It may have ended before the request above: then its child was handed to another parent.
    if (std::to_string(::getppid()) != parent)
        return false;
    std::thread([output, term] {
        int signal = 0;
        ::sigwait(&term, &signal);
        // Nothing half-written may stay: the batch that would clear it up may be gone.
        removeStagedOutputs(output, static_cast<unsigned long>(::getpid()));
        ::signal(SIGTERM, SIG_DFL);
        ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        ::raise(SIGTERM);
        ::_exit(128 + SIGTERM);
    }).detach();
    return true;
}

namespace {
constexpr char kOutputUsed[] = "output used:";
} // namespace

void tellBatchOutputUsed(const std::string& planned, const std::string& used) {
    const char* parent = std::getenv(kBatchParentVariable);
    if (!parent || !*parent || used.empty() || used == planned)
        return;
    const std::string line = std::string(kOutputUsed) + '\0' + used + '\0';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::optional<std::string> outputUsedFrom(const std::string& childError) {
    const std::string marker = std::string(kOutputUsed) + '\0';
    const auto at = childError.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const auto from = at + marker.size();
    const auto end = childError.find('\0', from);
    if (end == std::string::npos || end == from)
        return std::nullopt;
    return childError.substr(from, end - from);
}

} // namespace heifconvert
