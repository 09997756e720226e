#include "ui/jpeg_options_dialog.h"

#include "core/settings/settings.h"
#include "ui/anchor_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

JpegOptionsDialog::JpegOptionsDialog(Settings& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("jpegOptionsDialog"));
    setWindowTitle(tr("JPEG Encoder Options"));
    auto* qualityLabel = new QLabel(tr("JPEG Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    qualitySlider_ = new QSlider(Qt::Horizontal);
    qualitySlider_->setObjectName(QStringLiteral("qualitySlider"));
    qualitySlider_->setRange(10, 100);
    qualitySlider_->setTickInterval(10);
    qualitySlider_->setTickPosition(QSlider::TicksBelow);
    qualitySlider_->setSingleStep(1);
    qualitySlider_->setPageStep(10);
    body()->place(qualitySlider_, QRect(190, 20, 150, 33), AnchorLeft | AnchorTop);
    keepHdrCheck_ = new QCheckBox(tr("Keep HDR (gain map)"));
    keepHdrCheck_->setObjectName(QStringLiteral("keepHdrCheck"));
    body()->place(keepHdrCheck_, QRect(16, 60, 250, 17), AnchorLeft | AnchorTop);
    setClientSize(362, 134);
}

void JpegOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    qualitySlider_->setValue(settings_.jpgquality);
    keepHdrCheck_->setChecked(settings_.jpggainmap);
}

void JpegOptionsDialog::acceptOptions() {
    settings_.jpgquality = qualitySlider_->value();
    settings_.jpggainmap = keepHdrCheck_->isChecked();
    OptionsDialog::acceptOptions();
}
