/*
 * Builds the JPEG quality dialog and links it to the writer through a callback that runs exec(),
 * so ShowOptions returns the dialog's result. Each showing loads the slider from config.jpgquality
 * and OK stores it back, so a change that was not confirmed is replaced at the next showing.
 */
#include "formats/jpgmaker_form.h"

#include "formats/jpgmaker.h"
#include "platform/anchor_panel.h"
#include "settings/lumo_utils.h"

#include <QLabel>
#include <QSlider>

TJPGEncoderForm* JPGEncoderForm = nullptr;

TJPGEncoderForm::TJPGEncoderForm(QWidget* parent) : TEncoderForm(parent) {
    setObjectName(QStringLiteral("JPGEncoderForm"));
    setWindowTitle(QStringLiteral("JPEG Encoder Options"));
    qualityLabel = new QLabel(QStringLiteral("JPEG Quality (higher is better)"));
    qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    body()->place(qualityLabel, QRect(16, 24, 170, 17), AnchorLeft | AnchorTop);
    jpgquality = new QSlider(Qt::Horizontal);
    jpgquality->setObjectName(QStringLiteral("jpgquality"));
    jpgquality->setRange(10, 100);
    jpgquality->setTickInterval(10);
    jpgquality->setTickPosition(QSlider::TicksBelow);
    jpgquality->setSingleStep(1);
    jpgquality->setPageStep(10);
    body()->place(jpgquality, QRect(190, 20, 150, 33), AnchorLeft | AnchorTop);
    setClientSize(362, 114);
    TJPGWriter::setOptionsDialog([this](QWidget*) { return exec(); });
}

// The callback holds a plain pointer to this form; without the reset, ShowOptions would call into
// a destroyed dialog.
TJPGEncoderForm::~TJPGEncoderForm() {
    TJPGWriter::setOptionsDialog({});
}

void TJPGEncoderForm::showEvent(QShowEvent* event) {
    TEncoderForm::showEvent(event);
    jpgquality->setValue(config.jpgquality);
}

void TJPGEncoderForm::okButtonClick() {
    config.jpgquality = jpgquality->value();
    TEncoderForm::okButtonClick();
}
