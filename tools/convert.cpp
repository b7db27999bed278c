// razori convert: render pictures to SVG, PDF or PNG, one or many at once.
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host_file.h"
#include "host/render/render.h"
#include "host/session.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/picture_type.h"

namespace fs = std::filesystem;

namespace razori::tool {

const char* const kConvertUsage =
    "usage: razori convert PICTURE OUT.svg|OUT.pdf|OUT.png [OPTIONS]\n"
    "       razori convert PICTURE... --to png|svg|pdf --out-dir DIR [-j N] [OPTIONS]\n"
    "\n"
    "Renders pictures: the filter reads each one with its extended report\n"
    "(regions, the source rectangles and transfer modes of bitmaps, QuickTime\n"
    "images, the resolution), every embedded bitmap is read through a stream of\n"
    "its own, QuickTime images are decoded with libavcodec, and the drawing is\n"
    "made with cairo (PNG, PDF) or written as SVG elements directly. The\n"
    "picture frame is the page, at the physical size the\n"
    "picture's resolution gives it (72 units to the inch unless its header says\n"
    "otherwise): SVG and PDF pages in points, PNG images by --dpi and --scale.\n"
    "What is drawn differently or left out is reported on stderr as a warning\n"
    "(a QuickTime image that cannot be decoded names its codec; the picture's\n"
    "own placeholder is drawn for it).\n"
    "\n"
    "The second form converts many files, N at a time, into DIR/NAME.EXT (a\n"
    "number is added to repeated names). It shows a progress bar on a terminal\n"
    "and a line per file otherwise, goes on past files that fail, reports each\n"
    "failure on one line, and ends with a summary.\n"
    "\n"
    "  --dpi N           PNG: pixels per inch of the picture (default 72)\n"
    "  --scale S         PNG: a further factor (default 1)\n"
    "  --background C    paint the page first: #RRGGBB, white, black or none\n"
    "                    (default none: a transparent PNG, no page colour)\n"
    "  --svg text|cairo  SVG: text as text in the picture's font families, laid\n"
    "                    out by the viewer (text, the default), or as the glyph\n"
    "                    outlines of this machine's fonts through cairo\n"
    "  --type ID         file id to open with: 1510, 1506, 5004 or auto (default)\n"
    "  --to FORMAT       the form of the second usage: png, svg or pdf\n"
    "  --out-dir DIR     where the second usage writes (made if missing)\n"
    "  -j N, --jobs N    files converted at once (default: the processor count)\n"
    "\n"
    "Exit status: 0 every file converted, 1 a file failed (its output may still\n"
    "hold what could be drawn), 2 bad arguments.\n";

namespace {

// The parsed command line. A value in `to` selects the batch form, and Parse guarantees outDir
// with it. The format inside render is not set here but by ConvertOne for each job.
struct ConvertArgs {
    // In the batch form these are all pictures; in the single form the second is the output file.
    std::vector<std::string> inputs;
    std::optional<render::Format> to;
    std::optional<std::string> outDir;
    unsigned jobs = 0;  // 0: the processor count
    std::optional<uint16_t> fileId;
    render::RenderOptions render;
};

// Accepts a number only if it fills the whole text and lies within low and high, both included.
// *out is untouched on failure, so a default stays.
bool ParseNumber(const std::string& text, double low, double high, double* out) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        // stod stops at the first character it cannot use: \"2x\" gives 2 with one character used
        // out of two, and is refused. The isfinite test is needed for NaN, which would pass both
        // range comparisons.
        if (used != text.size() || !std::isfinite(v) || v < low || v > high) return false;
        *out = v;
        return true;
    } catch (...) {
        // stod throws on text that is no number and on values out of range for a double; both
        // become a plain refusal.
        return false;
    }
}

bool Parse(const std::vector<std::string>& args, ConvertArgs* out, std::string* error) {
    const std::vector<Option> options = {
        Checked(
            "--to",
            [out](const std::string& v) {
                // A name that is not known leaves `to` empty, and the same result tells the option
                // parser to refuse it.
                return (out->to = render::FormatFromName(v)).has_value();
            },
            "png, svg or pdf"),
        Text("--out-dir", &out->outDir),
        {"--jobs", "-j",
         [out](const std::string& v, std::string* error) {
             double n = 0;
             // ParseNumber lets fractions through, so 2.5 passes the range and is refused by the
             // floor test, while 4 is taken. As 0 is out of range, it stays free to mean the
             // processor count.
             if (ParseNumber(v, 1, 256, &n) && n == std::floor(n)) {
                 out->jobs = static_cast<unsigned>(n);
                 return true;
             }
             *error = "invalid job count '" + v + "' (1 to 256)";
             return false;
         }},
        Checked(
            "--dpi",
            [out](const std::string& v) { return ParseNumber(v, 1, 10000, &out->render.dpi); },
            "1 to 10000"),
        Checked(
            "--scale",
            [out](const std::string& v) { return ParseNumber(v, 0.001, 1000, &out->render.scale); },
            "above 0, up to 1000"),
        Checked(
            "--background",
            [out](const std::string& v) {
                return render::ParseBackground(v, &out->render.background);
            },
            "#RRGGBB, white, black or none"),
        Checked(
            "--svg",
            [out](const std::string& v) {
                std::optional<render::SvgText> text = render::SvgTextFromName(v);
                // Stored only when known, so a bad name does not disturb the default.
                if (text) out->render.svgText = *text;
                return text.has_value();
            },
            "text or cairo"),
        FileIdOption(&out->fileId, false),
    };
    if (!ParseArguments(args, options, "convert", &out->inputs, error)) return false;
    // Either option alone already means the batch form. This way a forgotten partner gets its own
    // message and the arguments are not taken for a picture and an output file.
    bool batch = out->to || out->outDir;
    if (batch) {
        if (!out->to || !out->outDir) {
            *error = "converting into a folder needs both --to and --out-dir";
            return false;
        }
        if (out->inputs.empty()) {
            *error = "no picture given (see razori convert --help)";
            return false;
        }
        return true;
    }
    if (out->inputs.size() != 2) {
        *error = out->inputs.size() < 2 ? "a picture and an output file are needed "
                                          "(see razori convert --help)"
                                        : "more than one picture: use --to and --out-dir";
        return false;
    }
    return true;
}

struct Job {
    std::string input;
    std::string output;
    render::Format format = render::Format::Png;
};

// The result of one conversion, kept until it can be printed. Warnings may be there whether ok is
// true or not.
struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
};

// Converts one file and returns messages instead of printing them. Batch threads run it side by
// side with the same library and args, so it changes neither, and Progress can keep the output in
// order.
Outcome ConvertOne(const std::shared_ptr<host::FilterLibrary>& library, const Job& job,
                   const ConvertArgs& args) {
    Outcome outcome;
    host::SourceOpen opened = host::OpenDiskSource(job.input);
    if (!opened.source) {
        outcome.error = "cannot open: " + opened.error;
        return outcome;
    }
    // Tested before DetectFileId, which looks at the contents.
    if (opened.source->size() == 0) {
        outcome.error = "the file is empty";
        return outcome;
    }
    uint16_t fileId = args.fileId ? *args.fileId : DetectFileId(*opened.source);
    // A copy, because the format differs by job and args is shared between threads.
    render::RenderOptions options = args.render;
    options.format = job.format;
    render::RenderResult r =
        render::RenderFile(library, opened.source, fileId, options, job.output);
    outcome.ok = r.ok;
    outcome.error = r.error;
    outcome.warnings = std::move(r.warnings);
    return outcome;
}

void PrintWarnings(const std::string& input, const Outcome& outcome) {
    for (const std::string& w : outcome.warnings) Complain(input + ": warning: " + w);
}

// DIR/STEM.EXT for every input, STEM-2, STEM-3 ... for repeated stems.
std::vector<Job> PlanJobs(const ConvertArgs& args) {
    std::vector<Job> jobs;
    // Holds the full names given out so far, including numbered ones.
    std::set<std::string> taken;
    const char* ext = render::FormatExtension(*args.to);
    for (const std::string& input : args.inputs) {
        std::string stem = fs::path(input).stem().string();
        // A path ending in a slash has no stem, and the output would otherwise be named by its
        // extension alone.
        if (stem.empty()) stem = "picture";
        std::string name = stem + "." + ext;
        // Counts up until the name is free. For a/x.pict, b/x.pict and x-2.pict to PNG the names
        // are x.png, x-2.png and x-2-2.png, since the third finds x-2.png taken.
        for (int n = 2; taken.count(name); ++n) name = stem + "-" + std::to_string(n) + "." + ext;
        taken.insert(name);
        jobs.push_back({input, (fs::path(*args.outDir) / name).string(), *args.to});
    }
    return jobs;
}

// What a batch shows as files finish: a bar on a terminal, a line per file
// otherwise. Failures always get a line of their own on stderr.
class Progress {
public:
    // Draws the empty bar at once, so a terminal shows 0 of the total before the first file is
    // done.
    Progress(size_t total, bool terminal) : total_(total), terminal_(terminal) { draw(""); }

    // Called by the worker threads as they finish. The lock is held from wiping the bar to drawing
    // it again, so the lines of one file stay together and are not appended to a bar.
    void finished(const Job& job, const Outcome& outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        clear();
        if (!outcome.ok) Complain(job.input + ": " + outcome.error);
        PrintWarnings(job.input, outcome);
        if (!terminal_ && outcome.ok)
            std::printf("%s -> %s\n", job.input.c_str(), job.output.c_str());
        // Flushed for each file, so a reader behind a pipe sees the lines as the work goes on.
        std::fflush(stdout);
        draw(fs::path(job.input).filename().string());
    }

    // Takes the bar away before the summary is printed. RunBatch calls it after the threads are
    // joined, or a late file would draw the bar again.
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        clear();
    }

private:
    void clear() {
        // Goes back to the start of the line and erases to its end. Without a terminal these
        // control characters would end up in a log.
        if (terminal_) std::fputs("\r\033[K", stderr);
    }
    void draw(const std::string& last) {
        if (!terminal_) return;
        constexpr size_t kWidth = 30;
        // Multiplied before dividing, as whole numbers would otherwise round to 0: 3 files of 10
        // give 3 * 30 / 10 = 9 marks and 21 dots. No files at all give a full bar and no division
        // by zero.
        size_t filled = total_ ? done_ * kWidth / total_ : kWidth;
        std::string bar(filled, '#');
        bar.resize(kWidth, '.');
        std::fprintf(stderr, "[%s] %zu/%zu %s", bar.c_str(), done_, total_,
                     last.substr(0, 40).c_str());
        std::fflush(stderr);
    }

    // Guards done_ and the order of output. clear and draw do not lock; their callers hold the
    // mutex, except the constructor, which runs before the threads exist.
    std::mutex mutex_;
    size_t total_;
    size_t done_ = 0;
    bool terminal_;
};

int RunBatch(const ConvertArgs& args) {
    std::error_code ec;
    fs::create_directories(*args.outDir, ec);
    // Only whether the folder is there now decides, so one that existed before is accepted.
    if (!fs::is_directory(*args.outDir, ec)) {
        Complain("cannot make the folder '" + *args.outDir + "'" + (ec ? ": " + ec.message() : ""));
        return kExitFailure;
    }
    std::shared_ptr<host::FilterLibrary> library = LoadFilter();
    if (!library) return kExitFailure;
    // Done once here, before the threads start.
    render::PrepareFonts();

    std::vector<Job> jobs = PlanJobs(args);
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    unsigned threads = args.jobs ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Never more threads than files: 8 processors and 3 files give 3.
    threads = static_cast<unsigned>(std::min<size_t>(threads, jobs.size()));
    // Full size from the start, so each thread writes its own element without a lock and the
    // vector never moves.
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<size_t> next{0};
    Progress progress(jobs.size(), isatty(STDERR_FILENO) != 0);

    // Separate streams of the filter are independent: each thread drives its
    // own, one file at a time.
    auto work = [&] {
        // The increment is atomic and returns the old value, so an index goes to one thread only.
        // With 3 jobs and 2 threads, 0, 1 and 2 are handed out, and 3 and 4 end the two loops.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            outcomes[i] = ConvertOne(library, jobs[i], args);
            progress.finished(jobs[i], outcomes[i]);
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too; with one thread the pool stays empty.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // The outcomes may be counted only after this, when no thread can still be writing them.
    for (std::thread& t : pool) t.join();
    progress.end();

    size_t failed =
        std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.ok; });
    std::printf("%zu %s: %zu converted, %zu failed (output in %s)\n", jobs.size(),
                jobs.size() == 1 ? "file" : "files", jobs.size() - failed, failed,
                args.outDir->c_str());
    std::fflush(stdout);
    return failed ? kExitFailure : kExitOk;
}

// The format comes from the output name and is checked before the filter is loaded, so a name
// without a known extension is a usage error and touches no file.
int RunSingle(const ConvertArgs& args) {
    Job job{args.inputs[0], args.inputs[1]};
    std::optional<render::Format> format = render::FormatFromPath(job.output);
    if (!format) {
        Complain("cannot tell the format of '" + job.output + "' (name it .svg, .pdf or .png)");
        return kExitUsage;
    }
    job.format = *format;
    std::shared_ptr<host::FilterLibrary> library = LoadFilter();
    if (!library) return kExitFailure;
    Outcome outcome = ConvertOne(library, job, args);
    // Printed before the result is tested, since a failed conversion may have warnings as well.
    PrintWarnings(job.input, outcome);
    if (!outcome.ok) {
        Complain(job.input + ": " + outcome.error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
#if defined(M_TOP_PAD)
    // cairo's vector surfaces take and give back blocks of some megabytes
    // as they record; glibc's default returns the top of the heap to the
    // system each time and takes it back a page fault a page, which costs
    // more than the drawing. Some room kept at the top avoids that.
    mallopt(M_TOP_PAD, 32 << 20);
#endif
    ConvertArgs parsed;
    std::string error;
    if (!Parse(args, &parsed, &error)) return UsageError(error);
    // Parse has made sure of what each form relies on: both options and at least one picture for
    // the batch, exactly two paths for the single form.
    return parsed.to ? RunBatch(parsed) : RunSingle(parsed);
}

}  // namespace razori::tool
