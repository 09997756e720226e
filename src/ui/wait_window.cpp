#include "ui/wait_window.h"

#include "ui/text_fit.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int kClientWidth = 313;
constexpr int kClientHeight = 118;
constexpr int kStripHeight = 41;
} // namespace

WaitWindow::WaitWindow(std::atomic<bool>& stopFlag, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      stopFlag_(stopFlag) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("WaitForm"));
    setWindowTitle(QStringLiteral("Scanning the folder..."));
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 0); // endless
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(16, 28, 281, 17);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setAutoFillBackground(true);
    QPalette stripPal = strip->palette();
    stripPal.setColor(QPalette::Window, QDialog::palette().color(QPalette::Button));
    strip->setPalette(stripPal);
    strip->setGeometry(0, kClientHeight - kStripHeight, kClientWidth, kStripHeight);

    Button1 = new QPushButton(QStringLiteral("Cancel"), strip);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry((kClientWidth - 75) / 2, (kStripHeight - 25) / 2, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &WaitWindow::buttonClicked);
}

void WaitWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    finishing_ = false;
    Button1->setEnabled(true);
    Button1->setFocus();
}

void WaitWindow::buttonClicked() {
    stopFlag_ = true;
    // The scan notices before its next directory entry; the window closes when it has ended.
    Button1->setEnabled(false);
}

void WaitWindow::finish() {
    finishing_ = true;
    done(QDialog::Accepted);
}

void WaitWindow::reject() {
    if (finishing_)
        QDialog::reject();
    else
        buttonClicked();
}

void WaitWindow::closeEvent(QCloseEvent* event) {
    if (finishing_) {
        QDialog::closeEvent(event);
        return;
    }
    buttonClicked();
    event->ignore();
}
