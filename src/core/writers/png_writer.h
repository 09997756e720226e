// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG output format. Its options dialog (smaller files) is a window that the main window
// owns (see ui/png_options_dialog.h).
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"
#include <QCoreApplication>

class PngWriter : public ImageWriter {
public:
    QString extension() const override { return QStringLiteral("png"); }
    QString filesDescription() const override {
        return QCoreApplication::translate("PngWriter", "PNG files");
    }
    QString displayName() const override {
        return QCoreApplication::translate("PngWriter", "PNG - PNG Encoder");
    }
};
