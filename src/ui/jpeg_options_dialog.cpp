#include "ui/jpeg_options_dialog.h"

#include "core/settings/settings.h"
#include "ui/anchor_panel.h"

#include <QLabel>
#include <QSlider>

JpegOptionsDialog::JpegOptionsDialog(Settings& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("jpegOptionsDialog"));
    setWindowTitle(QStringLiteral("JPEG Encoder Options"));
    qualityLabel = new QLabel(QStringLiteral("JPEG Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    jpgquality = new QSlider(Qt::Horizontal);
    jpgquality->setObjectName(QStringLiteral("jpgquality"));
    jpgquality->setRange(10, 100);
    jpgquality->setTickInterval(10);
    jpgquality->setTickPosition(QSlider::TicksBelow);
    jpgquality->setSingleStep(1);
    jpgquality->setPageStep(10);
    body()->place(jpgquality, QRect(190, 20, 150, 33), AnchorLeft | AnchorTop);
    setClientSize(362, 114);
}

void JpegOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    jpgquality->setValue(settings_.jpgquality);
}

void JpegOptionsDialog::okButtonClick() {
    settings_.jpgquality = jpgquality->value();
    OptionsDialog::okButtonClick();
}
