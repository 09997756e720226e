// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_options.h"

#include "input_walk.h"
#include "writing/output_paths.h"

#include <resize_limits.h>

#include <heifconvert/heifconvert.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace heifconvert {

namespace {

// The most files at once that can make sense; more would only exhaust process limits.
constexpr long kMaxJobs = 256;
// More parts than any cluster has machines or an array jobs.
constexpr long kMaxShards = 1000000;

// Reads the whole of `text` as a decimal number within low..high, both ends included, and gives
// nothing otherwise. The option readers turn that nothing into their own message, so a missing,
// malformed and out-of-range value all read the same to the user.
std::optional<long> numberIn(const std::string& text, long low, long high) {
    char* end = nullptr;
    // strtol reports overflow only through errno and leaves it alone on success, so a value left
    // over from an earlier call would make a good number look bad.
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    // `*end` catches text after the digits: "12x" stops at the x, "1.5" at the point. The empty
    // string needs its own test, because strtol gives 0 for it with nothing left over, which would
    // pass where 0 is in range, as for --speed.
    if (text.empty() || *end || errno || n < low || n > high)
        return std::nullopt;
    return n;
}

// Works byte by byte, which is enough for the ASCII keywords and suffixes it is compared with. The
// lambda takes unsigned char because std::tolower is undefined for negative values, which a plain
// char can hold.
std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "2048" (the longest side), "50%" or "12mp" (any letter case); false when it is none of them
// or out of range.
bool parseResize(const std::string& text, CommandLine& cmd) {
    // Only this copy is lowered, so that "12MP" matches the suffix "mp"; `text` itself stays as
    // typed for resizeText.
    const std::string t = lowerCase(text);
    struct Form {
        const char* suffix;
        int mode;
        ResizeLimits limits;
    };
    // The order matters: the empty suffix matches every text, so the plain pixel form must come
    // last. "12mp" fails on "%", matches "mp" and leaves "12"; "2048" falls through to the last
    // form.
    for (const Form form : {Form{"%", HEIFCONVERT_RESIZE_PERCENT, kPercentLimits},
                            Form{"mp", HEIFCONVERT_RESIZE_MEGAPIXELS, kMegapixelLimits},
                            Form{"", HEIFCONVERT_RESIZE_LONGEST_SIDE, kLongestSideLimits}}) {
        const std::size_t n = std::strlen(form.suffix);
        // A text no longer than the suffix has no number in front of it. "%" alone therefore
        // passes over the percent form and is refused as a pixel count; an empty text passes over
        // all three forms and reaches the final false.
        if (t.size() <= n || t.compare(t.size() - n, n, form.suffix) != 0)
            continue;
        // Once a suffix matches, its form decides: a bad number ends the search and is not tried
        // as another form. `cmd` is written only after this test, so a refused size leaves it as
        // it was.
        const auto value = numberIn(t.substr(0, t.size() - n), form.limits.min, form.limits.max);
        if (!value)
            return false;
        cmd.resize = form.mode;
        cmd.resizeValue = int(*value);
        cmd.resizeText = text;
        return true;
    }
    return false;
}

// Parses one command line in a single pass. run() splits options from names, option() records each
// option in cmd_, and finish() then picks the one-file or the batch form, since that choice
// depends on all the names and on whether a batch option was seen anywhere. Rules between options
// are checked last too, so their order on the command line is free.
class Parser {
public:
    // Skips the program's name. With an argc of 0, std::max makes both ends argv + 1, an empty
    // range rather than one that ends before it begins.
    Parser(int argc, const char* const* argv) : args_(argv + 1, argv + std::max(argc, 1)) {}

    // The first wrong option ends the parse, and so does the first request for help or the
    // version: "--help --bogus" shows the help, while "--bogus --help" is a usage error.
    CommandLine run() {
        std::vector<std::string> names;
        bool optionsEnd = false;
        // The position is a member, not a local, because option() moves it forward when an option
        // takes the following argument as its value.
        for (pos_ = 0; pos_ < args_.size(); ++pos_) {
            const std::string& a = args_[pos_];
            // A lone "-" and an empty argument are shorter than two characters and count as names.
            // After "--" everything does, which is how a file called "-x.heic" can be given.
            if (optionsEnd || a.size() < 2 || a[0] != '-') {
                names.push_back(a);
            } else if (a == "--") {
                optionsEnd = true;
            } else if (!option(a)) {
                // Relies on every false from option() having come through fail(), which has
                // already set the action and the message.
                return cmd_;
            } else if (cmd_.action == CommandLine::Action::help ||
                       cmd_.action == CommandLine::Action::version) {
                return cmd_;
            }
        }
        // Reached only when every option was accepted and none asked for help or the version.
        return finish(std::move(names));
    }

private:
    // Reads one option; false (and cmd_ a usage error) when it is wrong.
    bool option(const std::string& a) {
        // "--name=value", "--name value", "-xvalue", "-x value"
        std::string name = a;
        // Empty when nothing was attached, which differs from an attached empty string:
        // "--output=" has a value, and that value is then refused as empty.
        std::optional<std::string> attached;
        // Only long options split at "=". In "-q85" the value is "85", but in "-q=85" it is "=85",
        // which is no number. Short options cannot be bundled either: "-rj4" is read as -r with
        // the value "j4" and refused.
        if (a.rfind("--", 0) == 0) {
            if (const auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                attached = a.substr(eq + 1);
            }
        } else if (a.size() > 2) {
            name = a.substr(0, 2);
            attached = a.substr(2);
        }
        // Takes the attached value first, otherwise the next argument whatever it looks like, so
        // "--files-from -" gets its "-". Moving pos_ keeps run() from reading that argument again
        // as a name or option. Call it once per option at most, as a second call would consume
        // another argument.
        auto value = [&]() -> std::optional<std::string> {
            if (attached)
                return attached;
            if (pos_ + 1 < args_.size())
                return args_[++pos_];
            return std::nullopt;
        };
        // Sets a switch and refuses an attached value, as in "--srgb=yes". `batchOnly` marks the
        // switches that exist only in the batch form; batch_ is or-ed, so a later switch common to
        // both forms cannot clear it.
        auto flag = [&](bool& target, bool batchOnly) {
            if (attached)
                return fail(name + " takes no value");
            target = true;
            batch_ = batch_ || batchOnly;
            return true;
        };

        // Three outcomes: nothing means the name is not one of those options and the search goes
        // on below, while true or false is the final answer. Test the optional itself before its
        // content, since a false inside still means handled.
        if (const auto handled = handsOffOption(name, value, flag))
            return *handled;
        if (name == "-h" || name == "--help") {
            cmd_.action = CommandLine::Action::help;
        } else if (name == "--version") {
            cmd_.action = CommandLine::Action::version;
        } else if (name == "-q" || name == "--quality") {
            const auto v = value();
            // A missing value takes the same path as a bad one. When the option is repeated the
            // last number stands.
            const auto q = v ? numberIn(*v, 1, 100) : std::nullopt;
            if (!q)
                return fail(name + " takes a number from 1 to 100");
            cmd_.quality = int(*q);
        } else if (name == "--lossless") {
            return flag(cmd_.lossless, false);
        } else if (name == "--speed") {
            const auto v = value();
            const auto s = v ? numberIn(*v, 0, 9) : std::nullopt;
            if (!s)
                return fail(name + " takes a number from 0 to 9");
            cmd_.speed = int(*s);
        } else if (name == "-j" || name == "--jobs") {
            const auto v = value();
            const auto j = v ? numberIn(*v, 1, kMaxJobs) : std::nullopt;
            if (!j)
                return fail(name + " takes a number of files from 1 to " +
                            std::to_string(kMaxJobs));
            // The range starts at 1, so the 0 that means one per processor can come only from
            // leaving the option out.
            cmd_.jobs = int(*j);
            batch_ = true;
        } else if (name == "-o" || name == "--output") {
            const auto v = value();
            if (!v || v->empty())
                return fail(name + " takes an output folder");
            cmd_.output = *v;
            batch_ = true;
        } else if (name == "-f" || name == "--format") {
            const auto v = value();
            // A missing value becomes an empty string, which equals none of the formats and so
            // needs no test of its own.
            const std::string f = v ? lowerCase(*v) : std::string();
            if (f != "jpg" && f != "jpeg" && f != "png" && f != "webp" && f != "avif")
                return fail(name + " takes jpg, png, webp or avif");
            // Folds "jpeg" into "jpg", so that cmd_.format holds one of just four spellings.
            cmd_.format = f == "jpeg" ? "jpg" : f;
            batch_ = true;
        } else if (name == "-r" || name == "--recursive") {
            return flag(cmd_.recursive, true);
        } else if (name == "--keep-structure") {
            // Only recorded here. What it needs, -r and -o, may still follow on the command line,
            // so checked() tests it at the end.
            return flag(cmd_.keepStructure, true);
        } else if (name == "--one-core") {
            return flag(cmd_.oneCore, false);
        } else if (name == "--no-gain-map") {
            return flag(cmd_.noGainMap, false);
        } else if (name == "--resize") {
            const auto v = value();
            if (!v || !parseResize(*v, cmd_))
                return fail(name + " takes a longest side in pixels (2048), a percentage (50%) "
                                   "or megapixels (12mp)");
        } else if (name == "--strip") {
            const auto v = value();
            const std::string what = v ? lowerCase(*v) : std::string();
            if (what != "location" && what != "all")
                return fail(name + " takes location or all");
            cmd_.metadata =
                what == "all" ? HEIFCONVERT_METADATA_NONE : HEIFCONVERT_METADATA_NO_LOCATION;
        } else if (name == "--srgb") {
            return flag(cmd_.srgb, false);
        } else if (name == "--progressive") {
            return flag(cmd_.progressive, false);
        } else if (name == "--png-compression") {
            const auto v = value();
            const std::string c = v ? lowerCase(*v) : std::string();
            if (c != "fast" && c != "smaller")
                return fail(name + " takes fast or smaller");
            cmd_.smallerPng = c == "smaller";
        } else if (name == "--overwrite" || name == "--skip-existing" || name == "--rename") {
            // Both forms: a batch passes its rule on to the conversion of each file.
            bool set = false;
            // `set` is thrown away: flag() is called just to refuse an attached value such as
            // "--rename=x". Passing false keeps these three options from turning a one-file
            // command into a batch.
            if (!flag(set, false))
                return false;
            const ExistingOutput rule = name == "--overwrite" ? ExistingOutput::overwrite
                                        : name == "--rename"  ? ExistingOutput::rename
                                                              : ExistingOutput::skip;
            // Repeating the same rule is accepted; a different second one is an error. Without
            // existingGiven_, the default of `skip` would look like an earlier choice and a single
            // --overwrite would be refused.
            if (existingGiven_ && cmd_.existing != rule)
                return fail("give only one of --overwrite, --skip-existing and --rename");
            existingGiven_ = true;
            cmd_.existing = rule;
        } else {
            return fail("unknown option " + a);
        }
        return true;
    }

    // --files-from, -0, --shard, --report, --watch, --new-only: true or false when `name` is one
    // of them (false: a usage error), nothing when it is another option.
    template <typename Value, typename Flag>
    std::optional<bool> handsOffOption(const std::string& name, Value& value, Flag& flag) {
        // Both callbacks are the lambdas of option(), whose types have no names, hence the
        // template. They carry that option's attached value and move the shared position, so they
        // are valid only during this call.
        if (name == "--files-from") {
            const auto v = value();
            if (!v || v->empty())
                return fail(name + " takes a file listing the inputs, or - for standard input");
            cmd_.filesFrom = *v;
            batch_ = true;
        } else if (name == "-0" || name == "--null") {
            // The bool becomes a filled optional, so a refused "--null=x" returns false and not
            // nothing, and option() does not go on to call it unknown as well.
            return flag(cmd_.nulSeparated, true);
        } else if (name == "--shard") {
            const auto v = value();
            if (!v || !shard(*v))
                return fail(name + " takes K/N, part K of N parts, 1 <= K <= N (such as 2/4)");
            batch_ = true;
        } else if (name == "--report") {
            const auto v = value();
            if (!v || v->empty())
                return fail(name + " takes a file to write");
            cmd_.reportPath = *v;
            batch_ = true;
        } else if (name == "--watch") {
            return flag(cmd_.watch, true);
        } else if (name == "--new-only") {
            return flag(cmd_.newOnly, true);
        } else {
            // Nothing has been consumed or changed at this point, so option() can go on comparing
            // the same name.
            return std::nullopt;
        }
        return true;
    }

    // Reads K/N and stores both only when both are valid.
    bool shard(const std::string& text) {
        const auto slash = text.find('/');
        if (slash == std::string::npos)
            return false;
        // N is read first because it is the upper limit for K: "2/4" gives 4, then accepts 2
        // within 1..4, while "5/4" fails. "2/4/8" fails as well, since "4/8" is not wholly a
        // number. K starts at 1, which leaves 0 to mean no sharing.
        const auto count = numberIn(text.substr(slash + 1), 1, kMaxShards);
        const auto index = count ? numberIn(text.substr(0, slash), 1, *count) : std::nullopt;
        if (!index)
            return false;
        cmd_.shardIndex = int(*index);
        cmd_.shardCount = int(*count);
        return true;
    }

    // The combinations of the options above that cannot work.
    void checkHandsOff() {
        // Runs once all options are in, so "-0" may come before "--files-from". The tests are
        // chained, so only the first conflict is reported.
        if (cmd_.nulSeparated && cmd_.filesFrom.empty())
            fail("-0 needs --files-from");
        else if (cmd_.newOnly && !cmd_.watch)
            fail("--new-only needs --watch");
        else if (cmd_.watch && !cmd_.filesFrom.empty())
            fail("--watch takes folders, not --files-from");
    }

    // Returns false so that a caller can report and leave in one statement, whether it returns
    // bool or std::optional<bool>. It also replaces an action already chosen by finish(), so a
    // check made afterwards still turns the result into a usage error.
    bool fail(std::string why) {
        cmd_.action = CommandLine::Action::usageError;
        cmd_.error = std::move(why);
        return false;
    }

    // Chooses the form from the names and batch_. One name, three or more, or two of which the
    // second is an input give a batch even without a batch option.
    CommandLine finish(std::vector<std::string> names) {
        // A list can stand in for names on the command line. With names as well, the code below
        // runs, and both the names and the list are kept.
        if (names.empty() && !cmd_.filesFrom.empty()) {
            cmd_.action = CommandLine::Action::convertMany;
            return checked();
        }
        if (names.empty()) {
            // A batch option already shows which form was meant, so the message can name what that
            // form lacks.
            fail(batch_ ? "no input file or folder given"
                        : "an input and an output file are needed");
            return cmd_;
        }
        // An AVIF name is an input when it is there and the output when it is not: a second
        // input must exist, and an AVIF that is there is one more photo to convert, as always.
        const bool avifOutput = names.size() == 2 && formatOfPath(names[1]) == OutputFormat::avif &&
                                !std::filesystem::exists(names[1]);
        // "a.heic b.jpg" names an output and "a.heic b.heic" gives two inputs. "a.avif b.avif"
        // depends on the disk: the second is the output only while no such file is there.
        const bool outputNamed = names.size() == 2 && (!isHeifFamilyName(names[1]) || avifOutput);
        // With a batch option, two names are refused only when the second has a known output
        // format, as in "-r a.heic b.jpg". A second name of unknown format, such as a folder,
        // stays an input.
        if (batch_ && outputNamed && formatOfPath(names[1]) != OutputFormat::unknown) {
            // A picture is no input of a batch: this is the one-file form with a batch option.
            fail("INPUT OUTPUT takes only --quality, --lossless, --speed, --one-core, "
                 "--no-gain-map, --skip-existing, --overwrite and --rename; -o names the folder "
                 "of a batch");
            return cmd_;
        }
        // Here the second name's format is not tested: any name that counts as an output is
        // accepted, even one with an unknown extension.
        if (!batch_ && outputNamed) {
            cmd_.action = CommandLine::Action::convertOne;
            cmd_.output = names[1];
            // Leaves the input alone in `names`, which is moved into cmd_.inputs below; the output
            // must be copied out before this.
            names.pop_back();
            // One file replaced its output from the start.
            if (!existingGiven_)
                cmd_.existing = ExistingOutput::overwrite;
        } else {
            cmd_.action = CommandLine::Action::convertMany;
        }
        // Follows the branches above because the one-file form has just taken its output off the
        // end.
        cmd_.inputs = std::move(names);
        return checked();
    }

    // A batch's options that need one another.
    CommandLine checked() {
        // cmd_.output can only be the -o folder here, never the output file of the one-file form:
        // --keep-structure sets batch_, which rules that form out.
        if (cmd_.keepStructure && (!cmd_.recursive || cmd_.output.empty()))
            fail("--keep-structure needs -r and -o DIR");
        else
            checkHandsOff();
        return cmd_;
    }

    std::vector<std::string> args_;
    std::size_t pos_ = 0;
    // Starts as a usage error by default and stays one until help, the version or finish() picks
    // another action.
    CommandLine cmd_;
    // True once an option that belongs to the batch form alone was seen; finish() then no longer
    // reads two names as INPUT OUTPUT.
    bool batch_ = false;
    // Tells a rule that was typed from the default, which `existing` alone cannot do. finish()
    // needs it to change the default to overwrite for one file without overriding a typed
    // --skip-existing.
    bool existingGiven_ = false;
};

} // namespace

// Prints nothing and does not exit: the caller acts on the `action` of the result and finds the
// reason for a usage error in `error`. Each call uses a new Parser, so nothing carries over
// between calls.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    return Parser(argc, argv).run();
}

// The two usage forms are repeated at the head of helpText(), so a change to one belongs in both.
const char* usageSynopsis() {
    return "Usage: lumaport-convert INPUT OUTPUT [--quality N] [--one-core] [--no-gain-map]\n"
           "                        [--skip-existing | --overwrite | --rename]\n"
           "       lumaport-convert [OPTIONS] FILE_OR_FOLDER...\n"
           "lumaport-convert --help shows every option.\n";
}

// The ranges, defaults and exit codes in this text are typed by hand, not built from the constants
// and checks above. Changing the limits of --quality in option(), or a default in CommandLine,
// means changing the words here too.
const char* helpText() {
    // One string literal joined from its pieces, so each line of output needs its own \n. It holds
    // bare percent signs, as in "50%", and must be printed as plain text, not passed as a printf
    // format.
    return "Usage: lumaport-convert INPUT OUTPUT [--quality N] [--one-core] [--no-gain-map]\n"
           "                        [--skip-existing | --overwrite | --rename]\n"
           "       lumaport-convert [OPTIONS] FILE_OR_FOLDER...\n"
           "\n"
           "Converts every image of HEIF, HEIC and AVIF files to JPEG, PNG, WebP or AVIF, keeping\n"
           "EXIF, XMP and the colour profile. A file of several images gives NAME-1, NAME-2, ... "
           "An output\n"
           "is written to a temporary file and renamed into place when complete, so a failed\n"
           "conversion never leaves a partial file.\n"
           "\n"
           "One file: INPUT to OUTPUT, whose extension (.jpg, .jpeg, .png, .webp, .avif) chooses\n"
           "the format; an OUTPUT that is there is replaced unless a rule below says otherwise\n"
           "(an OUTPUT ending in .avif that is there is taken as a second input).\n"
           "\n"
           "Many files: each FILE named is converted whatever its extension; a FOLDER gives its\n"
           ".heic, .heif, .hif and .avif files (in any letter case). Each file is converted in a\n"
           "process of its own, so a file that crashes the decoder costs that file only.\n"
           "  -o, --output DIR     write into DIR (made when missing); default: beside each input\n"
           "  -f, --format FMT     jpg (default), png, webp or avif\n"
           "  -r, --recursive      walk the sub-folders of the folders named too\n"
           "      --keep-structure with -r and -o: rebuild the sub-folders of each named folder\n"
           "                       in DIR; without it every output goes to DIR itself\n"
           "  -j, --jobs N         convert N files at once (default: one per processor)\n"
           "\n"
           "Lists, shares of a run, records (for many machines or jobs):\n"
           "      --files-from FILE\n"
           "                       convert the files and folders FILE names, one a line (-:\n"
           "                       standard input), besides those on the command line\n"
           "  -0, --null           the list's names end with a NUL byte (find -print0)\n"
           "      --shard K/N      convert only part K of N (1 <= K <= N): a file is in part\n"
           "                       FNV-1a-64(name) mod N + 1, its name as given, or below the\n"
           "                       folder given; every file falls in one part\n"
           "      --report FILE    add a JSON line per input to FILE as each ends: input,\n"
           "                       outputs, status (converted, skipped, failed), reason,\n"
           "                       bytes, seconds, host\n"
           "\n"
           "Watching folders (with the options of many files):\n"
           "      --watch          the FOLDERs named are watched: each HEIF, HEIC or AVIF file\n"
           "                       closed after writing or moved in is converted, once; a file\n"
           "                       still being written never is. What is there at the start is\n"
           "                       converted first. -r watches sub-folders, new ones too.\n"
           "                       Runs until SIGINT (Ctrl+C) or SIGTERM\n"
           "      --new-only       with --watch: leave the files there at the start\n"
           "\n"
           "Both forms:\n"
           "      --skip-existing  leave an input whose output is already there (the default of\n"
           "                       many files); one that appears during the conversion is left\n"
           "                       too\n"
           "      --overwrite      replace outputs that are there (the default of one file)\n"
           "      --rename         write NAME_1.jpg, NAME_2.jpg, ... (the first free name)\n"
           "                       when NAME.jpg is there, or is taken during the conversion\n"
           "                       (two runs into one folder keep every output)\n"
           "  -q, --quality N      JPEG, WebP and AVIF quality 1..100, default 90\n"
           "      --lossless       WebP: every pixel kept (the quality unused)\n"
           "      --speed N        AVIF: the encoder's speed 0 (slowest, smallest) to 9;\n"
           "                       default 8\n"
           "      --one-core       decode each picture on one core; by default a picture is\n"
           "                       decoded on every core where its file allows (in a batch, the\n"
           "                       last file and every file of -j 1)\n"
           "      --no-gain-map    JPEG: the picture alone; by default a photo that carries an\n"
           "                       HDR gain map keeps it (an Ultra HDR JPEG, shown brighter on\n"
           "                       HDR screens and as usual elsewhere)\n"
           "      --resize SIZE    make each picture smaller, never larger: 2048 for a longest\n"
           "                       side of 2048 pixels (as the picture is shown), 50% for half\n"
           "                       its width and height, 12mp for at most 12 megapixels; sizes\n"
           "                       round to the nearest pixel; a gain map is scaled with it\n"
           "      --strip WHAT     location: leave out where the photo was taken (EXIF GPS,\n"
           "                       XMP locations) and keep the rest; all: no EXIF and no XMP\n"
           "                       (the colour profile stays)\n"
           "      --srgb           convert the colours to sRGB (for sites and viewers that\n"
           "                       ignore colour profiles); by default the photo's own profile\n"
           "                       is kept\n"
           "      --progressive    JPEG: scans from coarse to fine (smaller files; pictures up to\n"
           "                       18 megapixels, larger ones stay baseline)\n"
           "      --png-compression fast|smaller\n"
           "                       PNG: fast (default), or smaller files written more slowly\n"
           "  -h, --help           show this text\n"
           "      --version        show the version\n"
           "\n"
           "While a batch runs on a terminal, stderr shows files done, time and rate; each file\n"
           "that fails is named there with the reason, and a summary ends the run on stdout.\n"
           "\n"
           "Exit codes:\n"
           "  one file: 0 converted; otherwise the library's code: 1 input unreadable, 2 no\n"
           "    image, 3 decoding failed (damaged file), 4 output extension unknown, 5 output not\n"
           "    writable, 6 limits exceeded, 7 internal error, 9 output there already\n"
           "    (--skip-existing; nothing written)\n"
           "  many files: 0 every input converted or skipped as asked, 1 at least one failed\n"
           "    (the others were converted), or the list or the report could not be used\n"
           "  --watch, once stopped: 0 every file went well, 1 a file failed, a watched folder\n"
           "    vanished or a folder could not be watched\n"
           "  64: wrong command line\n"
           "\n"
           "Examples:\n"
           "  lumaport-convert IMG_0042.HEIC IMG_0042.jpg --quality 85\n"
           "  lumaport-convert -o ~/Converted *.heic\n"
           "  lumaport-convert -r -f png -o /srv/png --keep-structure ~/Photos\n"
           "  lumaport-convert --resize 2048 --strip location --srgb -o ~/Share *.heic\n"
           "  lumaport-convert IMG_0042.HEIC small.jpg --resize 50%\n"
           "  find /nas/photos -name '*.HEIC' -print0 |\n"
           "    lumaport-convert -0 --files-from - --shard 2/4 --report 2.jsonl -o /nas/jpg\n"
           "  lumaport-convert --watch -r ~/Pictures/Phone\n";
}

} // namespace heifconvert
