// The PNG output format; it has no options.
//
// Threads: as ImageWriter.
#pragma once

#include "core/writers/image_writer.h"

class PngWriter : public ImageWriter {
public:
    static const PngWriter& instance();
    QString Extension() const override { return QStringLiteral("png"); }
    QString SaveFilter() const override { return QStringLiteral("PNG files (*.png)|*.png"); }
    bool HasOptions() const override { return false; }
    QString DisplayName() const override { return QStringLiteral("PNG - PNG Encoder"); }
};
