// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM as a request to stop, delivered on the thread that made the object: the
// handler only writes the signal's number to a pipe, which a socket notifier reads in the
// event loop. While the object lives the signals no longer end the process by themselves.
//
// Threads: made, used and destroyed on one thread (the UI thread); the handler runs on
// whichever thread the system picks and touches nothing but the pipe.
#pragma once

#include <QObject>

#ifndef Q_OS_WIN
#include <csignal>
#endif

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    // Gives the signals their former handling back.
    ~StopSignals() override;

signals:
    // SIGINT or SIGTERM arrived (once for each, in the event loop).
    void stopRequested(int signal);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
#ifndef Q_OS_WIN
    int readEnd_ = -1; // the pipe's end the notifier reads
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
#endif
};
