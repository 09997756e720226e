// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the options dialogs: a fixed dialog with a line above the "Ok" and "Cancel"
// buttons at its bottom. Derived dialogs place their controls in body().
//
// Threads: UI thread only.
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class AnchorPanel;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget* parent = nullptr);

protected slots:
    // "Ok": a derived dialog stores its values, then closes through this one.
    virtual void acceptOptions();

protected:
    // Sets the client size; the bevel and the buttons stay at the bottom.
    void setClientSize(int width, int height);
    AnchorPanel* body() const { return panel_; }
    // Centres the dialog over its owner (integer halves, as the window manager may not).
    void showEvent(QShowEvent* event) override;

private:
    AnchorPanel* panel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QFrame* bevel_ = nullptr;
};
