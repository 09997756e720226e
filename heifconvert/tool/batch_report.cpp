// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_report.h"

#include "printable_text.h"

namespace heifconvert {

// Elapsed time counts from construction, so it includes the search for inputs and planning. The
// steady clock keeps it unaffected by changes to the system time.
BatchReport::BatchReport(std::FILE* out, std::FILE* err, bool progress)
    : out_(out), err_(err), progress_(progress), start_(std::chrono::steady_clock::now()) {}

void BatchReport::setTotal(int files) {
    total_ = files;
    tick();
}

void BatchReport::converted() {
    ++converted_;
    tick();
}

void BatchReport::skipped() {
    ++skipped_;
}

void BatchReport::failed(const std::string& path, const std::string& reason) {
    ++failed_;
    // Erased first, or the message would be written over the progress line; the tick below redraws
    // it underneath.
    clearProgress();
    std::fprintf(err_, "lumaport-convert: %s: %s\n", printable(path).c_str(),
                 printable(reason).c_str());
    tick();
}

double BatchReport::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void BatchReport::tick() {
    // Failures reported while planning come before setTotal, so they draw nothing yet.
    if (!progress_ || total_ == 0)
        return;
    const double seconds = elapsed();
    // Failures count as done because the batch's total includes them: 8 queued and 2 failed in
    // planning start at 2/10.
    const int done = converted_ + failed_;
    // 125.7 seconds becomes 125, shown as 2:05.
    const int whole = int(seconds);
    // \r and "erase to the end of the line": the line is redrawn where it stands.
    std::fprintf(err_, "\r%d/%d files, %d:%02d elapsed, %.1f files/s\033[K", done, total_,
                 whole / 60, whole % 60, seconds > 0 ? done / seconds : 0.0);
    std::fflush(err_);
    progressShown_ = true;
}

void BatchReport::clearProgress() {
    // Keeps escape codes out of an error stream that never had a progress line.
    if (!progressShown_)
        return;
    std::fputs("\r\033[K", err_);
    progressShown_ = false;
}

void BatchReport::finish(bool stopped) {
    clearProgress();
    // Pushes the erasure out before the summary, which may share the terminal.
    std::fflush(err_);
    std::fprintf(out_, "%s%d converted, %d skipped (output already there), %d failed, %.1f s\n",
                 stopped ? "Stopped: " : "", converted_, skipped_, failed_, elapsed());
    std::fflush(out_);
}

} // namespace heifconvert
