#include "ui/jpeg_options_dialog.h"

#include "core/settings/settings.h"
#include "ui/anchor_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

JpegOptionsDialog::JpegOptionsDialog(Settings& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("JPGEncoderForm"));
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
    jpggainmap = new QCheckBox(QStringLiteral("Keep HDR (gain map)"));
    jpggainmap->setObjectName(QStringLiteral("jpggainmap"));
    body()->place(jpggainmap, QRect(16, 60, 250, 17), AnchorLeft | AnchorTop);
    setClientSize(362, 134);
}

void JpegOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    jpgquality->setValue(settings_.jpgquality);
    jpggainmap->setChecked(settings_.jpggainmap);
}

void JpegOptionsDialog::okButtonClick() {
    settings_.jpgquality = jpgquality->value();
    settings_.jpggainmap = jpggainmap->isChecked();
    OptionsDialog::okButtonClick();
}
