// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG options dialog: the quality, 10 to 100, kept in the settings record's jpgquality,
// whether a picture's HDR gain map goes into the JPEG (jpggainmap), and whether its scans go
// from coarse to fine (jpgprogressive).
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QCheckBox;
class QSlider;
class SettingsModel;

class JpegOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: whose quality the dialog shows and sets; must outlive it.
    explicit JpegOptionsDialog(SettingsModel& settings, QWidget* parent = nullptr);

protected slots:
    void acceptOptions() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsModel& settings_;
    QSlider* qualitySlider_ = nullptr;
    QCheckBox* keepHdrCheck_ = nullptr;
    QCheckBox* progressiveCheck_ = nullptr;
};
