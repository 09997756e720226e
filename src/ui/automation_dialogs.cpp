// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/automation_dialogs.h"

#include "platform/console.h"

namespace {

// Wraps another Dialogs object and echoes each message box and task dialog to standard error
// before deciding whether to show it. A call then either goes on to the wrapped object or returns
// a fixed answer, as the two flags set in the constructor decide. The file and folder pickers
// write no line and return an empty result when nobody can answer.
void echoBox(const QString& caption, const QString& text) {
    writeErrorLine(AutomationDialogs::boxLine(caption, text));
}

} // namespace

// A missing display implies that nobody can answer, so most methods need to test nobodyToAnswer_
// only.
AutomationDialogs::AutomationDialogs(Dialogs& shown, bool nobodyToAnswer, bool noDisplay)
    : shown_(shown), nobodyToAnswer_(nobodyToAnswer || noDisplay), noDisplay_(noDisplay) {}

QString AutomationDialogs::boxLine(const QString& caption, const QString& text) {
    // A question whose title repeats its caption says it once.
    if (caption.isEmpty() || text.startsWith(caption))
        return text;
    // Caption "Error" with text "Disk full" gives "Error: Disk full".
    return caption + QLatin1String(": ") + text;
}

int AutomationDialogs::defaultAnswer(int buttons) {
    // The order of the tests decides: MsgNo | MsgCancel gives MsgCancel. MsgOk is the result for
    // any other mask, whether or not it holds that bit.
    if (buttons & MsgCancel)
        return MsgCancel;
    if (buttons & MsgNo)
        return MsgNo;
    return MsgOk;
}

int AutomationDialogs::messageBox(QWidget* owner, const QString& caption, const QString& text,
                                  MsgIcon icon, int buttons) {
    echoBox(caption, text);
    if (nobodyToAnswer_)
        return defaultAnswer(buttons);
    return shown_.messageBox(owner, caption, text, icon, buttons);
}

int AutomationDialogs::taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) {
    QString text = spec.title;
    if (!spec.text.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + spec.text;
    echoBox(spec.caption, text);
    // Tests the narrower flag: with a display but no terminal the question is still shown. On this
    // path verification is not written, so the caller's own value stands.
    if (noDisplay_)
        return 0;
    return shown_.taskDialog(owner, spec, verification);
}

QStringList AutomationDialogs::getOpenFileNames(QWidget* owner, const QString& caption,
                                                const QString& dir, const QString& filter) {
    if (nobodyToAnswer_)
        return {};
    return shown_.getOpenFileNames(owner, caption, dir, filter);
}

QString AutomationDialogs::getSaveFileName(QWidget* owner, const QString& caption,
                                           const QString& dir, const QString& filter,
                                           const QString& defaultSuffix) {
    if (nobodyToAnswer_)
        return {};
    return shown_.getSaveFileName(owner, caption, dir, filter, defaultSuffix);
}

QString AutomationDialogs::getExistingDirectory(QWidget* owner, const QString& caption,
                                                const QString& dir) {
    if (nobodyToAnswer_)
        return {};
    return shown_.getExistingDirectory(owner, caption, dir);
}
