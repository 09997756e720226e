// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_notifications.h"

// Starts a dbus-daemon and opens two named connections to it, one for the program side and one for
// the fake server. The address is the first line the daemon prints; if none comes in time, it
// stays empty and started() is false.
PrivateBus::PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
        return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Connection names are shared by the whole process, so only one PrivateBus should exist at a
    // time.
    QDBusConnection::connectToBus(address_, QStringLiteral("lumaport-test-client"));
    QDBusConnection::connectToBus(address_, QStringLiteral("lumaport-test-server"));
}

PrivateBus::~PrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("lumaport-test-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("lumaport-test-server"));
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished();
    }
}

QDBusConnection PrivateBus::client() const {
    return QDBusConnection(QStringLiteral("lumaport-test-client"));
}

bool PrivateBus::serve(FakeNotificationServer& server) {
    QDBusConnection bus(QStringLiteral("lumaport-test-server"));
    // The chain stops at the first failure, so the object is registered only once the service name
    // is held.
    return bus.isConnected() &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
           bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                              QDBusConnection::ExportAllSlots);
}
