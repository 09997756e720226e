// The PNG output format; it has no options.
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
    bool hasOptions() const override { return false; }
    QString displayName() const override {
        return QCoreApplication::translate("PngWriter", "PNG - PNG Encoder");
    }
};
