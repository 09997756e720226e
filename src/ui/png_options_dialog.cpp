// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/png_options_dialog.h"

#include "core/settings/settings_model.h"
#include "ui/anchor_panel.h"

#include <QCheckBox>

// Adds one checkbox to the shared dialog shell and ties it to pngsmaller in the settings. Showing
// the dialog loads the box, Ok writes it back, and Cancel leaves the settings as they were.
PngOptionsDialog::PngOptionsDialog(SettingsModel& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("pngOptionsDialog"));
    setWindowTitle(tr("PNG Encoder Options"));
    smallerCheck_ = new QCheckBox(tr("Smaller files"));
    smallerCheck_->setObjectName(QStringLiteral("smallerCheck"));
    smallerCheck_->setToolTip(
        tr("Compress harder: the same pixels in smaller files, written more slowly."));
    body()->place(smallerCheck_, QRect(16, 24, 300, 17), AnchorLeft | AnchorTop);
    setClientSize(362, 98);
}

void PngOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    // Loaded on every show, so a change dropped with Cancel does not reappear.
    smallerCheck_->setChecked(settings_.values().pngsmaller);
}

void PngOptionsDialog::acceptOptions() {
    // Stored first, because the base call closes the dialog.
    settings_.edit([&](Settings& s) { s.pngsmaller = smallerCheck_->isChecked(); });
    OptionsDialog::acceptOptions();
}
