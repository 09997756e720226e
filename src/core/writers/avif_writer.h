// SPDX-License-Identifier: GPL-3.0-or-later
// The AVIF output format. Its options dialog (the quality, the encoder's speed) is a window that
// the main window owns (see ui/avif_options_dialog.h).
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"
#include <QCoreApplication>

class AvifWriter : public ImageWriter {
public:
    QString extension() const override { return QStringLiteral("avif"); }
    QString filesDescription() const override {
        return QCoreApplication::translate("AvifWriter", "AVIF files");
    }
    QString displayName() const override {
        return QCoreApplication::translate("AvifWriter", "AVIF - AVIF Encoder");
    }
};
