// What the program and its helper processes say to each other: a request is its kind and its
// arguments, a reply what the kind returns, both in QDataStream's encoding.
//
// Threads: plain functions and values.
#pragma once

#include "core/readers/image_reader.h"

#include <QDataStream>
#include <QIODevice>

// Kinds are only ever added: a helper answers a kind it does not know by ending, which the
// program takes as a helper that died on the request.
enum HeifHelperRequest : quint8 { kRead = 1, kConvert = 2, kThumbnail = 3, kPhotoFacts = 4 };

// Found by argument lookup from QList's stream operators.
inline QDataStream& operator<<(QDataStream& out, const ImageInfo& info) {
    return out << info.height << info.width << info.hasAlpha << info.hasDepth << info.lumaBits
               << info.colorProfile << info.hdr;
}

inline QDataStream& operator>>(QDataStream& in, ImageInfo& info) {
    return in >> info.height >> info.width >> info.hasAlpha >> info.hasDepth >> info.lumaBits >>
           info.colorProfile >> info.hdr;
}
