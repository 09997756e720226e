// The JPEG options dialog: the quality, 10 to 100, kept in the settings record's qualitySlider_.
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QSlider;
struct Settings;

class JpegOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: the record whose quality the dialog shows and sets; must outlive it.
    explicit JpegOptionsDialog(Settings& settings, QWidget* parent = nullptr);

protected slots:
    void acceptOptions() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Settings& settings_;
    QSlider* qualitySlider_ = nullptr;
};
