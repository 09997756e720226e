// SPDX-License-Identifier: GPL-3.0-or-later
// The answers a HeifService read ahead for a group of files (a folder scan's next files, read
// several at once), held by the caller while it inspects the group and handed to each inspection
// (HeifService::inspect), which takes its file's answer from here instead of reading it again.
//
// Threads: one object is used by one thread.
#pragma once

#include "core/readers/heif_file_info.h"

#include <QHash>
#include <QString>
#include <optional>
#include <variant>

class HeifReadAhead {
public:
    // The file's description, or why there is none.
    using Answer = std::variant<HeifFileInfo, ReaderError>;

    void add(const QString& fileName, Answer answer);
    // The file's answer, once: a second call, or a file that was not read ahead, gives nothing.
    std::optional<Answer> take(const QString& fileName);
    qsizetype size() const { return answers_.size(); }

private:
    QHash<QString, Answer> answers_;
};
