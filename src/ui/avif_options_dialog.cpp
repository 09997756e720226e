// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/avif_options_dialog.h"

#include "core/settings/settings_model.h"
#include "ui/anchor_panel.h"

#include <QLabel>
#include <QSlider>

namespace {

// Builds a dialog whose two sliders edit two numbers of the settings record. The sliders take
// their limits from the settings table, load their values whenever the dialog is shown, and are
// written back only in acceptOptions, so moving a slider alone changes no setting.
QSlider* slider(const char* name, SettingKey key, int tickInterval, int pageStep) {
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(QString::fromLatin1(name));
    // The range is dereferenced unchecked, so key must name a setting that has one.
    const SettingRange range = *settingEntry(key).range;
    s->setRange(range.min, range.max);
    s->setTickInterval(tickInterval);
    s->setTickPosition(QSlider::TicksBelow);
    s->setSingleStep(1);
    s->setPageStep(pageStep);
    return s;
}

} // namespace

AvifOptionsDialog::AvifOptionsDialog(SettingsModel& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("avifOptionsDialog"));
    setWindowTitle(tr("AVIF Encoder Options"));
    auto* qualityLabel = new QLabel(tr("AVIF Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    // Attached to left and top only, a child keeps its place and size when the panel grows.
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    qualitySlider_ = slider("qualitySlider", SettingKey::avifquality, 10, 10);
    body()->place(qualitySlider_, QRect(190, 20, 150, 33), AnchorLeft | AnchorTop);
    auto* speedLabel = new QLabel(tr("Speed (higher is faster)"));
    speedLabel->setObjectName(QStringLiteral("speedLabel"));
    body()->place(speedLabel, QRect(16, 64, 170, 17), AnchorLeft | AnchorTop);
    speedSlider_ = slider("speedSlider", SettingKey::avifspeed, 1, 1);
    body()->place(speedSlider_, QRect(190, 60, 150, 33), AnchorLeft | AnchorTop);
    setClientSize(362, 150);
}

void AvifOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    // Loading here rather than in the constructor replaces slider positions left over from an
    // earlier showing that was not accepted.
    qualitySlider_->setValue(settings_.values().avifquality);
    speedSlider_->setValue(settings_.values().avifspeed);
}

void AvifOptionsDialog::acceptOptions() {
    // Both values go into one edit, made before the base class handles the acceptance, so the
    // settings are already up to date by then.
    settings_.edit([&](Settings& s) {
        s.avifquality = qualitySlider_->value();
        s.avifspeed = speedSlider_->value();
    });
    OptionsDialog::acceptOptions();
}
