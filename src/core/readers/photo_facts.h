// SPDX-License-Identifier: GPL-3.0-or-later
// What a photographer looks for in a file besides its pixel layout: when and with what it was
// taken (from its EXIF) and each image's colour space in words ("Display P3", "BT.2020 PQ").
//
// Threads: plain functions and values; each call opens its own libheif context.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct PhotoFacts {
    QString dateTaken; // "2018-07-27 14:10:06", as the camera's clock read
    QString camera;    // make and model, "Apple iPhone 8 Plus"
    QString lens;
    QString exposure;         // "1/120 s, f/1.8, ISO 25, 4 mm"
    QStringList colourSpaces; // per top-level image in file order; empty text when unknown
    // The primary image's EXIF or XMP was found, and says where the photo was taken.
    bool metadata = false;
    bool location = false;
};

// Fills the EXIF facts from a TIFF block ("II*\0" or "MM\0*" first). A damaged block gives
// what could be read before the damage.
void readExifFacts(const QByteArray& tiff, PhotoFacts& facts);

// The colour space of an nclx description (ISO/IEC 23091-2 codes), e.g. 12/16 "Display P3 PQ";
// empty when the pair has no common name.
QString nclxColourSpace(int primaries, int transfer);

// The description an ICC profile gives itself ("Display P3"), empty when it has none.
QString iccDescription(const QByteArray& icc);

// Reads the facts with libheif in this process (the program asks its HeifService,
// heif_service.h). A file libheif cannot open gives no facts.
PhotoFacts readPhotoFacts(const QString& path);
