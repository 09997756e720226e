// The PNG output format; it has no options.
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"

class PngWriter : public ImageWriter {
public:
    static const PngWriter& instance();
    QString extension() const override { return QStringLiteral("png"); }
    QString saveFilter() const override { return QStringLiteral("PNG files (*.png)|*.png"); }
    bool hasOptions() const override { return false; }
    QString displayName() const override { return QStringLiteral("PNG - PNG Encoder"); }
};
