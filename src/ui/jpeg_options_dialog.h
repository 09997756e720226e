// The JPEG options dialog: the quality, 10 to 100, kept in the settings record's jpgquality, and
// whether a picture's HDR gain map goes into the JPEG (jpggainmap).
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QCheckBox;
class QLabel;
class QSlider;
struct Settings;

class JpegOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // settings: the record whose quality the dialog shows and sets; must outlive it.
    explicit JpegOptionsDialog(Settings& settings, QWidget* parent = nullptr);

    QLabel* qualityLabel = nullptr;
    QSlider* jpgquality = nullptr;
    QCheckBox* jpggainmap = nullptr;

protected slots:
    void okButtonClick() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Settings& settings_;
};
