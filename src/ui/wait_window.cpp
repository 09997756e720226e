// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/wait_window.h"

#include "ui/text_fit.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Builds a small modal window and keeps it open until finish() is called. Cancel, Escape and the
// close button all lead to requestStop(), which sets the shared stop flag and disables the button.
// While finishing_ is false, reject() and closeEvent() only ask for the stop; finish() sets it and
// then closes. Showing the window again resets finishing_ and the button but leaves the stop flag
// as it is.
constexpr int kClientWidth = 313;
constexpr int kClientHeight = 118;
constexpr int kStripHeight = 41;
} // namespace

WaitWindow::WaitWindow(std::atomic<bool>& stopFlag, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      stopFlag_(stopFlag) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("waitWindow"));
    setWindowTitle(tr("Scanning the folder..."));
    // The design size; the text fit may put a larger fixed size in its place when the window is
    // shown.
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    auto* progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setAccessibleName(tr("Scanning the folder..."));
    progressBar->setRange(0, 0); // endless
    progressBar->setTextVisible(false);
    progressBar->setGeometry(16, 28, 281, 17);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("buttonStrip"));
    // A child widget does not paint its Window colour by itself, so without this the strip would
    // not stand out.
    strip->setAutoFillBackground(true);
    QPalette stripPal = strip->palette();
    stripPal.setColor(QPalette::Window, QDialog::palette().color(QPalette::Button));
    strip->setPalette(stripPal);
    strip->setGeometry(0, kClientHeight - kStripHeight, kClientWidth, kStripHeight);

    cancelButton_ = new QPushButton(tr("Cancel"), strip);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Relative to the strip, not the window: x is (313 - 75) / 2 = 119 and y is (41 - 25) / 2 = 8.
    cancelButton_->setGeometry((kClientWidth - 75) / 2, (kStripHeight - 25) / 2, 75, 25);
    cancelButton_->setDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, &WaitWindow::requestStop);
}

void WaitWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    finishing_ = false;
    cancelButton_->setEnabled(true);
    cancelButton_->setFocus();
}

void WaitWindow::requestStop() {
    stopFlag_ = true;
    // The scan notices before its next directory entry; the window closes when it has ended.
    cancelButton_->setEnabled(false);
}

void WaitWindow::finish() {
    // Must come before done(), since reject() and closeEvent() refuse to close while it is false.
    finishing_ = true;
    done(QDialog::Accepted);
}

void WaitWindow::reject() {
    if (finishing_)
        QDialog::reject();
    else
        requestStop();
}

void WaitWindow::closeEvent(QCloseEvent* event) {
    if (finishing_) {
        QDialog::closeEvent(event);
        return;
    }
    requestStop();
    // An ignored close event leaves the window open.
    event->ignore();
}
