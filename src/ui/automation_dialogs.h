// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs of automation mode (/AUTOMATE): every message box and question is also written
// to standard error as one line, and when nobody can answer, the box is not shown and its
// default answer comes back at once, so a run started from a script never waits.
//
// Threads: UI thread only, as every Dialogs implementation.
#pragma once

#include "platform/dialogs.h"

class AutomationDialogs : public Dialogs {
public:
    // shown: the dialogs that show the boxes when someone can answer (not owned).
    // nobodyToAnswer: no display, or standard input is not a terminal; message boxes return
    // their default answer. noDisplay: no display at all; questions about a file's output are
    // not asked either (the asker takes the answer 0, which names no button, as "skip").
    AutomationDialogs(Dialogs& shown, bool nobodyToAnswer, bool noDisplay);

    int messageBox(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                   int buttons) override;
    int taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) override;
    QStringList getOpenFileNames(QWidget* owner, const QString& caption, const QString& dir,
                                 const QString& filter) override;
    QString getSaveFileName(QWidget* owner, const QString& caption, const QString& dir,
                            const QString& filter, const QString& defaultSuffix) override;
    QString getExistingDirectory(QWidget* owner, const QString& caption,
                                 const QString& dir) override;

    // A box's line on standard error: "caption: text", or the text alone when it starts with
    // the caption already.
    static QString boxLine(const QString& caption, const QString& text);
    // The answer of a box closed without a choice: Cancel, else No, else OK.
    static int defaultAnswer(int buttons);

private:
    Dialogs& shown_;
    const bool nobodyToAnswer_;
    const bool noDisplay_;
};
