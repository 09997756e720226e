// SPDX-License-Identifier: GPL-3.0-or-later
// A private session bus (dbus-daemon) with a stand-in for the desktop's notification server, so
// that a test sees the notifications the program sends.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QVariantMap>

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, icon, summary, body;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        calls.append({app, icon, summary, body, hints});
        return uint(calls.size());
    }
};

// Starts a bus of its own; `client` is the connection the program side sends over, and the
// server is registered on a second connection once serve() is called.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool started() const { return !address_.isEmpty(); }
    QDBusConnection client() const;
    // Puts the fake server on the bus; false when it could not be registered.
    bool serve(FakeNotificationServer& server);

private:
    QProcess daemon_;
    QString address_;
};
