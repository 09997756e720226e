// SPDX-License-Identifier: GPL-3.0-or-later
// The writer registry: the output formats in their fixed order. The position of a writer is
// its format index, stored in the configuration as codec.
//
// Threads: filled once on the UI thread at start-up; read-only afterwards, from any thread.
#pragma once

#include "core/writers/avif_writer.h"
#include "core/writers/image_writer.h"
#include "core/writers/jpeg_writer.h"
#include "core/writers/png_writer.h"
#include "core/writers/webp_writer.h"

#include <QList>

class WriterRegistry {
public:
    WriterRegistry() = default;
    // The list points at this registry's own writers.
    WriterRegistry(const WriterRegistry&) = delete;
    WriterRegistry& operator=(const WriterRegistry&) = delete;

    // Appends the JPEG, PNG, WebP and AVIF writers, in the order of OutputFormat.
    void registerWriters();
    int count() const { return int(writers_.size()); }
    // The writer at a format index; null outside the registry.
    WriterClass writer(int index) const;
    QStringList displayNames() const;
    // The JPEG and PNG writers, whose options windows the main window makes.
    WriterClass jpeg() const { return &jpeg_; }
    WriterClass png() const { return &png_; }
    // The WebP and AVIF writers, whose options windows the main window makes.
    WriterClass webp() const { return &webp_; }
    WriterClass avif() const { return &avif_; }

private:
    const JpegWriter jpeg_{};
    const PngWriter png_{};
    const WebpWriter webp_{};
    const AvifWriter avif_{};
    QList<WriterClass> writers_;
};
