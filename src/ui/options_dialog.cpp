#include "ui/options_dialog.h"

#include "ui/text_fit.h"

#include "ui/anchor_panel.h"

#include <QFrame>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
constexpr int kDesignWidth = 362;
constexpr int kDesignHeight = 125;
} // namespace

OptionsDialog::OptionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("EncoderForm"));
    setWindowTitle(QStringLiteral("Encoder options"));
    panel_ = new AnchorPanel(QSize(kDesignWidth, kDesignHeight), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);

    bevel_ = new QFrame;
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    panel_->place(bevel_, QRect(8, kDesignHeight - 42, kDesignWidth - 16, 2),
                  AnchorLeft | AnchorRight | AnchorBottom);
    okButton = new QPushButton(QStringLiteral("Ok"));
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    panel_->place(okButton, QRect(kDesignWidth - 166, kDesignHeight - 33, 75, 25),
                  AnchorRight | AnchorBottom);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    panel_->place(cancelButton, QRect(kDesignWidth - 83, kDesignHeight - 33, 75, 25),
                  AnchorRight | AnchorBottom);
    connect(okButton, &QPushButton::clicked, this, &OptionsDialog::okButtonClick);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setClientSize(kDesignWidth, kDesignHeight);
}

void OptionsDialog::setClientSize(int width, int height) {
    setFixedSize(width, height);
}

void OptionsDialog::okButtonClick() {
    accept();
}

void OptionsDialog::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->window()->geometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    okButton->setFocus();
    QDialog::showEvent(event);
}
