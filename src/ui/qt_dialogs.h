// SPDX-License-Identifier: GPL-3.0-or-later
// The Dialogs implementation the program installs: real Qt message boxes and file dialogs.
#pragma once

#include "platform/dialogs.h"

#include <QFileDialog>

// The open dialog for several files: what the user selected in the dialog's list, taken from
// the list itself.
class MultiFileDialog : public QFileDialog {
    Q_OBJECT
public:
    MultiFileDialog(QWidget* owner, const QString& caption, const QString& dir,
                    const QString& filter);
    // The files chosen, once the dialog was accepted.
    const QStringList& chosen() const { return chosen_; }
    // The files selected in the dialog's list, in the list's order.
    QStringList selectedInView() const;

public slots:
    void accept() override;

private:
    QStringList chosen_;
};

class QtDialogs : public Dialogs {
public:
    int messageBox(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                   int buttons) override;
    int taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) override;
    QStringList getOpenFileNames(QWidget* owner, const QString& caption, const QString& dir,
                                 const QString& filter) override;
    QString getSaveFileName(QWidget* owner, const QString& caption, const QString& dir,
                            const QString& filter, const QString& defaultSuffix) override;
    QString getExistingDirectory(QWidget* owner, const QString& caption,
                                 const QString& dir) override;
};
