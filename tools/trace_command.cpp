// razori trace: open a picture with the filter and print every call it makes.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/embedded_stream.h"
#include "host/host_file.h"
#include "host/session.h"
#include "host/trace.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "host/picture_stream.h"
#include "host/picture_type.h"

namespace razori::tool {

const char* const kTraceUsage =
    "usage: razori trace PICTURE [--type FORM] [--resource ID] [--json]\n"
    "                    [--breaks every:N|always|never|zero] [--resume]\n"
    "                    [--embedded] [--extended]\n"
    "\n"
    "Opens PICTURE with the filter and prints, one line each, the open's status\n"
    "and file description, the section start, every read call and every call\n"
    "the filter makes to the host's output routines, until the end of the\n"
    "picture.\n"
    "\n"
    "  --type FORM    how the file is laid out: auto (the default: told by its\n"
    "                 bytes), pict (behind the 512-byte header of a PICT file),\n"
    "                 pict-v1 or pict-v2 (behind it, of that version; pict-v2\n"
    "                 also behind 640 bytes), pict-headerless (from the first\n"
    "                 byte) or embedded (a picture embedded in another document)\n"
    "  --resource ID  a Mac file's 'PICT' resource of that id (see razori list);\n"
    "                 without it a Mac file (a resource fork, AppleSingle,\n"
    "                 AppleDouble, MacBinary or BinHex) must hold one picture\n"
    "  --json         one JSON object per line instead of text\n"
    "  --breaks MODE  how breaks are answered. The end of the picture (kind 2) is\n"
    "                 answered 1, as a host stops there; the others: never (0, the\n"
    "                 default: the whole picture in one read call), always (1: stop\n"
    "                 at every break), every:N (1 at every N-th break, counting\n"
    "                 all kinds). zero answers 0 to every break, the end's too,\n"
    "                 to show what the filter does when the host reads on.\n"
    "  --resume       before each read call take a resumption point, and after it\n"
    "                 restore the point and read again; the output is that of the\n"
    "                 straight read, and a re-read that differs is reported (exit 3)\n"
    "  --embedded     then open every embedded graphic the picture reported as a\n"
    "                 host does (file id 5015 on the bytes at its offset and\n"
    "                 length) and trace it too, after a line\n"
    "                 embedded index=N type=... offset=... length=...\n"
    "                 (graphics numbered from 0 in picture order); --breaks and\n"
    "                 --resume apply to these streams as well; a QuickTime\n"
    "                 image (type EMBED_QUICKTIME) is the host's to decode:\n"
    "                 its line gives the FNV-1a 64 of its compressed data\n"
    "  --extended     turn on the filter's extended report (regions, bitmap\n"
    "                 sources and modes, QuickTime images, the resolution)\n"
    "  --             ends the options: PICTURE may then start with '-'\n"
    "\n"
    "PICTURE - is standard input; a picture from a pipe is read into memory.\n"
    "\n"
    "Exit status: 0 done, 1 the file or the filter could not be used (also when\n"
    "the open fails: status 9 for a file that is not a picture of the type, 10\n"
    "for a picture with nothing but its header), 2 bad arguments, 3 a re-read\n"
    "differed, 4 no end within the read-call limit.\n";

namespace {

struct TraceArgs {
    std::string picture;
    host::FileType type = host::FileType::Auto;
    std::optional<int> resource;
    bool json = false;
    bool resume = false;
    bool embedded = false;
    bool extended = false;
    host::BreakPolicy breaks;
};

// A host stops at the end of the picture whatever it answers elsewhere.
host::BreakPolicy StopAtEnd(host::BreakPolicy inner) {
    // The wrapped policy is asked about the end too, but its answer is then replaced by 1. The
    // lambda owns its copy of the policy, so the result does not depend on the caller's object.
    return host::BreakPolicy::Custom([inner = std::move(inner)](uint32_t kind, uint64_t index) {
        int32_t answer = inner.answer(kind, index);
        return kind == BREAK_END ? 1 : answer;
    });
}

// On false *policy is untouched, and Checked turns the refusal into the error message.
bool ParseBreaks(const std::string& text, host::BreakPolicy* policy) {
    // The one mode not wrapped in StopAtEnd, so the end of the picture is answered 0 as well.
    if (text == "zero") {
        *policy = host::BreakPolicy::Never();
        return true;
    }
    if (text == "never") {
        *policy = StopAtEnd(host::BreakPolicy::Never());
        return true;
    }
    if (text == "always") {
        *policy = StopAtEnd(host::BreakPolicy::Always());
        return true;
    }
    const std::string prefix = "every:";
    // compare looks at no more than the prefix's length, so a text shorter than `every:` just
    // fails to match.
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    std::string digits = text.substr(prefix.size());
    // Nine digits at most keep the number, up to 999999999, within a 32-bit unsigned and stoul
    // from throwing. The digit test also refuses signs and spaces, which stoul would accept.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned n = static_cast<unsigned>(std::stoul(digits));
    // An interval of 0 has no meaning: `every:3` passes, `every:0` is refused.
    if (n == 0) return false;
    *policy = StopAtEnd(host::BreakPolicy::EveryNth(n));
    return true;
}

bool Parse(const std::vector<std::string>& args, TraceArgs* out, std::string* error) {
    const std::vector<Option> options = {
        Flag("--json", &out->json),
        Flag("--resume", &out->resume),
        Flag("--embedded", &out->embedded),
        Flag("--extended", &out->extended),
        FileTypeOption(&out->type, true),
        Checked(
            "--resource",
            [out](const std::string& v) { return ParseResourceId(v, &out->resource); },
            "a resource id, -32768 to 32767"),
        Checked(
            "--breaks", [out](const std::string& v) { return ParseBreaks(v, &out->breaks); },
            "every:N, always, never or zero"),
    };
    std::vector<std::string> pictures;
    if (!ParseArguments(args, options, "trace", &pictures, error)) return false;
    if (pictures.empty()) {
        *error = "no picture given (see razori trace --help)";
        return false;
    }
    if (pictures.size() > 1) {
        *error = "more than one picture given";
        return false;
    }
    out->picture = pictures[0];
    return true;
}

class Printer {
public:
    explicit Printer(bool json) : json_(json) {}
    void print(const std::vector<host::Event>& events) {
        // The text is written by its length, not as a C string, so a zero byte in it would not cut
        // the output short.
        std::string out = host::FormatTrace(events, json_);
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    void print(const host::TraceLine& line) {
        std::string out = (json_ ? host::JsonLine(line) : host::TextLine(line)) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
    }

private:
    bool json_;
};

// The events of a read call as text, with the call number left out so that
// a re-read compares equal to the straight read.
std::string Comparable(std::vector<host::Event> events) {
    // Works on its own copy, since the parameter is passed by value; the caller's events keep
    // their numbers for printing.
    for (host::Event& e : events)
        if (e.type == host::EventType::Read && !e.args.empty()) e.args[0] = 0;
    // Text is used even under --json, as the string is only compared and never printed.
    return host::FormatTrace(events, false);
}

bool SameSave(const RazoriSaveArea& a, const RazoriSaveArea& b) {
    // Compares the raw bytes of the whole area, so every field counts without being named here.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What a stream's events go to: the printer, and the list of embedded
// graphics the picture reports.
struct Sink {
    // A reference, so the printer must outlive the sink; the picture and its embedded graphics
    // share one printer.
    Printer& printer;
    std::vector<host::EmbeddedGraphic>* graphics;  // null: not collected
    void take(const std::vector<host::Event>& events) {
        printer.print(events);
        // Graphics are added call by call, so the list is complete only when the picture's read
        // loop has ended.
        if (graphics) host::CollectEmbedded(events, graphics);
    }
};

// Read calls until the end, each printed as it returns. Stream is a
// host::Session or a host::EmbeddedStream.
template <typename Stream>
int ReadToEnd(Stream& stream, const TraceArgs& options, Sink& sink) {
    int exit = kExitOk;
    for (unsigned call = 1;; ++call) {
        if (call > host::kReadCallLimit) {
            Complain(host::NoEndProblem());
            return kExitLimit;
        }
        host::ResumePoint before;
        if (options.resume) before = stream.TakePoint();
        stream.Read();
        std::vector<host::Event> straight = stream.takeEvents();
        if (options.resume) {
            host::ResumePoint after = stream.TakePoint();
            stream.Restore(before);
            stream.Read();
            std::vector<host::Event> again = stream.takeEvents();
            host::ResumePoint afterAgain = stream.TakePoint();
            bool same = Comparable(straight) == Comparable(again) &&
                        after.position == afterAgain.position &&
                        SameSave(after.save, afterAgain.save);
            if (!same && exit == kExitOk) {
                Complain("read call " + std::to_string(call) +
                         " read again from its resumption point gave a different result");
                exit = kExitMismatch;
            }
            // Go on from where the straight read left off.
            stream.Restore(after);
        }
        for (host::Event& e : straight)
            if (e.type == host::EventType::Read && !e.args.empty()) e.args[0] = call;
        sink.take(straight);
        if (host::EndOfCall(straight)) break;
    }
    return exit;
}

// One embedded graphic: open, section start and rows, as for the picture.
int TraceEmbedded(const std::shared_ptr<host::FilterLibrary>& library,
                  const std::shared_ptr<host::ByteSource>& file, const host::EmbeddedGraphic& g,
                  const TraceArgs& options, Printer& printer) {
    // No stream is opened for a QuickTime image; its one line is the whole trace.
    if (g.type == static_cast<uint32_t>(EMBED_QUICKTIME)) {
        printer.print(host::QuickTimeLine(*file, g));
        return kExitOk;
    }
    printer.print(host::EmbeddedLine(g));
    host::SessionOptions sessionOptions;
    sessionOptions.breaks = options.breaks;
    sessionOptions.extended = options.extended;
    host::EmbeddedStream stream(library, sessionOptions);
    // Without a list, graphics reported inside this stream are not collected, so tracing goes one
    // level deep.
    Sink sink{printer, nullptr};
    int32_t status = stream.Open(file, g);
    // The events are printed before the status is looked at, so a failed open still shows in the
    // trace.
    sink.take(stream.takeEvents());
    if (status == host::Session::kSetupFailed) {
        Complain("cannot start a stream: " + stream.error());
        return kExitFailure;
    }
    // A graphic the filter refuses does not fail the command: the trace has shown the status and
    // the next graphic follows. Only a stream that could not be set up counts as a failure.
    if (status != 0) return kExitOk;
    status = stream.Section();
    sink.take(stream.takeEvents());
    if (status != 0) return kExitOk;
    return ReadToEnd(stream, options, sink);
}

}  // namespace

int RunTrace(const std::vector<std::string>& args) {
    TraceArgs options;
    ParseBreaks("never", &options.breaks);
    std::string error;
    if (!Parse(args, &options, &error)) return UsageError(error);

    std::shared_ptr<host::ByteSource> bytes = OpenPicture(options.picture, options.resource);
    if (!bytes) return kExitFailure;
    auto file = std::make_shared<host::FileObject>(bytes);
    uint16_t fileId = host::FileIdFor(options.type, *bytes);

    host::SessionOptions sessionOptions;
    sessionOptions.breaks = options.breaks;
    sessionOptions.extended = options.extended;
    std::shared_ptr<host::FilterLibrary> library = LoadFilter();
    if (!library) return kExitFailure;
    auto session = std::make_unique<host::Session>(library, sessionOptions);
    if (!session->ok()) {
        Complain("cannot load the filter: " + session->error());
        return kExitFailure;
    }

    Printer printer(options.json);
    std::vector<host::EmbeddedGraphic> graphics;
    Sink sink{printer, options.embedded ? &graphics : nullptr};
    int32_t status = session->Open(file, fileId);
    if (status == host::Session::kSetupFailed) {
        sink.take(session->takeEvents());
        Complain("cannot start a stream: " + session->error());
        return kExitFailure;
    }
    int exit = kExitOk;
    if (status == 0) {
        status = session->Section();
        sink.take(session->takeEvents());
        if (status == 0) exit = ReadToEnd(*session, options, sink);
    } else {
        // The open's line is the trace; the filter refused the file, so the
        // file could not be used.
        sink.take(session->takeEvents());
        std::fflush(stdout);
        Complain(options.picture + ": " + host::OpenProblem(status, session->error()));
        return kExitFailure;
    }
    if (exit == kExitLimit) return exit;
    session.reset();

    for (const host::EmbeddedGraphic& g : graphics) {
        int embeddedExit = TraceEmbedded(library, bytes, g, options, printer);
        if (embeddedExit == kExitFailure || embeddedExit == kExitLimit) return embeddedExit;
        if (exit == kExitOk) exit = embeddedExit;
    }
    std::fflush(stdout);
    return exit;
}

}  // namespace razori::tool
