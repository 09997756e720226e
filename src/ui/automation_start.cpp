#include "ui/automation_start.h"

#include "platform/console.h"

#include <QGuiApplication>

bool isAutomationSwitch(const QString& argument) {
    return argument.toUpper() == QLatin1String("/AUTOMATE");
}

void chooseAutomationPlatform(int argc, char** argv) {
    if (argc < 2 || !isAutomationSwitch(QString::fromLocal8Bit(argv[1])))
        return;
    if (environmentNamesDisplay() || qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool runsWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
