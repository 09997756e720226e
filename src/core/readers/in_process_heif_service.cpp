// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/in_process_heif_service.h"

#include "core/readers/heif_read_ahead.h"

#include <conversion_library.h>

// Answers the HeifService questions by calling the reading functions directly in this process.
// Conversion alone goes through a function pointer, either the one given here or one taken from
// the conversion library on demand.
InProcessHeifService::InProcessHeifService(ConvertWithOptionsFunction convert)
    : convert_(convert) {}

std::unique_ptr<HeifReadAhead> InProcessHeifService::readAhead(const QStringList&) const {
    return nullptr;
}

std::optional<Thumbnail> InProcessHeifService::thumbnail(const QString& path, int maxEdge) const {
    return readThumbnail(path, maxEdge);
}

PhotoFacts InProcessHeifService::photoFacts(const QString& path) const {
    return readPhotoFacts(path);
}

ConvertOutcome InProcessHeifService::convert(const ConvertCall& call) const {
    // A local copy, since this method is const: an entry found below is not stored, so a service
    // built with null asks conversionLibrary() again at its next conversion.
    ConvertWithOptionsFunction convert = convert_;
    if (!convert) {
        const heifconvert::ConversionEntries& library = heifconvert::conversionLibrary();
        if (!library.loaded())
            return {HEIFCONVERT_INTERNAL_ERROR, QString::fromStdString(library.error)};
        convert = library.convertWithOptions;
    }
    // Zero-filled, so the message reads as empty text when the conversion writes nothing into it.
    char detail[1024] = {};
    const int code = convert(call.input.constData(), call.output.constData(), &call.options, detail,
                             int(sizeof detail));
    return {code, QString::fromUtf8(detail)};
}

HeifFileInfo InProcessHeifService::inspectFile(const QString& fileName) const {
    return readHeifFileInfo(fileName);
}
