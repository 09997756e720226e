// SPDX-License-Identifier: GPL-3.0-or-later
// Every libheif call on a file's contents, for reading and for converting, goes through one
// HeifService, which the program makes at its start and AppContext owns: in this process
// (InProcessHeifService), or in helper processes of ours (HelperHeifService), so that a file
// that makes libheif abort or crash costs that file and not the program. Tests and the helper
// program itself use the in-process one unless a test asks for helpers.
//
// Threads: any thread, several at once; each call opens its own libheif context or uses a helper
// of its own.
#pragma once

#include "core/conversion/convert_call.h"
#include "core/readers/heif_file_info.h"
#include "core/readers/photo_facts.h"
#include "core/readers/thumbnail.h"

#include <heifconvert/heifconvert.h>

#include <QStringList>
#include <memory>
#include <optional>

class HeifReadAhead;

class HeifService {
public:
    virtual ~HeifService() = default;

    // The file's description, taken from `ahead` (may be null) when it holds the file's answer,
    // else read now. Throws ReaderError with the reader's message, or with "Could not read
    // HEIF/AVIF file " and the helper's fate when a helper died on the file.
    HeifFileInfo inspect(const QString& fileName, HeifReadAhead* ahead = nullptr) const;

    // Starts reading the files' descriptions at once, several at a time and without waiting for
    // each answer, and returns the answers for inspect; null when reading ahead would not be
    // faster than reading each file when it is inspected.
    virtual std::unique_ptr<HeifReadAhead> readAhead(const QStringList& fileNames) const = 0;

    // readThumbnail (thumbnail.h): nothing when the file cannot be read or decoded.
    virtual std::optional<Thumbnail> thumbnail(const QString& path, int maxEdge) const = 0;

    // readPhotoFacts (photo_facts.h): no facts when the file cannot be read.
    virtual PhotoFacts photoFacts(const QString& path) const = 0;

    // convertimage_with_options on the call, with its result code and explanation. A helper
    // that dies on the file gives HEIFCONVERT_HELPER_CRASHED, and the outputs it was writing are
    // removed.
    virtual ConvertOutcome convert(const ConvertCall& call) const = 0;

    // A stop that cannot wait for the files in hand: conversions running in helpers end now,
    // each as a helper that died (its staged outputs removed). In this process nothing can be
    // ended: the files in hand finish.
    virtual void endConversions() const {}

protected:
    // inspect's reading of a file that was not read ahead.
    virtual HeifFileInfo inspectFile(const QString& fileName) const = 0;
};
