// SPDX-License-Identifier: GPL-3.0-or-later
// The WebP output format. Its options dialog (the quality, lossless) is a window that the main
// window owns (see ui/webp_options_dialog.h).
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"
#include <QCoreApplication>

class WebpWriter : public ImageWriter {
public:
    QString extension() const override { return QStringLiteral("webp"); }
    QString filesDescription() const override {
        return QCoreApplication::translate("WebpWriter", "WebP files");
    }
    QString displayName() const override {
        return QCoreApplication::translate("WebpWriter", "WEBP - WebP Encoder");
    }
};
