#include "core/readers/in_process_heif_service.h"

#include "core/readers/heif_read_ahead.h"

#include <conversion_library.h>

InProcessHeifService::InProcessHeifService(ConvertImageFunction convert) : convert_(convert) {}

std::unique_ptr<HeifReadAhead> InProcessHeifService::readAhead(const QStringList&) const {
    return nullptr;
}

std::optional<Thumbnail> InProcessHeifService::thumbnail(const QString& path, int maxEdge) const {
    return readThumbnail(path, maxEdge);
}

PhotoFacts InProcessHeifService::photoFacts(const QString& path) const {
    return readPhotoFacts(path);
}

int InProcessHeifService::convert(const char* input, const char* output, int quality, int flags,
                                  int reserved) const {
    if (convert_)
        return convert_(input, output, quality, flags, reserved);
    const heifconvert::ConversionEntries& library = heifconvert::conversionLibrary();
    if (!library.loaded()) {
        qWarning("lumaport: %s", library.error.c_str());
        return HEIFCONVERT_INTERNAL_ERROR;
    }
    return library.convert(input, output, quality, flags, 0);
}

HeifFileInfo InProcessHeifService::inspectFile(const QString& fileName) const {
    return readHeifFileInfo(fileName);
}
