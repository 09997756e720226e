// SPDX-License-Identifier: GPL-3.0-or-later
// A notification on the desktop (org.freedesktop.Notifications on the session bus), for news
// the user may miss while the program's window is not in front, such as the end of a long run.
// Without a session bus, or a notification server on it, nothing is shown and nothing waits.
//
// Threads: the thread that made the object.
#pragma once

#include <QDBusConnection>
#include <QString>

class DesktopNotifier {
public:
    // bus: where the notification server is; tests give a bus of their own.
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether a bus is there to send to (a server on it is not waited for).
    bool available() const { return bus_.isConnected(); }
    // Sends the notification without waiting for the server's answer: a server that never
    // answers costs nothing. Returns whether it was sent.
    bool notify(const QString& summary, const QString& body, const QString& icon = {});

private:
    QDBusConnection bus_;
};
