// The desktop notification reaches a notification server on the session bus with the program's
// name, the summary and the text, and costs nothing where there is no bus or no server.
#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

// Stands for the desktop's notification server.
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

class TestDesktopNotifier : public QObject {
    Q_OBJECT
private slots:
    void testReachesTheServer() {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed; no bus to send over");
        QVERIFY(daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        {
            QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("srv"));
            QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("cli"));
            QVERIFY(server.isConnected() && client.isConnected());

            // No server yet: the call is sent, nothing waits for an answer that never comes.
            DesktopNotifier notifier(client);
            QVERIFY(notifier.available());
            QElapsedTimer clock;
            clock.start();
            QVERIFY(notifier.notify(QStringLiteral("early"), QStringLiteral("nobody listens")));
            QVERIFY(clock.elapsed() < 1000);

            FakeNotificationServer fake;
            QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
            QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                          QDBusConnection::ExportAllSlots));
            QVERIFY(notifier.notify(QStringLiteral("Conversion finished"),
                                    QStringLiteral("12 of 12 files converted"),
                                    QStringLiteral("lumaport")));
            QTRY_COMPARE(fake.calls.size(), 1);
            const FakeNotificationServer::Call& c = fake.calls.first();
            QCOMPARE(c.app, QStringLiteral("Lumaport"));
            QCOMPARE(c.summary, QStringLiteral("Conversion finished"));
            QCOMPARE(c.body, QStringLiteral("12 of 12 files converted"));
            QCOMPARE(c.icon, QStringLiteral("lumaport"));
            QVERIFY(c.hints.contains(QStringLiteral("desktop-entry")));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("srv"));
        QDBusConnection::disconnectFromBus(QStringLiteral("cli"));
        daemon.kill();
        daemon.waitForFinished();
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
