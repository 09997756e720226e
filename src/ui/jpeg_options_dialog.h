// The JPEG options dialog: the quality, 10 to 100, kept in the settings record's jpgquality, and
// whether a picture's HDR gain map goes into the JPEG (jpggainmap).
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QCheckBox;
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
    QCheckBox* keepHdrCheck_ = nullptr;
};
