// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/options_dialog.h"

#include "ui/text_fit.h"

#include "ui/anchor_panel.h"

#include <QFrame>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Builds a fixed-size dialog shell in which one panel fills the window and holds a bevel line and
// two buttons tied to its bottom edge. The constructor lays these out for the design size, then
// setClientSize sizes panel and window together; a derived dialog can call it again with its own
// height. Ok goes through the virtual acceptOptions, while Cancel goes straight to reject and
// stores nothing.
constexpr int kDesignWidth = 362;
constexpr int kDesignHeight = 125;
} // namespace

OptionsDialog::OptionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("optionsDialog"));
    setWindowTitle(tr("Encoder options"));
    panel_ = new AnchorPanel(QSize(kDesignWidth, kDesignHeight), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);

    bevel_ = new QFrame;
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    panel_->place(bevel_, QRect(8, kDesignHeight - 42, kDesignWidth - 16, 2),
                  AnchorLeft | AnchorRight | AnchorBottom);
    okButton_ = new QPushButton(tr("Ok"));
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    panel_->place(okButton_, QRect(kDesignWidth - 166, kDesignHeight - 33, 75, 25),
                  AnchorRight | AnchorBottom);
    cancelButton_ = new QPushButton(tr("Cancel"));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    panel_->place(cancelButton_, QRect(kDesignWidth - 83, kDesignHeight - 33, 75, 25),
                  AnchorRight | AnchorBottom);
    // The slot is virtual, so a click reaches a derived dialog's override even though the
    // connection is made here.
    connect(okButton_, &QPushButton::clicked, this, &OptionsDialog::acceptOptions);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    setClientSize(kDesignWidth, kDesignHeight);
}

void OptionsDialog::setClientSize(int width, int height) {
    panel_->resizeDesign(QSize(width, height));
    setFixedSize(width, height);
}

void OptionsDialog::acceptOptions() {
    accept();
}

void OptionsDialog::showEvent(QShowEvent* event) {
    // Without a parent the position is left alone. With an owner at left 100 and 800 wide, a 362
    // wide dialog lands at 100 + 438 / 2 = 319.
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->window()->geometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    okButton_->setFocus();
    QDialog::showEvent(event);
}
