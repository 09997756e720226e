// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notification reaches a notification server on the session bus with the program's
// name, the summary and the text, and costs nothing where there is no bus or no server.
#include "platform/desktop_notifier.h"
#include "support/fake_notifications.h"

#include <QElapsedTimer>
#include <QtTest>

class TestDesktopNotifier : public QObject {
    Q_OBJECT
private slots:
    void testReachesTheServer() {
        PrivateBus bus;
        if (!bus.started())
            QSKIP("dbus-daemon is not installed; no bus to send over");
        // No server yet: the call is sent, and nothing waits for an answer that never comes.
        DesktopNotifier notifier(bus.client());
        QVERIFY(notifier.available());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(notifier.notify(QStringLiteral("early"), QStringLiteral("nobody listens")));
        QVERIFY(clock.elapsed() < 1000);

        FakeNotificationServer fake;
        QVERIFY(bus.serve(fake));
        QVERIFY(notifier.notify(QStringLiteral("Conversion finished"),
                                QStringLiteral("12 of 12 files converted"),
                                QStringLiteral("lumaport")));
        // The early call may still reach the server if the bus was slower than the
        // registration; only the one sent to the server counts here.
        QTRY_VERIFY(!fake.calls.isEmpty() &&
                    fake.calls.last().summary == QStringLiteral("Conversion finished"));
        const FakeNotificationServer::Call& c = fake.calls.last();
        QCOMPARE(c.app, QStringLiteral("Lumaport"));
        QCOMPARE(c.summary, QStringLiteral("Conversion finished"));
        QCOMPARE(c.body, QStringLiteral("12 of 12 files converted"));
        QCOMPARE(c.icon, QStringLiteral("lumaport"));
        QVERIFY(c.hints.contains(QStringLiteral("desktop-entry")));
    }

    void testNoBus() {
        QDBusConnection dead = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/lumaport"), QStringLiteral("dead"));
        DesktopNotifier notifier(dead);
        QVERIFY(!notifier.available());
        QVERIFY(!notifier.notify(QStringLiteral("a"), QStringLiteral("b")));
        QDBusConnection::disconnectFromBus(QStringLiteral("dead"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
