// The JPEG output format. Its options dialog (the quality) is a window, so the window side
// installs the function that shows it (see jpgmaker_form.h).
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"

#include <functional>

class JpegWriter : public ImageWriter {
public:
    static const JpegWriter& instance();
    QString extension() const override { return QStringLiteral("jpg"); }
    QString saveFilter() const override { return QStringLiteral("JPEG files (*.jpg)|*.jpg"); }
    QString displayName() const override { return QStringLiteral("JPG - JPEG Encoder"); }
    int showOptions(QWidget* owner) const override;

    using OptionsDialog = std::function<int(QWidget* owner)>;
    static void setOptionsDialog(OptionsDialog dialog);
};
