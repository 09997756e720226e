// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/jpeg_options_dialog.h"

#include "core/settings/settings_model.h"
#include "ui/anchor_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

// Shows three JPEG settings and writes them back only when the dialog is accepted. The constructor
// builds and places the controls; showEvent loads them from the settings model at each showing, so
// changes dropped by a cancel do not come back; acceptOptions stores all three. The number label
// follows the slider by signal and is never read back.
JpegOptionsDialog::JpegOptionsDialog(SettingsModel& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("jpegOptionsDialog"));
    setWindowTitle(tr("JPEG Encoder Options"));
    auto* qualityLabel = new QLabel(tr("JPEG Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    qualitySlider_ = new QSlider(Qt::Horizontal);
    qualitySlider_->setObjectName(QStringLiteral("qualitySlider"));
    // The limits come from the setting's own entry, so the slider and the record share one range.
    // The entry must have a range, as it is dereferenced here.
    const SettingRange quality = *settingEntry(SettingKey::jpgquality).range;
    qualitySlider_->setRange(quality.min, quality.max);
    qualitySlider_->setTickInterval(10);
    qualitySlider_->setTickPosition(QSlider::TicksBelow);
    // The arrow keys move by 1, the page keys by 10, which is also the distance of the tick marks.
    qualitySlider_->setSingleStep(1);
    qualitySlider_->setPageStep(10);
    body()->place(qualitySlider_, QRect(190, 20, 120, 33), AnchorLeft | AnchorTop);
    // The number beside the slider: without it 85 and 100 look alike, and 100 makes files
    // several times larger.
    auto* qualityValue = new QLabel;
    qualityValue->setObjectName(QStringLiteral("qualityValue"));
    qualityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The slider ends at 190 + 120 = 310, so the number starts 2 to its right; it ends at 312 + 34
    // = 346, which leaves 16 of the client width of 362, the same margin as on the left.
    body()->place(qualityValue, QRect(312, 24, 34, 17), AnchorLeft | AnchorTop);
    // The label is also the context of the connection, which therefore ends with it; the lambda
    // cannot run on a deleted label.
    connect(qualitySlider_, &QSlider::valueChanged, qualityValue,
            [qualityValue](int value) { qualityValue->setNum(value); });
    const QString qualityTip =
        tr("Higher keeps more detail and makes larger files. 85 to 95 suits most photos; 100 "
           "makes files several times larger for little visible gain.");
    qualityLabel->setToolTip(qualityTip);
    qualitySlider_->setToolTip(qualityTip);
    qualityValue->setToolTip(qualityTip);
    keepHdrCheck_ = new QCheckBox(tr("Keep HDR (gain map)"));
    keepHdrCheck_->setObjectName(QStringLiteral("keepHdrCheck"));
    keepHdrCheck_->setToolTip(
        tr("Puts an HDR photo's gain map into the JPEG, so that HDR screens show it as it was "
           "taken; other programs show the ordinary picture."));
    body()->place(keepHdrCheck_, QRect(16, 60, 250, 17), AnchorLeft | AnchorTop);
    progressiveCheck_ = new QCheckBox(tr("Progressive"));
    progressiveCheck_->setObjectName(QStringLiteral("progressiveCheck"));
    body()->place(progressiveCheck_, QRect(16, 84, 250, 17), AnchorLeft | AnchorTop);
    setClientSize(362, 158);
}

void JpegOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    // A slider clamps what it is given to its range, so the label below is set from the slider and
    // not from the record.
    qualitySlider_->setValue(settings_.values().jpgquality);
    // setValue signals nothing when the slider holds the value already (its first value).
    if (auto* qualityValue = findChild<QLabel*>(QStringLiteral("qualityValue")))
        qualityValue->setNum(qualitySlider_->value());
    keepHdrCheck_->setChecked(settings_.values().jpggainmap);
    progressiveCheck_->setChecked(settings_.values().jpgprogressive);
}

void JpegOptionsDialog::acceptOptions() {
    // The three values go in with one edit, so the record is not left with only some of them
    // changed.
    settings_.edit([&](Settings& s) {
        s.jpgquality = qualitySlider_->value();
        s.jpggainmap = keepHdrCheck_->isChecked();
        s.jpgprogressive = progressiveCheck_->isChecked();
    });
    // The base class comes last, when the settings already hold the new values.
    OptionsDialog::acceptOptions();
}
