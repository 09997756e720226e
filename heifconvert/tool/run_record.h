// SPDX-License-Identifier: GPL-3.0-or-later
// --report FILE: what a batch did with each input, one JSON object a line, written as each file
// ends, so that a run that is stopped or dies keeps the record of what it did, and the records
// of many machines or jobs join by concatenation.
//
//   {"input":"a/IMG_1.heic","outputs":["out/IMG_1.jpg"],"status":"converted","reason":"",
//    "bytes":1234567,"seconds":0.82,"host":"nas"}
//
// status: "converted", "skipped" (its output was there already) or "failed" (reason says why).
// Names are file names, not text: valid UTF-8 passes as it is; a byte that is not becomes
// \udcXX (XX its value), the escape Python's surrogateescape reads back to the same byte.
//
// Threads: one thread uses a RunRecord.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace heifconvert {

class RunRecord {
public:
    enum class Status { converted, skipped, failed };
    struct Entry {
        std::string input;
        std::vector<std::string> outputs;
        Status status = Status::converted;
        std::string reason;
        unsigned long long bytes = 0; // of the outputs
        double seconds = 0;           // the conversion's own time
    };

    RunRecord() = default;
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;
    ~RunRecord();

    // Opens (and makes) `path` for appending; the system's reason when it cannot.
    std::optional<std::string> open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Appends the entry's line in one write, so that runs sharing a file never mix their lines.
    // The system's reason when it could not (a full disk).
    std::optional<std::string> add(const Entry& entry);

    // The entry as its JSON line, '\n' included.
    static std::string line(const Entry& entry, const std::string& host);

private:
    int fd_ = -1;
    std::string host_;
};

} // namespace heifconvert
