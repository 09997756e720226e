#include "ui/jpeg_options_dialog.h"

#include "core/settings/settings_model.h"
#include "ui/anchor_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

JpegOptionsDialog::JpegOptionsDialog(SettingsModel& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("jpegOptionsDialog"));
    setWindowTitle(tr("JPEG Encoder Options"));
    auto* qualityLabel = new QLabel(tr("JPEG Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    qualitySlider_ = new QSlider(Qt::Horizontal);
    qualitySlider_->setObjectName(QStringLiteral("qualitySlider"));
    const SettingRange quality = *settingEntry(SettingKey::jpgquality).range;
    qualitySlider_->setRange(quality.min, quality.max);
    qualitySlider_->setTickInterval(10);
    qualitySlider_->setTickPosition(QSlider::TicksBelow);
    qualitySlider_->setSingleStep(1);
    qualitySlider_->setPageStep(10);
    body()->place(qualitySlider_, QRect(190, 20, 150, 33), AnchorLeft | AnchorTop);
    keepHdrCheck_ = new QCheckBox(tr("Keep HDR (gain map)"));
    keepHdrCheck_->setObjectName(QStringLiteral("keepHdrCheck"));
    body()->place(keepHdrCheck_, QRect(16, 60, 250, 17), AnchorLeft | AnchorTop);
    progressiveCheck_ = new QCheckBox(tr("Progressive"));
    progressiveCheck_->setObjectName(QStringLiteral("progressiveCheck"));
    body()->place(progressiveCheck_, QRect(16, 84, 250, 17), AnchorLeft | AnchorTop);
    setClientSize(362, 158);
}

void JpegOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    qualitySlider_->setValue(settings_.values().jpgquality);
    keepHdrCheck_->setChecked(settings_.values().jpggainmap);
    progressiveCheck_->setChecked(settings_.values().jpgprogressive);
}

void JpegOptionsDialog::acceptOptions() {
    settings_.edit([&](Settings& s) {
        s.jpgquality = qualitySlider_->value();
        s.jpggainmap = keepHdrCheck_->isChecked();
        s.jpgprogressive = progressiveCheck_->isChecked();
    });
    OptionsDialog::acceptOptions();
}
