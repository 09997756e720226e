// SPDX-License-Identifier: GPL-3.0-or-later
// The "Photos to share" dialog: the size of the outputs (full size, a longest side in pixels, a
// percentage, at most a number of megapixels), what of the metadata goes with them and whether
// their colours are converted to sRGB, for every output format. Kept in the settings record's
// resizemode (with resizepixels, resizepercent and resizemegapixels), metadatamode and srgb,
// on "Ok" only.
//
// Threads: UI thread only.
#pragma once

#include "core/settings/share_choices.h"
#include "ui/options_dialog.h"

#include <array>

class QComboBox;
class QSpinBox;
class SettingsModel;

class ShareOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: whose values the dialog shows and sets; must outlive it.
    explicit ShareOptionsDialog(SettingsModel& settings, QWidget* parent = nullptr);

protected slots:
    void acceptOptions() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The spin box takes the range, suffix and number of the size mode chosen.
    void showSizeMode(int mode);

    SettingsModel& settings_;
    QComboBox* sizeModeBox_ = nullptr;
    QSpinBox* sizeValueSpin_ = nullptr;
    QComboBox* metadataBox_ = nullptr;
    QComboBox* colourBox_ = nullptr;
    // Each size mode's number while the dialog is open (full size has none), so that trying
    // another mode loses none of them.
    std::array<int, 4> sizeValues_{};
    int shownMode_ = 0;
};
