// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_dialogs.h"

#include "core/settings/machine.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Runs the program's message boxes and file dialogs as modal Qt dialogs and turns their outcome
// into Msg flags, button ids or paths. Both message box methods take their icon from qtIcon, which
// falls back to no icon. getOpenFileNames runs a MultiFileDialog, whose accept stores the chosen
// paths before the dialog closes. A cancelled file dialog gives an empty result.
QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MultiFileDialog::MultiFileDialog(QWidget* owner, const QString& caption, const QString& dir,
                                 const QString& filter)
    : QFileDialog(owner, caption, dir, filter) {
    setFileMode(QFileDialog::ExistingFiles);
}

// Finds the views inside Qt's own widget dialog. Qt uses that one, not the platform's native
// dialog, because this subclass carries Q_OBJECT. An empty result makes accept fall back to the
// standard handling.
QStringList MultiFileDialog::selectedInView() const {
    QStringList files;
    const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    const auto* tree = findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    // The tree is the dialog's detail view; it is preferred while it is the one on show.
    if (tree && tree->isVisible())
        view = tree;
    if (!view || !view->selectionModel())
        return files;
    // The view shows the dialog's file system model, through its sorting proxy when it has one.
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model());
    const auto* files_ =
        qobject_cast<const QFileSystemModel*>(proxy ? proxy->sourceModel() : view->model());
    if (!files_)
        return files;
    // One index per row, so a file is not listed again for every column of the detail view.
    for (const QModelIndex& row : view->selectionModel()->selectedRows()) {
        const QModelIndex index = proxy ? proxy->mapToSource(row) : row;
        const QString path = files_->filePath(index);
        // Folders are left out: one file and one folder selected together give a single path, and
        // accept then takes the standard way.
        if (!files_->isDir(index))
            files.append(path);
    }
    return files;
}

void MultiFileDialog::accept() {
    // The dialog's name field quotes every selected name ("a" "b") and reads them back from
    // there, which fails for a name holding a quote or a line break: Open did nothing. The
    // view's own selection has the names as they are.
    const QStringList picked = selectedInView();
    // With one file or none the base class decides, as it also handles typed names and entering a
    // folder.
    if (picked.size() > 1) {
        chosen_ = picked;
        // Goes past QFileDialog::accept on purpose, since that would read the name field again.
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    // The base class may return with the dialog still open, for instance after entering a folder,
    // so the files are taken only once it has really accepted.
    if (result() == QDialog::Accepted)
        chosen_ = selectedFiles();
}

int QtDialogs::messageBox(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                          int buttons) {
    // A box must not open under a mouse grab, or it would take no clicks.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, owner);
    QMessageBox::StandardButtons std;
    if (buttons & MsgOk)
        std |= QMessageBox::Ok;
    if (buttons & MsgCancel)
        std |= QMessageBox::Cancel;
    if (buttons & MsgYes)
        std |= QMessageBox::Yes;
    if (buttons & MsgNo)
        std |= QMessageBox::No;
    // Flags without a known button still give a box that can be closed.
    if (!std)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgOk;
    case QMessageBox::Yes:
        return MsgYes;
    case QMessageBox::No:
        return MsgNo;
    // Cancel, and any other way out that Qt does not report as one of the buttons above.
    default:
        return MsgCancel;
    }
}

int QtDialogs::taskDialog(QWidget* owner, const TaskDialogSpec& spec, bool* verification) {
    // Without an owner the box belongs to the active window, so it opens in front of it.
    QWidget* parent = owner ? owner : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(spec.caption);
    box.setIcon(qtIcon(spec.icon));
    // Escaped because the text is shown as rich text; an ampersand or angle bracket in a title
    // then appears as written.
    box.setText(QStringLiteral("<b>") + spec.title.toHtmlEscaped() + QStringLiteral("</b>"));
    box.setTextFormat(Qt::RichText);
    if (!spec.text.isEmpty())
        box.setInformativeText(spec.text);
    // There is a single informative text and this call replaces the one set above, so text and
    // footer are joined.
    if (!spec.footer.isEmpty())
        box.setInformativeText(spec.text.isEmpty() ? spec.footer : spec.text + u'\n' + spec.footer);
    QCheckBox* check = nullptr;
    if (!spec.verificationText.isEmpty()) {
        check = new QCheckBox(spec.verificationText, &box);
        // A null verification starts the box unchecked.
        check->setChecked(verification && *verification);
        box.setCheckBox(check);
    }
    // Buttons added by text have no standard code to return, so each is remembered with the
    // caller's id.
    QList<QPair<QAbstractButton*, int>> map;
    for (const auto& [id, text] : spec.buttons)
        map.append({box.addButton(text, QMessageBox::ActionRole), id});
    // Only one of the buttons closes the question: no close button, no Escape.
    box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                       ~Qt::WindowCloseButtonHint);
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    int result = -1;
    // A negative result means no answer yet, and the box opens again until a listed button is
    // clicked. The ids must therefore be 0 or more, and spec.buttons must not be empty.
    while (result < 0) {
        box.exec();
        for (const auto& [button, id] : map)
            if (box.clickedButton() == button)
                result = id;
    }
    // Written back whichever button was chosen; without a verification text the caller's value
    // stays untouched.
    if (check && verification)
        *verification = check->isChecked();
    return result;
}

QStringList QtDialogs::getOpenFileNames(QWidget* owner, const QString& caption, const QString& dir,
                                        const QString& filter) {
    MultiFileDialog dialog(owner, caption, dialogStartFolder(dir), qtFilterFromPipeFilter(filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Not selectedFiles, which would go through the name field again.
    return dialog.chosen();
}

QString QtDialogs::getSaveFileName(QWidget* owner, const QString& caption, const QString& dir,
                                   const QString& filter, const QString& defaultSuffix) {
    QFileDialog dlg(owner, caption, dir, qtFilterFromPipeFilter(filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "photo" with "png" becomes "photo.png".
    dlg.setDefaultSuffix(defaultSuffix);
    // False keeps the question before an existing file is overwritten.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

QString QtDialogs::getExistingDirectory(QWidget* owner, const QString& caption,
                                        const QString& dir) {
    // As the open dialog: the last folder, or Pictures, never the program's own folder.
    return QFileDialog::getExistingDirectory(owner, caption, dialogStartFolder(dir));
}
