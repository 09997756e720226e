// SPDX-License-Identifier: GPL-3.0-or-later
// The AVIF options dialog: the quality, 10 to 100, kept in the settings record's avifquality,
// and the AV1 encoder's speed, 0 (slowest, smallest files) to 9 (avifspeed).
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QSlider;
class SettingsModel;

class AvifOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: whose values the dialog shows and sets; must outlive it.
    explicit AvifOptionsDialog(SettingsModel& settings, QWidget* parent = nullptr);

protected slots:
    void acceptOptions() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsModel& settings_;
    QSlider* qualitySlider_ = nullptr;
    QSlider* speedSlider_ = nullptr;
};
