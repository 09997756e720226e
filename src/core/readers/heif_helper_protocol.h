// SPDX-License-Identifier: GPL-3.0-or-later
// What the program and its helper processes say to each other: for each kind of work one
// request and one answer, each with its encoding next to it (QDataStream's). A request is its
// kind's number and then its arguments; an answer is what the kind returns. The program side
// (helper_heif_service.cpp) and the helper (heif_helper_host.cpp) both use these, so that the
// two ends cannot drift apart.
//
// Threads: plain values and functions.
#pragma once

#include "core/conversion/convert_call.h"
#include "core/readers/heif_file_info.h"
#include "core/readers/photo_facts.h"
#include "core/readers/thumbnail.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <optional>

// Kinds are only ever added and keep their numbers: a helper answers a kind it does not know by
// ending, which the program takes as a helper that died on the request.
enum class HeifHelperKind : quint8 { Read = 1, Convert = 2, Thumbnail = 3, PhotoFacts = 4 };

// The kind a request starts with, read from `in`; the arguments follow it. Unknown numbers come
// back as they are, for the helper to refuse.
HeifHelperKind readHeifHelperKind(QDataStream& in);

// Read: a file's description, as the reader in the helper finds it.
struct HeifReadRequest {
    QString fileName;

    QByteArray encode() const;
    // The arguments after the kind.
    static HeifReadRequest decode(QDataStream& in);
};

struct HeifReadAnswer {
    bool ok = false;
    QString error;     // the reader's message when !ok
    HeifFileInfo info; // when ok

    QByteArray encode() const;
    // Nothing when a description was announced but does not decode.
    static std::optional<HeifReadAnswer> decode(const QByteArray& bytes);
};

// Convert: convertimage_with_options on a file, the call as the caller made it: the paths, quality
// and flags as they always travelled, then the count of the options' later fields and each of
// them, so that either end reads what the other of a different build sends (fields it does not
// get keep their defaults; fields it does not know are passed over).
struct HeifConvertRequest {
    ConvertCall call;

    QByteArray encode() const;
    static HeifConvertRequest decode(QDataStream& in);
};

struct HeifConvertAnswer {
    ConvertOutcome outcome; // the library's result, then its explanation

    QByteArray encode() const;
    static std::optional<HeifConvertAnswer> decode(const QByteArray& bytes);
};

// Thumbnail: readThumbnail in the helper.
struct HeifThumbnailRequest {
    QString fileName;
    qint32 maxEdge = 0;

    QByteArray encode() const;
    static HeifThumbnailRequest decode(QDataStream& in);
};

struct HeifThumbnailAnswer {
    std::optional<Thumbnail> thumbnail; // nothing: the file has none

    QByteArray encode() const;
    // Nothing when the bytes are damaged, a picture whose size and pixels disagree included.
    static std::optional<HeifThumbnailAnswer> decode(const QByteArray& bytes);
};

// PhotoFacts: readPhotoFacts in the helper.
struct HeifPhotoFactsRequest {
    QString fileName;

    QByteArray encode() const;
    static HeifPhotoFactsRequest decode(QDataStream& in);
};

struct HeifPhotoFactsAnswer {
    PhotoFacts facts;

    QByteArray encode() const;
    static std::optional<HeifPhotoFactsAnswer> decode(const QByteArray& bytes);
};
