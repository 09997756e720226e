// The JPEG options dialog: the quality, 10 to 100, kept in config.jpgquality.
//
// Threads: UI thread only.
#pragma once

#include "formats/basicform.h"

class QLabel;
class QSlider;

class TJPGEncoderForm : public TEncoderForm {
    Q_OBJECT
public:
    // Installs itself as the JPEG writer's options dialog.
    explicit TJPGEncoderForm(QWidget* parent = nullptr);
    ~TJPGEncoderForm() override;

    QLabel* qualityLabel = nullptr;
    QSlider* jpgquality = nullptr;

protected slots:
    void okButtonClick() override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TJPGEncoderForm* JPGEncoderForm;
