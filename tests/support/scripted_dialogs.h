// SPDX-License-Identifier: GPL-3.0-or-later
// A Dialogs implementation for tests: answers from a script, in order, and records every
// request (kind, caption, text, icon, buttons) so a test can assert the exact texts. A test
// gives it to the context it makes (AppContext::setDialogs), or to the object it drives.
#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QVariant>

struct DialogRequest {
    QString kind; // "message", "task", "open", "save", "folder"
    QString caption;
    QString text; // message text, task title, or the starting folder of a file dialog
    MsgIcon icon = MsgIcon::None;
    int buttons = 0;
    bool owned = false;
    TaskDialogSpec task;
    QString filter;
    QString defaultSuffix;
    bool verificationIn = false;
};

struct DialogAnswer {
    int button = MsgOk;        // message box button or task dialog id
    bool verification = false; // task dialog box state after the answer
    QStringList files;         // open/save/folder answer; empty = cancelled
};

class ScriptedDialogs : public Dialogs {
public:
    void push(const DialogAnswer& answer) { answers_.append(answer); }
    void pushButton(int button) { answers_.append(DialogAnswer{button, false, {}}); }
    void pushFiles(const QStringList& files) { answers_.append(DialogAnswer{0, false, files}); }

    QList<DialogRequest> requests;
    // Called with each request before it is answered (for example to check state while a
    // modal question is open). Optional.
    std::function<void(const DialogRequest&)> onRequest;

    int messageBox(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                   int buttons) override;
    int taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) override;
    QStringList getOpenFileNames(QWidget* owner, const QString& caption, const QString& dir,
                                 const QString& filter) override;
    QString getSaveFileName(QWidget* owner, const QString& caption, const QString& dir,
                            const QString& filter, const QString& defaultSuffix) override;
    QString getExistingDirectory(QWidget* owner, const QString& caption,
                                 const QString& dir) override;

private:
    DialogAnswer next(int fallbackButton);
    QList<DialogAnswer> answers_;
};
