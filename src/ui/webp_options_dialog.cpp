// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/webp_options_dialog.h"

#include "core/settings/settings_model.h"
#include "ui/anchor_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

// Builds the quality slider and the lossless box and moves their values between the screen and the
// settings. The controls are filled at each show, not here, and written back only in
// acceptOptions(), so changes that were not accepted are gone at the next show.
WebpOptionsDialog::WebpOptionsDialog(SettingsModel& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("webpOptionsDialog"));
    setWindowTitle(tr("WebP Encoder Options"));
    auto* qualityLabel = new QLabel(tr("WebP Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    qualitySlider_ = new QSlider(Qt::Horizontal);
    qualitySlider_->setObjectName(QStringLiteral("qualitySlider"));
    // The limits come from the settings table, so the slider follows a change made there. The
    // entry must have a range.
    const SettingRange quality = *settingEntry(SettingKey::webpquality).range;
    qualitySlider_->setRange(quality.min, quality.max);
    qualitySlider_->setTickInterval(10);
    qualitySlider_->setTickPosition(QSlider::TicksBelow);
    qualitySlider_->setSingleStep(1);
    qualitySlider_->setPageStep(10);
    body()->place(qualitySlider_, QRect(190, 20, 150, 33), AnchorLeft | AnchorTop);
    losslessCheck_ = new QCheckBox(tr("Lossless (larger files, every pixel kept)"));
    losslessCheck_->setObjectName(QStringLiteral("losslessCheck"));
    body()->place(losslessCheck_, QRect(16, 60, 330, 17), AnchorLeft | AnchorTop);
    // Lossless leaves nothing for the quality to choose.
    connect(losslessCheck_, &QCheckBox::toggled, qualitySlider_, &QWidget::setDisabled);
    connect(losslessCheck_, &QCheckBox::toggled, qualityLabel, &QWidget::setDisabled);
    setClientSize(362, 134);
}

void WebpOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    qualitySlider_->setValue(settings_.values().webpquality);
    // toggled fires only on a change, which is enough: the box starts unchecked and the slider
    // enabled, so the two agree from the beginning.
    losslessCheck_->setChecked(settings_.values().webplossless);
}

void WebpOptionsDialog::acceptOptions() {
    // The slider's value is stored even when lossless has disabled it, so the chosen quality is
    // still there once lossless is switched off.
    settings_.edit([&](Settings& s) {
        s.webpquality = qualitySlider_->value();
        s.webplossless = losslessCheck_->isChecked();
    });
    OptionsDialog::acceptOptions();
}
