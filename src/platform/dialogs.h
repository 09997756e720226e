// Every message box, task dialog, open/save dialog and folder picker of the program goes
// through Dialogs, so that tests can answer them and read what was asked.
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

    static Dialogs& instance();
    // Installs the implementation in use (not owned). Null restores nothing: callers must
    // install one before the first dialog.
    static void setInstance(Dialogs* dialogs);
};

// Converts a filter in the "Description|*.a;*.b|..." form into Qt's "Description (*.a *.b);;..."
QString qtFilterFromPipeFilter(const QString& filter);
