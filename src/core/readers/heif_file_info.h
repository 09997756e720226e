// SPDX-License-Identifier: GPL-3.0-or-later
// What a reader learns of a HEIF/AVIF file (its MIME type, size and top-level images), and the
// reading of it with libheif in this process: a HeifService does it there or in a helper.
//
// Threads: plain functions and values; each call opens its own libheif context.
#pragma once

#include "core/readers/image_reader.h"

#include <QList>
#include <QString>

struct HeifFileInfo {
    QString mimeType;
    qint64 fileSize = 0;
    QList<ImageInfo> images; // the top-level images in file order, at least one
};

// Reads the file's description with libheif. Throws ReaderError with the reason when the file
// cannot be described.
HeifFileInfo readHeifFileInfo(const QString& fileName);

// "nclx" for the code of the nclx profile: one character per byte, most significant first.
QString fourCharacterText(quint32 code);
