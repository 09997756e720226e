// SPDX-License-Identifier: GPL-3.0-or-later
// The WebP options dialog: the quality, 10 to 100, kept in the settings record's webpquality,
// and whether the picture is kept without loss (webplossless), which leaves the quality unused.
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QCheckBox;
class QSlider;
class SettingsModel;

class WebpOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: whose values the dialog shows and sets; must outlive it.
    explicit WebpOptionsDialog(SettingsModel& settings, QWidget* parent = nullptr);

protected slots:
    void acceptOptions() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsModel& settings_;
    QSlider* qualitySlider_ = nullptr;
    QCheckBox* losslessCheck_ = nullptr;
};
