// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG options dialog: whether PNG files are made smaller with the stronger, slower deflate,
// kept in the settings record's pngsmaller.
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QCheckBox;
class SettingsModel;

class PngOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: whose choice the dialog shows and sets; must outlive it.
    explicit PngOptionsDialog(SettingsModel& settings, QWidget* parent = nullptr);

protected slots:
    void acceptOptions() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsModel& settings_;
    QCheckBox* smallerCheck_ = nullptr;
};
