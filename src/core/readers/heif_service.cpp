// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_service.h"

#include "core/readers/heif_read_ahead.h"

// Uses up the answer read ahead for a file, throwing a stored error as a fresh read would, and
// reads the file itself otherwise.
HeifFileInfo HeifService::inspect(const QString& fileName, HeifReadAhead* ahead) const {
    if (ahead) {
        if (std::optional<HeifReadAhead::Answer> answer = ahead->take(fileName)) {
            if (const ReaderError* error = std::get_if<ReaderError>(&*answer))
                throw *error;
            return std::get<HeifFileInfo>(std::move(*answer));
        }
    }
    return inspectFile(fileName);
}
