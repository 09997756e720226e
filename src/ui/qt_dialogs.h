// The Dialogs implementation the program installs: real Qt message boxes and file dialogs.
#pragma once

#include "platform/dialogs.h"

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
