// The PNG output format; it has no options.
//
// Threads: as Tencoder.
#pragma once

#include "formats/maker.h"

class TPNGWriter : public Tencoder {
public:
    static const TPNGWriter& instance();
    QString Extension() const override { return QStringLiteral("png"); }
    QString SaveFilter() const override { return QStringLiteral("PNG files (*.png)|*.png"); }
    bool HasOptions() const override { return false; }
    QString DisplayName() const override { return QStringLiteral("PNG - PNG Encoder"); }
};
