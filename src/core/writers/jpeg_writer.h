// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG output format. Its options dialog (the quality) is a window that the main window
// owns (see ui/jpeg_options_dialog.h).
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"
#include <QCoreApplication>

class JpegWriter : public ImageWriter {
public:
    QString extension() const override { return QStringLiteral("jpg"); }
    QString filesDescription() const override {
        return QCoreApplication::translate("JpegWriter", "JPEG files");
    }
    QString displayName() const override {
        return QCoreApplication::translate("JpegWriter", "JPG - JPEG Encoder");
    }
};
