// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_run.h"
#include "batch_child.h"

#include "batch_report.h"
#include "folder_watch.h"
#include "input_list.h"
#include "input_walk.h"
#include "output_plan.h"
#include "printable_text.h"
#include "process_pool.h"
#include "run_record.h"
#include "writing/output_paths.h"
#include <heifconvert/heifconvert.h>

#include <output_rules.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace heifconvert {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
// The write end of the pipe that wakes a watch's wait; -1 while there is none.
volatile std::sig_atomic_t stopWakeFd = -1;

void onStopSignal(int signal) {
    stopSignal = signal;
    if (stopWakeFd >= 0) {
        const int saved = errno;
        [[maybe_unused]] const ssize_t n = ::write(stopWakeFd, "", 1);
        errno = saved;
    }
}

// Catches SIGINT and SIGTERM while it lives, without SA_RESTART so that a wait returns at once.
// wakeFd() becomes readable when one came: a wait that must not miss a signal that arrives just
// before it begins (a watch, which may wait for hours) polls it.
class StopSignals {
public:
    StopSignals() {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0)
            stopWakeFd = wake_[1];
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        stopWakeFd = -1;
        for (const int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }
    int wakeFd() const { return wake_[0]; }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    int wake_[2] = {-1, -1};
};

struct Job {
    std::string input;
    std::string output;
    std::chrono::steady_clock::time_point started{};
    // The file system's clock at the start (coarse, as file times are), to tell the outputs this
    // conversion wrote from ones that were there.
    timespec startedAt{};
};

// The one-file form prints "lumaport-convert: INPUT: what (code N)" and an indented detail
// line: made one line, without the parts the failure line has already.
std::string reasonFrom(const ProcessPool::Ended& ended, const std::string& input) {
    std::string text = ended.errorText;
    const std::string prefix = "lumaport-convert: " + printable(input) + ": ";
    if (text.rfind(prefix, 0) == 0)
        text.erase(0, prefix.size());
    for (auto at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at))
        text.replace(at, 3, ": ");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    if (ended.signal)
        return "the conversion crashed (" + std::string(::strsignal(ended.signal)) +
               "); nothing was written" + (text.empty() ? "" : ": " + text);
    if (text.empty())
        return "the conversion failed (code " + std::to_string(ended.exitCode) + ")";
    return text;
}

const char* ruleOption(ExistingOutput rule) {
    switch (rule) {
    case ExistingOutput::overwrite:
        return "--overwrite";
    case ExistingOutput::rename:
        return "--rename";
    case ExistingOutput::skip:
    case ExistingOutput::ask:
        break;
    }
    return "--skip-existing";
}

struct Written {
    std::vector<std::string> outputs;
    unsigned long long bytes = 0;
};

// The outputs a conversion to `output` wrote since `since`: the path itself for one image, or
// stem-1, stem-2, ... for several.
Written writtenSince(const std::string& output, const timespec& since) {
    Written written;
    auto fresh = [&](const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        // The change time: outputs carry their input's modification time.
        if (st.st_ctim.tv_sec < since.tv_sec ||
            (st.st_ctim.tv_sec == since.tv_sec && st.st_ctim.tv_nsec < since.tv_nsec))
            return false;
        written.outputs.push_back(path);
        written.bytes += static_cast<unsigned long long>(st.st_size);
        return true;
    };
    if (fresh(output))
        return written;
    for (int n = 1; fresh(outputPaths(output, std::max(n, 2))[std::size_t(n - 1)]); ++n) {
    }
    return written;
}

class Batch {
public:
    Batch(const CommandLine& cmd, std::string self)
        : cmd_(cmd), self_(std::move(self)),
          report_(stdout, stderr, !cmd.watch && ::isatty(STDERR_FILENO)),
          parallel_(cmd.jobs > 0 ? cmd.jobs
                                 : int(std::max(1u, std::thread::hardware_concurrency()))),
          planner_(cmd.output, cmd.format, cmd.existing, cmd.keepStructure) {}

    int run() {
        if (!openRecord())
            return kExitSomeFailed;
        if (cmd_.watch)
            return watch();
        std::vector<std::string> names = cmd_.inputs;
        if (!cmd_.filesFrom.empty()) {
            if (const auto why = readNameList(cmd_.filesFrom, cmd_.nulSeparated, names)) {
                std::fprintf(stderr, "lumaport-convert: cannot read the list %s: %s\n",
                             printable(cmd_.filesFrom).c_str(), why->c_str());
                return kExitSomeFailed;
            }
        }
        if (!plan(names))
            return kExitSomeFailed;
        StopSignals signals;
        while (!stopSignal && (!waiting_.empty() || pool_.running())) {
            startWaiting();
            if (const auto ended = pool_.waitForOne(1000))
                finished(*ended);
            else
                report_.tick();
        }
        if (stopSignal) {
            stopChildren();
            report_.finish(true);
            const int signal = stopSignal;
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
        report_.finish(false);
        return exitCode();
    }

private:
    // --report: opened before anything is converted, so that a record that cannot be kept stops
    // the run before it starts.
    bool openRecord() {
        if (cmd_.reportPath.empty())
            return true;
        if (const auto why = record_.open(cmd_.reportPath)) {
            std::fprintf(stderr, "lumaport-convert: cannot write the report %s: %s\n",
                         printable(cmd_.reportPath).c_str(), why->c_str());
            return false;
        }
        return true;
    }

    // Finds the inputs and their outputs; false when the output folder cannot be made.
    bool plan(const std::vector<std::string>& names) {
        const CollectedInputs found = collectInputs(names, cmd_.recursive);
        for (const InputProblem& p : found.problems)
            failed(p.path, p.reason);
        if (!makeOutputRoot())
            return false;
        for (const InputFile& input : found.files)
            if (!cmd_.shardCount || inShard(input, cmd_.shardIndex, cmd_.shardCount))
                enqueue(input);
        if (found.files.empty() && found.problems.empty())
            std::fprintf(stderr, "lumaport-convert: no HEIF, HEIC or AVIF file found\n");
        report_.setTotal(int(waiting_.size()) + report_.failures());
        return true;
    }

    bool makeOutputRoot() {
        if (cmd_.output.empty())
            return true;
        if (const auto why = makeOutputFolder(cmd_.output)) {
            std::fprintf(stderr, "lumaport-convert: cannot make the output folder %s: %s\n",
                         printable(cmd_.output).c_str(), why->c_str());
            return false;
        }
        return true;
    }

    // Plans the input's output and queues it, or counts it as skipped or clashing.
    void enqueue(const InputFile& input) {
        const PlannedOutput out = planner_.plan(input);
        switch (out.action) {
        case PlannedOutput::Action::convert:
            waiting_.push_back({input.path, out.path});
            pending_.insert(input.path);
            break;
        case PlannedOutput::Action::skip:
            report_.skipped();
            record({input.path, {out.path}, RunRecord::Status::skipped, "output already there"});
            break;
        case PlannedOutput::Action::clash:
            failed(input.path,
                   out.clashWith + " is converted to " + out.path + " too; --rename keeps both");
            break;
        }
    }

    void startWaiting() {
        while (!stopSignal && !waiting_.empty() && pool_.running() < std::size_t(parallel_)) {
            Job job = std::move(waiting_.front());
            waiting_.pop_front();
            start(std::move(job));
        }
    }

    void start(Job job) {
        if (const auto why =
                makeOutputFolder(folderOf(job.output).empty() ? "." : folderOf(job.output))) {
            failed(job.input, "cannot make the folder of " + job.output + ": " + *why);
            done(job);
            return;
        }
        // One file at a time, or the last file of the run, has every core to itself.
        const bool last = waiting_.empty();
        const bool spareCores = !cmd_.oneCore && (parallel_ == 1 || last);
        std::vector<std::string> args = {self_, "--quality", std::to_string(cmd_.quality)};
        if (!spareCores)
            args.emplace_back("--one-core");
        if (cmd_.noGainMap)
            args.emplace_back("--no-gain-map");
        // The rule again, for the moment the output is put in place: planned free, its name
        // may have been taken since by another run into the same folder.
        args.emplace_back(ruleOption(cmd_.existing));
        if (!cmd_.resizeText.empty())
            args.insert(args.end(), {"--resize", cmd_.resizeText});
        if (cmd_.metadata == HEIFCONVERT_METADATA_NO_LOCATION)
            args.insert(args.end(), {"--strip", "location"});
        else if (cmd_.metadata == HEIFCONVERT_METADATA_NONE)
            args.insert(args.end(), {"--strip", "all"});
        if (cmd_.srgb)
            args.emplace_back("--srgb");
        if (cmd_.progressive)
            args.emplace_back("--progressive");
        if (cmd_.smallerPng)
            args.insert(args.end(), {"--png-compression", "smaller"});
        if (cmd_.lossless)
            args.emplace_back("--lossless");
        if (cmd_.speed >= 0)
            args.insert(args.end(), {"--speed", std::to_string(cmd_.speed)});
        args.insert(args.end(), {"--", job.input, job.output});
        job.started = std::chrono::steady_clock::now();
        ::clock_gettime(CLOCK_REALTIME_COARSE, &job.startedAt);
        const int tag = nextTag_++;
        if (const auto why = pool_.start(args, tag)) {
            failed(job.input, *why);
            done(job);
            return;
        }
        running_.emplace(tag, std::move(job));
    }

    void finished(const ProcessPool::Ended& ended) {
        const auto it = running_.find(ended.tag);
        const Job job = std::move(it->second);
        running_.erase(it);
        done(job);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count();
        // A conversion killed mid-way leaves its temporary files; nothing partial may stay.
        if (ended.signal)
            removeStagedOutputs(job.output, static_cast<unsigned long>(ended.pid));
        // Under --rename the child may have taken another name than the planned one.
        const std::optional<std::string> used = ended.signal == 0 && ended.exitCode == 0
                                                    ? outputUsedFrom(ended.errorText)
                                                    : std::nullopt;
        const Written written = writtenSince(used.value_or(job.output), job.startedAt);
        if (ended.signal == 0 && ended.exitCode == 0) {
            report_.converted();
            if (cmd_.watch)
                announce(job.input, written.outputs);
            record({job.input,
                    written.outputs,
                    RunRecord::Status::converted,
                    {},
                    written.bytes,
                    seconds});
            return;
        }
        if (ended.signal == 0 && ended.exitCode == HEIFCONVERT_OUTPUT_EXISTS) {
            report_.skipped(); // it appeared after the plan: the rule leaves it
            record({job.input, {}, RunRecord::Status::skipped, "output already there"});
            return;
        }
        if (ended.signal && stopSignal)
            return; // stopped, not failed: the summary says so
        const std::string reason = reasonFrom(ended, job.input);
        report_.failed(job.input, reason);
        record({job.input, written.outputs, RunRecord::Status::failed, reason, written.bytes,
                seconds});
    }

    // A file's end, whatever it was: a watch may take it again.
    void done(const Job& job) {
        pending_.erase(job.input);
        if (cmd_.watch)
            planner_.release(job.output);
    }

    // An input that failed before any conversion (missing, a clash, a folder not made).
    void failed(const std::string& input, const std::string& reason) {
        report_.failed(input, reason);
        record({input, {}, RunRecord::Status::failed, reason});
    }

    void record(const RunRecord::Entry& entry) {
        if (!record_.isOpen())
            return;
        if (const auto why = record_.add(entry)) {
            // Said once; the conversions go on, but the run's exit code tells of the gap.
            if (!recordFailed_)
                std::fprintf(stderr, "lumaport-convert: cannot write to the report %s: %s\n",
                             printable(cmd_.reportPath).c_str(), why->c_str());
            recordFailed_ = true;
        }
    }

    void announce(const std::string& input, const std::vector<std::string>& outputs) {
        std::string list;
        for (const std::string& out : outputs)
            list += (list.empty() ? "" : ", ") + out;
        std::printf("Converted %s to %s\n", input.c_str(), list.c_str());
        std::fflush(stdout);
    }

    // Ctrl+C reached the children already; a SIGTERM to this process alone did not.
    void stopChildren() {
        pool_.signalAll(SIGTERM);
        while (pool_.running())
            if (const auto ended = pool_.waitForOne(-1))
                finished(*ended);
    }

    int exitCode() const {
        return report_.failures() || recordFailed_ ? kExitSomeFailed : kExitAllDone;
    }

    // --watch: converts what is in the folders (unless --new-only), then each file that arrives,
    // until SIGINT or SIGTERM, or until no watched folder is left.
    int watch() {
        FolderWatch folders(cmd_.recursive);
        for (const std::string& name : cmd_.inputs) {
            if (const auto why = folders.add(name)) {
                std::fprintf(stderr, "lumaport-convert: cannot watch %s: %s\n", name.c_str(),
                             why->c_str());
                return kExitSomeFailed;
            }
        }
        if (!makeOutputRoot())
            return kExitSomeFailed;
        StopSignals signals;
        // Watched first, looked at second: a file that arrives in between is seen either way.
        if (!cmd_.newOnly)
            lookAgain();
        for (const std::string& name : cmd_.inputs)
            std::printf("Watching %s\n", name.c_str());
        std::fflush(stdout);
        const std::vector<int> wake = {folders.fd(), signals.wakeFd()};
        while (!stopSignal && folders.roots() > 0) {
            startWaiting();
            if (pool_.running()) {
                if (const auto ended = pool_.waitForOne(-1, wake))
                    finished(*ended);
            } else {
                waitForAny(wake);
            }
            for (const FolderWatch::Event& event : folders.take())
                arrived(event);
        }
        if (stopSignal) {
            stopChildren();
        } else {
            std::fprintf(stderr, "lumaport-convert: no watched folder is left\n");
            waiting_.clear();
            while (pool_.running())
                if (const auto ended = pool_.waitForOne(-1))
                    finished(*ended);
        }
        report_.finish(stopSignal != 0);
        // Stopping is how a watch ends: the exit code tells whether every file went well.
        return stopSignal && exitCode() == kExitAllDone ? kExitAllDone : kExitSomeFailed;
    }

    // What the named folders hold now: at the start, and after the system dropped events.
    void lookAgain() {
        const CollectedInputs found = collectInputs(cmd_.inputs, cmd_.recursive);
        for (const InputProblem& p : found.problems)
            failed(p.path, p.reason);
        for (const InputFile& input : found.files)
            offer(input);
    }

    void arrived(const FolderWatch::Event& event) {
        switch (event.kind) {
        case FolderWatch::Event::Kind::file:
            offer({event.path, event.subfolder, event.subfolder + nameOf(event.path)});
            break;
        case FolderWatch::Event::Kind::folderGone:
            failed(event.root, "the watched folder is gone (deleted, moved or unmounted)");
            break;
        case FolderWatch::Event::Kind::overflow:
            lookAgain();
            break;
        }
    }

    // A file seen in a watched folder: taken unless it is waiting or being converted already,
    // is still being written (its close comes later), or is another shard's.
    void offer(const InputFile& input) {
        if (pending_.count(input.path) || beingWritten(input.path))
            return;
        if (cmd_.shardCount && !inShard(input, cmd_.shardIndex, cmd_.shardCount))
            return;
        enqueue(input);
    }

    static void waitForAny(const std::vector<int>& fds) {
        std::vector<pollfd> polls;
        for (const int fd : fds)
            polls.push_back({fd, POLLIN, 0});
        ::poll(polls.data(), polls.size(), -1);
    }

    const CommandLine& cmd_;
    const std::string self_;
    BatchReport report_;
    const int parallel_;
    OutputPlanner planner_;
    std::deque<Job> waiting_;
    std::map<int, Job> running_; // by the tag its child was started with
    int nextTag_ = 0;
    std::set<std::string> pending_; // inputs waiting or running
    ProcessPool pool_;
    RunRecord record_;
    bool recordFailed_ = false;
};

} // namespace

int runBatch(const CommandLine& cmd, const std::string& self) {
    return Batch(cmd, self).run();
}

} // namespace heifconvert
