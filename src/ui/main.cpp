// SPDX-License-Identifier: GPL-3.0-or-later
// The program: instance marker, application, the context with the Qt dialogs and shell, the
// main window and the message loop.
#include "core/app/app_context.h"
#include "core/app/install_layout.h"
#include "core/settings/help_tools.h"
#include "platform/console.h"
#include "platform/instance_marker.h"
#include "platform/stop_signals.h"
#include "ui/automation_dialogs.h"
#include "ui/automation_start.h"
#include "ui/file_adder.h"
#include "ui/main_window.h"
#include "ui/program_identity.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_shell.h"
#include "ui/translations.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    quietPlatformMessages(argc, argv);
    InstanceMarker marker(QStringLiteral("VELDMARK"));
    chooseAutomationPlatform(argc, argv);
    QApplication app(argc, argv);
    // The user's language, where the program has a translation for it (English is the source).
    installTranslations(app, QLocale::system());
    applyProgramIdentity();
    // Files are read and converted in helper processes: a file that crashes libheif costs
    // that file only.
    qCDebug(lcInstallLayout, "help %s", qPrintable(helpFolder()));
    std::unique_ptr<HeifService> heif =
        programHeifService(installedPartPath(InstalledPart::HeifHost));

    QtDialogs dialogs;
    // A run started by a script answers its own boxes when nobody else can.
    const bool noDisplay = runsWithoutDisplay();
    AutomationDialogs automationDialogs(dialogs, noDisplay || !standardInputIsTerminal(),
                                        noDisplay);
    QtShell shell;
    const QStringList arguments = app.arguments().mid(1);
    const bool automation = !arguments.isEmpty() && isAutomationSwitch(arguments.first());

    AppContext context(std::move(heif));
    context.setDialogs(automation ? static_cast<Dialogs*>(&automationDialogs) : &dialogs);
    context.setShell(&shell);
    {
        MainWindow w(context, arguments);
        w.adder().refuseUnrepresentableArguments(unrepresentableArguments(argc, argv));
        // A script's SIGINT or SIGTERM stops the run as "Cancel" would, with its summary.
        std::unique_ptr<StopSignals> stops;
        if (automation) {
            stops = std::make_unique<StopSignals>();
            QObject::connect(stops.get(), &StopSignals::stopRequested, &w,
                             [&w](int) { w.stopBySignal(); });
        }
        w.show();
        app.exec();
    }
    return context.state().exitCode;
}
