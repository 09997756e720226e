// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop_notifier.h"

#include <QDBusMessage>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QDBusConnection bus) : bus_(std::move(bus)) {}

bool DesktopNotifier::notify(const QString& summary, const QString& body, const QString& icon) {
    if (!bus_.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(LUMAPORT_DESKTOP_ID));
    // The D-Bus signature follows from these C++ types, so the casts matter. Id 0 asks for a new
    // notification rather than replacing one, the empty list offers no actions, and -1 leaves the
    // display time to the server.
    call << QStringLiteral("Lumaport") << quint32(0) << icon << summary << body << QStringList()
         << hints << qint32(-1);
    // No answer is awaited; a bus without a server just drops it.
    call.setAutoStartService(true);
    // True means the message was queued, not that anything was shown.
    return bus_.send(call);
}
