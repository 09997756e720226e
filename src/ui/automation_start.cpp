// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/automation_start.h"

#include "platform/console.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

// Prepares a run whose first argument is the automation switch: it picks a Qt platform, filters
// Qt's messages and finds arguments Qt would alter. The platform must be chosen before the
// application object is made, because Qt reads QT_QPA_PLATFORM at that point. The check for a
// display comes after it, since it asks which platform was loaded.
bool isAutomationSwitch(const QString& argument) {
    return argument.toUpper() == QLatin1String("/AUTOMATE");
}

void chooseAutomationPlatform(int argc, char** argv) {
    if (argc < 2 || !isAutomationSwitch(QString::fromLocal8Bit(argv[1])))
        return;
    // A display or platform the user has named wins over the offscreen default.
    if (environmentNamesDisplay() || qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool isPlatformChatter(const QString& message) {
    return message.startsWith(QLatin1String("This plugin does not support ")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

namespace {
void writeUnlessChatter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings are dropped; the same text at another severity is still written.
    if (type == QtWarningMsg && isPlatformChatter(message))
        return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void quietPlatformMessages(int argc, char** argv) {
    if (argc < 2 || !isAutomationSwitch(QString::fromLocal8Bit(argv[1])))
        return;
    qInstallMessageHandler(writeUnlessChatter);
}

bool runsWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QList<QByteArray> unrepresentableArguments(int argc, char** argv) {
    QList<QByteArray> found;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        // Decoding and encoding again must give the same bytes. With a UTF-8 codec a lone 0xFF
        // decodes to U+FFFD and comes back as EF BF BD, so it is reported.
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            found.append(raw);
    }
    return found;
}
