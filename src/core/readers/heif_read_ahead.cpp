// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_read_ahead.h"

// Keeps answers by file name until they are taken; adding a name again replaces its earlier
// answer.
void HeifReadAhead::add(const QString& fileName, Answer answer) {
    answers_.insert(fileName, std::move(answer));
}

std::optional<HeifReadAhead::Answer> HeifReadAhead::take(const QString& fileName) {
    const auto found = answers_.find(fileName);
    if (found == answers_.end())
        return std::nullopt;
    // Moved out first, because erase destroys the stored answer.
    Answer answer = std::move(*found);
    answers_.erase(found);
    return answer;
}
