// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop knows the program by: the desktop file its windows and its launcher entry
// name, and the icon on every window.
#include "core/app/app_context.h"
#include "platform/taskbar_progress.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/program_identity.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QtTest>

class TestProgramIdentity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void testDesktopFileName();
    void testIconDrawnFromTheLogo();
    void testEveryWindowCarriesTheIcon();
};

void TestProgramIdentity::initTestCase() {
    applyProgramIdentity();
}

void TestProgramIdentity::testDesktopFileName() {
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Lumaport"));
    // The installed packaging/lumaport.desktop.in is named after it.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("lumaport"));
    // The launcher progress names the same desktop file, so a dock shows it on our entry.
    QCOMPARE(TaskbarProgress::launcherUri(), QStringLiteral("application://") +
                                                 QGuiApplication::desktopFileName() +
                                                 QStringLiteral(".desktop"));
}

void TestProgramIdentity::testIconDrawnFromTheLogo() {
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The logo fills its square: the middle is drawn and opaque.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

void TestProgramIdentity::testEveryWindowCarriesTheIcon() {
    TestStore store;
    AppContext context;
    auto w = std::make_unique<MainWindow>(context);
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    QVERIFY(windows.size() >= 4); // the main, wait, properties and progress windows at least
    const qint64 key = QApplication::windowIcon().cacheKey();
    for (QWidget* window : windows)
        QVERIFY2(window->windowIcon().cacheKey() == key, qPrintable(window->objectName()));
}

QTEST_MAIN(TestProgramIdentity)
#include "tst_program_identity.moc"
