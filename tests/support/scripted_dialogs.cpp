// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted_dialogs.h"

// Each dialog method takes the same path: it fills a DialogRequest, appends it to `requests`,
// calls `onRequest` if set, and only then takes an answer. The hook can therefore still push the
// answer to the request it is looking at. One queue serves all kinds of dialog, so answers must be
// pushed in the order the dialogs will open. With the queue empty, a message box answers MsgOk, a
// task dialog its first button (0 if it lists none), and the file dialogs act as cancelled.
DialogAnswer ScriptedDialogs::next(int fallbackButton) {
    if (answers_.isEmpty())
        return DialogAnswer{fallbackButton, false, {}};
    return answers_.takeFirst();
}

int ScriptedDialogs::messageBox(QWidget* owner, const QString& caption, const QString& text,
                                MsgIcon icon, int buttons) {
    DialogRequest r;
    r.kind = QStringLiteral("message");
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.owned = owner != nullptr;
    requests.append(r);
    if (onRequest)
        onRequest(r);
    return next(MsgOk).button;
}

int ScriptedDialogs::taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) {
    DialogRequest r;
    r.kind = QStringLiteral("task");
    r.caption = spec.caption;
    r.text = spec.title;
    r.icon = spec.icon;
    r.task = spec;
    r.owned = owner != nullptr;
    // Read before the answer overwrites the same variable; a null pointer is recorded as false.
    r.verificationIn = verification && *verification;
    requests.append(r);
    if (onRequest)
        onRequest(r);
    const DialogAnswer a = next(spec.buttons.isEmpty() ? 0 : spec.buttons.first().first);
    // An answer from pushButton, or an empty queue, writes false here even if the box came in
    // ticked.
    if (verification)
        *verification = a.verification;
    return a.button;
}

QStringList ScriptedDialogs::getOpenFileNames(QWidget* owner, const QString& caption,
                                              const QString& dir, const QString& filter) {
    DialogRequest r;
    r.kind = QStringLiteral("open");
    r.caption = caption;
    r.text = dir;
    r.filter = filter;
    r.owned = owner != nullptr;
    requests.append(r);
    if (onRequest)
        onRequest(r);
    return next(0).files;
}

QString ScriptedDialogs::getSaveFileName(QWidget* owner, const QString& caption, const QString& dir,
                                         const QString& filter, const QString& defaultSuffix) {
    DialogRequest r;
    r.kind = QStringLiteral("save");
    r.caption = caption;
    r.text = dir;
    r.filter = filter;
    r.defaultSuffix = defaultSuffix;
    r.owned = owner != nullptr;
    requests.append(r);
    if (onRequest)
        onRequest(r);
    // Of a scripted answer with several files only the first is returned.
    const auto files = next(0).files;
    return files.isEmpty() ? QString() : files.first();
}

QString ScriptedDialogs::getExistingDirectory(QWidget* owner, const QString& caption,
                                              const QString& dir) {
    DialogRequest r;
    r.kind = QStringLiteral("folder");
    r.caption = caption;
    r.text = dir;
    r.owned = owner != nullptr;
    requests.append(r);
    if (onRequest)
        onRequest(r);
    const auto files = next(0).files;
    return files.isEmpty() ? QString() : files.first();
}
