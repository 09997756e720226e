// SPDX-License-Identifier: GPL-3.0-or-later
// What a lumaport-convert batch tells the user: a progress line on a terminal, one line per
// failed file, a summary at the end.
//
// Threads: one thread uses a BatchReport.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace heifconvert {

class BatchReport {
public:
    // progress: keep a progress line on `err` (when it is a terminal).
    BatchReport(std::FILE* out, std::FILE* err, bool progress);

    void setTotal(int files);
    void converted();
    void skipped();
    // A file that failed and why; a failure that is no conversion (a missing input) is counted
    // all the same.
    void failed(const std::string& path, const std::string& reason);
    // Redraws the progress line (the elapsed time moves on its own).
    void tick();
    // The summary on `out`; the progress line is cleared first.
    void finish(bool stopped);

    int failures() const { return failed_; }

private:
    void clearProgress();
    double elapsed() const;

    std::FILE* out_;
    std::FILE* err_;
    bool progress_;
    bool progressShown_ = false;
    int total_ = 0;
    int converted_ = 0;
    int skipped_ = 0;
    int failed_ = 0;
    std::chrono::steady_clock::time_point start_;
};

} // namespace heifconvert
