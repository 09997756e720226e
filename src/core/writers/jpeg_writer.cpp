/*
 * Keeps one shared JPEG writer and one replaceable options callback; showOptions returns 0 while
 * no callback is set, otherwise whatever the callback returns.
 */
#include "core/writers/jpeg_writer.h"

namespace {
JpegWriter::OptionsDialog& optionsDialog() {
    static JpegWriter::OptionsDialog dialog;
    return dialog;
}
} // namespace

const JpegWriter& JpegWriter::instance() {
    static const JpegWriter writer;
    return writer;
}

int JpegWriter::showOptions(QWidget* owner) const {
    return optionsDialog() ? optionsDialog()(owner) : 0;
}

void JpegWriter::setOptionsDialog(OptionsDialog dialog) {
    optionsDialog() = std::move(dialog);
}
