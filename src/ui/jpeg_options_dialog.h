// The JPEG options dialog: the quality, 10 to 100, kept in config.jpgquality.
//
// Threads: UI thread only.
#pragma once

#include "ui/options_dialog.h"

class QLabel;
class QSlider;

class JpegOptionsDialog : public OptionsDialog {
    Q_OBJECT
public:
    // Installs itself as the JPEG writer's options dialog.
    explicit JpegOptionsDialog(QWidget* parent = nullptr);
    ~JpegOptionsDialog() override;

    QLabel* qualityLabel = nullptr;
    QSlider* jpgquality = nullptr;

protected slots:
    void okButtonClick() override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern JpegOptionsDialog* JPGEncoderForm;
