#include "batch_run.h"

#include "batch_report.h"
#include "input_walk.h"
#include "output_plan.h"
#include "printable_text.h"
#include "process_pool.h"
#include "writing/output_paths.h"
#include <heifconvert/heifconvert.h>

#include <output_rules.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <thread>
#include <unistd.h>

namespace heifconvert {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
}

// Catches SIGINT and SIGTERM while it lives, without SA_RESTART so that a wait returns at once.
class StopSignals {
public:
    StopSignals() {
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

struct Job {
    std::string input;
    std::string output;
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

class Batch {
public:
    Batch(const CommandLine& cmd, std::string self)
        : cmd_(cmd), self_(std::move(self)), report_(stdout, stderr, ::isatty(STDERR_FILENO)),
          parallel_(cmd.jobs > 0 ? cmd.jobs
                                 : int(std::max(1u, std::thread::hardware_concurrency()))) {}

    int run() {
        if (!plan())
            return kExitSomeFailed;
        StopSignals signals;
        std::size_t next = 0;
        while (!stopSignal && (next < queue_.size() || pool_.running())) {
            while (!stopSignal && next < queue_.size() && pool_.running() < std::size_t(parallel_))
                start(next++);
            if (const auto ended = pool_.waitForOne(1000))
                finished(*ended);
            else
                report_.tick();
        }
        if (stopSignal) {
            // Ctrl+C reached the children already; a SIGTERM to this process alone did not.
            pool_.signalAll(SIGTERM);
            while (pool_.running())
                if (const auto ended = pool_.waitForOne(-1))
                    finished(*ended);
            report_.finish(true);
            const int signal = stopSignal;
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
        report_.finish(false);
        return report_.failures() ? kExitSomeFailed : kExitAllDone;
    }

private:
    // Finds the inputs and their outputs; false when the output folder cannot be made.
    bool plan() {
        const CollectedInputs found = collectInputs(cmd_.inputs, cmd_.recursive);
        for (const InputProblem& p : found.problems)
            report_.failed(p.path, p.reason);
        if (!cmd_.output.empty()) {
            if (const auto why = makeOutputFolder(cmd_.output)) {
                std::fprintf(stderr, "lumaport-convert: cannot make the output folder %s: %s\n",
                             printable(cmd_.output).c_str(), why->c_str());
                return false;
            }
        }
        OutputPlanner planner(cmd_.output, cmd_.format, cmd_.existing, cmd_.keepStructure);
        for (const InputFile& input : found.files) {
            const PlannedOutput out = planner.plan(input);
            switch (out.action) {
            case PlannedOutput::Action::convert:
                queue_.push_back({input.path, out.path});
                break;
            case PlannedOutput::Action::skip:
                report_.skipped();
                break;
            case PlannedOutput::Action::clash:
                report_.failed(input.path, out.clashWith + " is converted to " + out.path +
                                               " too; --rename keeps both");
                break;
            }
        }
        if (found.files.empty() && found.problems.empty())
            std::fprintf(stderr, "lumaport-convert: no HEIF, HEIC or AVIF file found\n");
        report_.setTotal(int(queue_.size()) + report_.failures());
        return true;
    }

    void start(std::size_t index) {
        const Job& job = queue_[index];
        if (const auto why =
                makeOutputFolder(folderOf(job.output).empty() ? "." : folderOf(job.output))) {
            report_.failed(job.input, "cannot make the folder of " + job.output + ": " + *why);
            return;
        }
        // One file at a time, or the last file of the run, has every core to itself.
        const bool last = index + 1 == queue_.size();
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
        args.insert(args.end(), {"--", job.input, job.output});
        if (const auto why = pool_.start(args, int(index)))
            report_.failed(job.input, *why);
    }

    void finished(const ProcessPool::Ended& ended) {
        const Job& job = queue_[std::size_t(ended.tag)];
        if (ended.signal == 0 && ended.exitCode == 0) {
            report_.converted();
            return;
        }
        if (ended.signal == 0 && ended.exitCode == HEIFCONVERT_OUTPUT_EXISTS) {
            report_.skipped(); // it appeared after the plan: the rule leaves it
            return;
        }
        // A conversion killed mid-way leaves its temporary files; nothing partial may stay.
        if (ended.signal)
            removeStagedOutputs(job.output, static_cast<unsigned long>(ended.pid));
        if (ended.signal && stopSignal)
            return; // stopped, not failed: the summary says so
        report_.failed(job.input, reasonFrom(ended, job.input));
    }

    const CommandLine& cmd_;
    const std::string self_;
    BatchReport report_;
    const int parallel_;
    std::vector<Job> queue_;
    ProcessPool pool_;
};

} // namespace

int runBatch(const CommandLine& cmd, const std::string& self) {
    return Batch(cmd, self).run();
}

} // namespace heifconvert
