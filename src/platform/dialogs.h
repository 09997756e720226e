// SPDX-License-Identifier: GPL-3.0-or-later
// Every message box, task dialog, open/save dialog and folder picker of the program goes
// through Dialogs, so that tests can answer them and read what was asked. The program's
// AppContext holds the one in use; the ui objects get it from there or through their
// constructors.
//
// Threads: UI thread only. A worker that needs a dialog makes a blocking call to the UI thread.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

enum class MsgIcon { None, Information, Warning, Error, Question };

enum MsgButton : int { MsgOk = 0x1, MsgCancel = 0x2, MsgYes = 0x4, MsgNo = 0x8 };

struct TaskDialogSpec {
    QString caption;
    QString title;
    QString text;
    QString footer;
    QString verificationText;
    MsgIcon icon = MsgIcon::None;
    QList<QPair<int, QString>> buttons; // result id and caption, in display order
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Returns the MsgButton pressed. owner may be null (a box without owner).
    virtual int messageBox(QWidget* owner, const QString& caption, const QString& text,
                           MsgIcon icon, int buttons) = 0;
    // Returns the id of the pressed button; *verification holds the box's state in and out.
    virtual int taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) = 0;
    virtual QStringList getOpenFileNames(QWidget* owner, const QString& caption, const QString& dir,
                                         const QString& filter) = 0;
    virtual QString getSaveFileName(QWidget* owner, const QString& caption, const QString& dir,
                                    const QString& filter, const QString& defaultSuffix) = 0;
    virtual QString getExistingDirectory(QWidget* owner, const QString& caption,
                                         const QString& dir) = 0;
};

// Stands in until the program or a test installs its dialogs: a box asked for before is a
// fault of the program, never something to answer silently, so each call ends the program.
class UnsetDialogs final : public Dialogs {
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

// Converts a filter in the "Description|*.a;*.b|..." form into Qt's "Description (*.a *.b);;..."
QString qtFilterFromPipeFilter(const QString& filter);
