/*
 * Keeps one shared JPEG writer and the callback behind its options; ShowOptions passes the
 * callback's result on, or 0 while none is set.
 */
#include "formats/jpgmaker.h"

namespace {
TJPGWriter::OptionsDialog& optionsDialog() {
    static TJPGWriter::OptionsDialog dialog;
    return dialog;
}
} // namespace

const TJPGWriter& TJPGWriter::instance() {
    static const TJPGWriter writer;
    return writer;
}

int TJPGWriter::ShowOptions(QWidget* owner) const {
    return optionsDialog() ? optionsDialog()(owner) : 0;
}

void TJPGWriter::setOptionsDialog(OptionsDialog dialog) {
    optionsDialog() = std::move(dialog);
}
