// razori convert: draw pictures as PNG, SVG, PDF, JPEG, WebP or TIFF, one or
// many at once, or many as the pages of one PDF.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/host_file.h"
#include "host/picture_type.h"
#include "host/session.h"
#include "razori/render.h"
#include "renderer/core/options.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/platform.h"

namespace fs = std::filesystem;

namespace razori::tool {

const char* const kConvertUsage =
    "usage: razori convert PICTURE OUTPUT [OPTIONS]\n"
    "       razori convert PICTURE... -o BOOK.pdf [OPTIONS]\n"
    "       razori convert PICTURE... --out-dir DIR [--format FORMAT] [-j N] [OPTIONS]\n"
    "\n"
    "Draws QuickDraw pictures as PNG, SVG, PDF, JPEG, WebP or TIFF. OUTPUT's\n"
    "format is told by its extension (.png, .svg, .pdf, .jpg or .jpeg, .webp,\n"
    ".tif or .tiff) unless --format names it. PICTURE - reads the picture\n"
    "from standard input and OUTPUT - writes to standard output (with\n"
    "--format); a picture that comes through a pipe is read into memory first.\n"
    "A build for Windows writes SVG only.\n"
    "\n"
    "The picture's frame is the page. Images (PNG, JPEG, WebP, TIFF) are drawn\n"
    "at the picture's own resolution where its header gives one above 72 dpi,\n"
    "so that a scanned bitmap keeps its pixels, else at 72 dpi; --dpi,\n"
    "--scale, --width and --height say otherwise. SVG and PDF pages have the\n"
    "picture's physical size, in points. Every page is white first, as the\n"
    "picture looked on a Mac's screen (--background none: transparent, where\n"
    "the format has it; a JPEG is then on white).\n"
    "What is drawn differently or left out is said on stderr as a warning: a\n"
    "QuickTime image that cannot be decoded names its codec, and the picture's\n"
    "own placeholder is drawn for it.\n"
    "\n"
    "The second form puts the pictures into one PDF, a page each at its own\n"
    "size, in their order; a picture that cannot be drawn is said and left\n"
    "out, and the book holds the others. The third\n"
    "converts each picture into DIR/NAME.EXT (a number is added to repeated\n"
    "names), PNG unless --format says otherwise, N at a time. It shows a\n"
    "progress bar on a terminal and a line per file otherwise, goes on past\n"
    "files that fail, says each failure on one line, and ends with a summary\n"
    "and, on stderr, the files that failed (the first 20 by name).\n"
    "\n"
    "Mac files are read as well, told by their bytes, never by their names: a\n"
    "resource fork (.rsrc), AppleSingle, AppleDouble (._NAME), MacBinary I, II\n"
    "and III (.bin) and BinHex 4.0 (.hqx). Each 'PICT' resource in one is a\n"
    "picture, and so is its data fork when that is a picture file (see razori\n"
    "list). The third form names them DIR/NAME-PICT-ID.EXT (NAME without the\n"
    "\"._\" of an AppleDouble file's name), or\n"
    "DIR/NAME-PICT-ID-RESNAME.EXT for a resource with a name (only ASCII\n"
    "letters, digits, '-' and '_' of it kept, every other run of bytes one '_',\n"
    "at most 48), the data fork DIR/NAME.EXT; the second puts them all into the\n"
    "book, as does the first with a PDF output. The first form with any other\n"
    "output refuses a Mac file of several pictures (exit 2, listing them)\n"
    "unless --resource ID picks one. A checksum of MacBinary or BinHex that\n"
    "does not match, and a damaged container, are warnings; what can be read\n"
    "is drawn.\n"
    "\n"
    "An output file appears only once it is drawn (it is written beside, then\n"
    "renamed): a conversion that fails leaves a file already there as it was,\n"
    "and a symbolic link at the output is replaced, not written through. An\n"
    "output that is a picture being converted (the same path, or the same file\n"
    "by another name) is refused before anything is read: in the first form\n"
    "with exit 2, in the third as a failure of that file.\n"
    "\n"
    "  -o FILE, --output FILE  the output file (the first and second forms)\n"
    "  --format FORMAT   png, svg, pdf, jpeg (jpg), webp or tiff (tif); --to\n"
    "                    FORMAT is the same\n"
    "  --dpi auto|N      images: pixels per inch of the picture (default auto:\n"
    "                    its own resolution above 72 dpi, else 72)\n"
    "  --scale S         images: a further factor (default 1)\n"
    "  --width N         images: the width in pixels; alone, the height\n"
    "  --height N        keeps the picture's proportions, and the other way round\n"
    "  --background C    the page's colour: a CSS colour name (white, navy ...),\n"
    "                    #RGB, #RGBA, #RRGGBB or #RRGGBBAA (default white); none\n"
    "                    for a transparent page\n"
    "  --quality Q       JPEG and WebP: 1 to 100 (default: JPEG 90, WebP\n"
    "                    lossless)\n"
    "  --svg text|cairo  SVG: text as text in the picture's font families, laid\n"
    "                    out by the viewer (text, the default), or as the glyph\n"
    "                    outlines of this machine's fonts through cairo\n"
    "  --pdf own|cairo   PDF: by razori's own writer, element by element, its\n"
    "                    fonts embedded as subsets (own, the default), or by\n"
    "                    cairo's PDF surface, which holds the page until it ends\n"
    "  --type FORM       how the file is laid out: auto (the default: told by its\n"
    "                    bytes), pict (behind the 512-byte header of a PICT\n"
    "                    file), pict-v1, pict-v2 or pict-headerless\n"
    "  --resource ID     of each Mac file, only its 'PICT' resource of that id\n"
    "  --out-dir DIR     where the third form writes (made if missing)\n"
    "  -j N, --jobs N    files converted at once (default: the processor count,\n"
    "                    but no more than there are files, nor than the memory\n"
    "                    available holds conversions of --max-memory, and at\n"
    "                    least 1; the memory available is the least of the\n"
    "                    system's MemAvailable, the address-space limit (ulimit\n"
    "                    -v) and the cgroup's memory.max)\n"
    "  --threads N       threads each image page (PNG, JPEG, WebP, TIFF) is drawn\n"
    "                    with, in horizontal bands (default: the processors that\n"
    "                    -j leaves idle, at most 8); the same pixels from 2 on,\n"
    "                    and 1 draws the page whole\n"
    "  -q, --quiet       say nothing but failures: no warnings, no progress\n"
    "  -v, --verbose     say what each picture is and where it went\n"
    "\n"
    "What one conversion may take: past a limit, what would exceed it is left\n"
    "out with a message and the file fails (what could be drawn is still\n"
    "written).\n"
    "  --max-pixels N    pixels of the largest raster of any kind: the page, a\n"
    "                    glyph, a pattern tile, an embedded bitmap, a QuickTime\n"
    "                    frame (default 67108864, 8192 x 8192)\n"
    "  --max-memory SIZE memory, in bytes or with K, M or G after the number:\n"
    "                    512M, 2G (default 1G; at least 1M)\n"
    "  --timeout SECONDS time for one file (default 60 in the third form, no\n"
    "                    limit otherwise; 0: no limit)\n"
    "  --                ends the options: every argument after it is a file,\n"
    "                    also one named like an option (--out-dir=x.pict)\n"
    "\n"
    "Exit status: 0 every file converted, 1 a file failed (its output may still\n"
    "hold what could be drawn), 2 bad arguments.\n";

namespace {

// The batch's time for one file unless --timeout says otherwise: a picture
// that takes longer is damaged or built to hold the batch up.
constexpr double kBatchSeconds = 60;
// A smaller budget could not hold a page of any size.
constexpr uint64_t kMinMemory = uint64_t{1} << 20;
// At most this many failed files are named at the end of a batch.
constexpr size_t kFailuresListed = 20;
// Standard input and output.
const std::string kStdio = "-";

enum class Talk { Quiet, Normal, Verbose };

struct ConvertArgs {
    std::vector<std::string> inputs;
    std::optional<std::string> output;  // -o, or the second of two pictures
    std::optional<render::Format> format;
    std::optional<std::string> outDir;
    unsigned jobs = 0;  // 0: by processors, files and memory (DefaultJobs)
    host::FileType type = host::FileType::Auto;
    std::optional<int> resource;    // --resource
    std::optional<double> seconds;  // --timeout
    Talk talk = Talk::Normal;
    render::RenderOptions render = Defaults();

    // As people expect of a converter: the picture's own pixels, on white.
    static render::RenderOptions Defaults() {
        render::RenderOptions o;
        o.dpi = 0;
        o.background = render::Background{0xFFFFFF, 255};
        return o;
    }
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

Option Pixels(const char* name, int* out) {
    return Checked(
        name,
        [out](const std::string& v) {
            uint64_t n = 0;
            if (!ParseWhole(v, 1, render::kMaxRasterSide, &n)) return false;
            *out = static_cast<int>(n);
            return true;
        },
        "a whole number of pixels, 1 to " + std::to_string(render::kMaxRasterSide));
}

constexpr const char* kFormatList = "png, svg, pdf, jpeg, webp or tiff";

bool Parse(const std::vector<std::string>& args, ConvertArgs* out, std::string* error) {
    render::Limits& limits = out->render.limits;
    auto format = [out](const std::string& v) {
        return (out->format = render::FormatFromName(v)).has_value();
    };
    auto quiet = [out](const std::string&, std::string*) {
        out->talk = Talk::Quiet;
        return true;
    };
    auto verbose = [out](const std::string&, std::string*) {
        out->talk = Talk::Verbose;
        return true;
    };
    const std::vector<Option> options = {
        {"--output", "-o",
         [out](const std::string& v, std::string*) {
             out->output = v;
             return true;
         }},
        Checked("--format", format, kFormatList),
        Checked("--to", format, kFormatList),
        Checked(
            "--quality",
            [out](const std::string& v) {
                uint64_t q = 0;
                if (!ParseWhole(v, 1, 100, &q)) return false;
                out->render.quality = static_cast<int>(q);
                return true;
            },
            "a whole number from 1 to 100"),
        Text("--out-dir", &out->outDir),
        {"--jobs", "-j",
         [out](const std::string& v, std::string* error) {
             double n = 0;
             if (ParseNumber(v, 1, 256, &n) && n == std::floor(n)) {
                 out->jobs = static_cast<unsigned>(n);
                 return true;
             }
             *error = "invalid job count '" + v + "' (1 to 256)";
             return false;
         }},
        {"--threads", nullptr,
         [out](const std::string& v, std::string* error) {
             double n = 0;
             if (ParseNumber(v, 1, 256, &n) && n == std::floor(n)) {
                 out->render.threads = static_cast<int>(n);
                 return true;
             }
             *error = "invalid thread count '" + v + "' (1 to 256)";
             return false;
         }},
        {"--quiet", "-q", quiet, true},
        {"--verbose", "-v", verbose, true},
        Checked(
            "--dpi",
            [out](const std::string& v) {
                if (v == "auto") {
                    out->render.dpi = 0;
                    return true;
                }
                return ParseNumber(v, 1, 10000, &out->render.dpi);
            },
            "auto, or 1 to 10000"),
        Checked(
            "--scale",
            [out](const std::string& v) { return ParseNumber(v, 0.001, 1000, &out->render.scale); },
            "above 0, up to 1000"),
        Pixels("--width", &out->render.width),
        Pixels("--height", &out->render.height),
        Checked(
            "--background",
            [out](const std::string& v) {
                return render::ParseBackground(v, &out->render.background);
            },
            "a CSS colour: a name, #RGB, #RGBA, #RRGGBB or #RRGGBBAA; or none"),
        Checked(
            "--svg",
            [out](const std::string& v) {
                std::optional<render::SvgText> text = render::SvgTextFromName(v);
                if (text) out->render.svgText = *text;
                return text.has_value();
            },
            "text or cairo"),
        Checked(
            "--pdf",
            [out](const std::string& v) {
                std::optional<render::PdfWriterKind> writer = render::PdfWriterFromName(v);
                if (writer) out->render.pdfWriter = *writer;
                return writer.has_value();
            },
            "own or cairo"),
        Checked(
            "--max-pixels",
            [&limits](const std::string& v) {
                return ParseWhole(v, 1, UINT64_MAX, &limits.maxPixels);
            },
            "a whole number of pixels, at least 1"),
        Checked(
            "--max-memory",
            [&limits](const std::string& v) {
                uint64_t bytes = 0;
                if (!ParseByteSize(v, &bytes) || bytes < kMinMemory) return false;
                limits.maxMemory = bytes;
                return true;
            },
            "bytes, or a number with K, M or G after it: 1M or more"),
        Checked(
            "--timeout",
            [out](const std::string& v) {
                double seconds = 0;
                if (!ParseNumber(v, 0, 1e6, &seconds)) return false;
                out->seconds = seconds;
                return true;
            },
            "seconds, up to 1000000; 0 for no limit"),
        FileTypeOption(&out->type, false),
        Checked(
            "--resource",
            [out](const std::string& v) { return ParseResourceId(v, &out->resource); },
            "a resource id, -32768 to 32767"),
    };
    if (!ParseArguments(args, options, "convert", &out->inputs, error)) return false;
    const bool batch = out->outDir.has_value();
    limits.seconds = out->seconds.value_or(batch ? kBatchSeconds : 0);
    if (out->inputs.empty()) {
        *error = "no picture given (see razori convert --help)";
        return false;
    }
    auto stdinCount = [out] {
        return static_cast<size_t>(std::count(out->inputs.begin(), out->inputs.end(), kStdio));
    };
    if (batch) {
        if (out->output) {
            *error = "give either an output file (-o) or a folder (--out-dir), not both";
            return false;
        }
        if (stdinCount()) {
            *error = "standard input is read only with one output file";
            return false;
        }
        if (!out->format) out->format = render::Format::Png;
        return true;
    }
    // razori convert PICTURE OUTPUT: the last of two is the output.
    if (!out->output && out->inputs.size() == 2) {
        out->output = out->inputs.back();
        out->inputs.pop_back();
    }
    if (!out->output) {
        *error = out->inputs.size() < 2 ? "a picture and an output file are needed "
                                          "(see razori convert --help)"
                                        : "more than one picture: give -o BOOK.pdf or --out-dir";
        return false;
    }
    if (stdinCount() && out->inputs.size() > 1) {
        *error = "standard input can only be the one picture";
        return false;
    }
    if (!out->format) out->format = render::FormatFromPath(*out->output);
    if (!out->format) {
        *error =
            *out->output == kStdio
                ? std::string("writing to standard output needs --format (") + kFormatList + ")"
                : "cannot tell the format of '" + *out->output +
                      "': name it .png, .svg, .pdf, .jpg, .webp or .tiff, or give "
                      "--format";
        return false;
    }
    if (out->inputs.size() > 1 && *out->format != render::Format::Pdf) {
        *error =
            "several pictures go into one file only as a PDF: use --out-dir for a file "
            "each";
        return false;
    }
    // The book is written to a file that appears only when it is whole.
    if (out->inputs.size() > 1 && *out->output == kStdio) {
        *error = "a book of several pictures is written to a file: give -o BOOK.pdf";
        return false;
    }
    return true;
}

// --------------------------------------------------------------- memory

// -j by default: a conversion for each processor, but no more than there
// are files, nor than the memory available holds conversions of the
// memory limit; at least one.
unsigned DefaultJobs(size_t files, uint64_t maxMemory) {
    uint64_t jobs = std::max(1u, std::thread::hardware_concurrency());
    jobs = std::min<uint64_t>(jobs, files);
    if (std::optional<uint64_t> memory = AvailableMemory())
        jobs = std::min(jobs, std::max<uint64_t>(1, *memory / std::max<uint64_t>(1, maxMemory)));
    return static_cast<unsigned>(std::max<uint64_t>(1, jobs));
}

// ---------------------------------------------------------------- files

// A path made absolute and without "." and "..": two spellings of one
// path compare equal.
std::string NormalPath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// The pictures of a command line, to find an output that would replace one
// of them: by its path, or, for a file that exists, as the same file by
// another name (a link, a hard link, another spelling).
class Pictures {
public:
    explicit Pictures(const std::vector<std::string>& inputs) : inputs_(inputs) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            byPath_.emplace(NormalPath(inputs[i]), i);
            if (std::optional<FileKey> key = KeyOf(inputs[i])) byFile_.emplace(*key, i);
        }
    }

    // The picture that `output` is, or null.
    const std::string* find(const std::string& output) const {
        if (auto it = byPath_.find(NormalPath(output)); it != byPath_.end())
            return &inputs_[it->second];
        if (std::optional<FileKey> key = KeyOf(output)) {
            if (auto it = byFile_.find(*key); it != byFile_.end()) return &inputs_[it->second];
        }
        return nullptr;
    }

private:
    // Of the file a path leads to, through links, as std::filesystem::equivalent sees it.
    static std::optional<FileKey> KeyOf(const std::string& path) { return FileIdentity(path); }

    const std::vector<std::string>& inputs_;
    std::map<std::string, size_t> byPath_;
    std::map<FileKey, size_t> byFile_;
};

struct Job {
    std::string input;
    std::string output;
    render::Format format = render::Format::Png;
    std::string refused{};  // why it is not converted at all
    size_t index = 0;       // the picture's among the file's (a Mac file's)
    std::string name{};     // how messages call it: the input, and which picture of it
};

// How messages call a job's picture: "game.bin (PICT 128 "Title")".
std::string NameOf(const Job& job) { return job.name.empty() ? Shown(job.input) : job.name; }

// One picture of the command line: a plain file (or standard input), or one
// of the pictures of a Mac file.
struct Item {
    std::string input;
    size_t index = 0;       // among the file's pictures
    std::string suffix{};   // host::PictureSuffix: "" or "PICT-128-Title"
    std::string about{};    // DescribePicture, "" for a plain file
    std::string refused{};  // why it is not converted
};

std::string NameOf(const Item& item) {
    return Shown(item.input) + (item.about.empty() ? "" : " (" + item.about + ")");
}

// Every picture of the inputs, in their order: each of a Mac file's (with
// --resource the one of that id), a plain file and standard input as
// themselves. A file that cannot be opened, or a Mac file without
// pictures, is one item, for the render call to say why.
std::vector<Item> Expand(const ConvertArgs& args) {
    std::vector<Item> items;
    for (const std::string& input : args.inputs) {
        host::SourceOpen in;
        if (input != kStdio) in = host::OpenDiskSource(input);
        if (input == kStdio && args.resource) {
            items.push_back(
                {input, 0, "", "", "--resource picks from a file, not from standard input"});
            continue;
        }
        if (!in.source) {
            items.push_back({input});
            continue;
        }
        const host::Container c = host::OpenContainer(in.source);
        if (args.resource) {
            std::string error;
            Item item{input};
            if (const host::ContainedPicture* p = ChoosePicture(c, args.resource, &error)) {
                item.index = static_cast<size_t>(p - c.pictures.data());
                item.suffix = host::PictureSuffix(*p);
                item.about = DescribePicture(*p);
            } else {
                item.refused = error;
            }
            items.push_back(std::move(item));
            continue;
        }
        if (c.kind == host::ContainerKind::Plain || c.pictures.empty()) {
            items.push_back({input});
            continue;
        }
        for (size_t i = 0; i < c.pictures.size(); ++i)
            items.push_back(
                {input, i, host::PictureSuffix(c.pictures[i]), DescribePicture(c.pictures[i])});
    }
    return items;
}

Job JobOf(const Item& item, std::string output, render::Format format) {
    Job job{item.input, std::move(output), format, item.refused, item.index, NameOf(item)};
    return job;
}

struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::string about;  // -v: what the picture is
};

// "version 2, 640 x 480 points (72 dpi)"
std::string Describe(const RazoriPictureInfo& info) {
    char text[160];
    std::snprintf(text, sizeof text, "version %d, %g x %g points (%g dpi)", int(info.version),
                  info.widthPoints, info.heightPoints, info.resolutionX);
    return text;
}

// The render call's format of each of render::Format's, in its order.
constexpr RazoriRenderFormat kCallFormats[] = {
    RAZORI_RENDER_FORMAT_PNG,  RAZORI_RENDER_FORMAT_SVG,  RAZORI_RENDER_FORMAT_PDF,
    RAZORI_RENDER_FORMAT_JPEG, RAZORI_RENDER_FORMAT_WEBP, RAZORI_RENDER_FORMAT_TIFF,
};
static_assert(std::size(kCallFormats) == static_cast<size_t>(render::Format::Tiff) + 1);

// The command's options as the render call takes them.
RazoriRenderOptions CallOptions(const render::RenderOptions& o, render::Format format) {
    RazoriRenderOptions call;
    razori_render_default_options(&call);
    call.format = kCallFormats[static_cast<size_t>(format)];
    call.quality = o.quality;
    call.dpi = o.dpi;
    call.scale = o.scale;
    call.width = o.width;
    call.height = o.height;
    call.background = o.background ? static_cast<int32_t>(o.background->rgb) : -1;
    call.backgroundAlpha = o.background ? o.background->alpha : 255;
    call.svgGlyphs = o.svgText == render::SvgText::Glyphs;
    call.pdfWriter = o.pdfWriter == render::PdfWriterKind::Cairo;
    call.maxPixels = o.limits.maxPixels;
    call.maxMemory = o.limits.maxMemory;
    call.seconds = o.limits.seconds;
    call.threads = o.threads;
    return call;
}

// Why the render call cannot write what the command line asks for (the
// Windows build writes SVG only), before any picture is read; null when it
// can, and for an output whose format RunSingle cannot tell.
const char* Unwritable(const ConvertArgs& args) {
    if (!args.format) return nullptr;
    const RazoriRenderOptions options = CallOptions(args.render, *args.format);
    return razori_render_unsupported(&options);
}

struct PictureCloser {
    void operator()(RazoriPicture* p) const { razori_picture_close(p); }
};

// The picture of a job, opened through the render call; standard input is
// read into memory first.
RazoriRenderStatus OpenJobPicture(const Job& job, const ConvertArgs& args,
                                  std::unique_ptr<RazoriPicture, PictureCloser>* picture,
                                  std::string* error) {
    RazoriPicture* opened = nullptr;
    RazoriRenderStatus status = RAZORI_RENDER_OK;
    if (job.input == kStdio) {
        host::SourceOpen in = host::OpenPictureSource(kStdio, args.render.limits.maxMemory);
        std::vector<uint8_t> bytes;
        if (!in.source ||
            !host::ReadRange(*in.source, 0, static_cast<uint32_t>(in.source->size()), &bytes)) {
            *error = "cannot read standard input: " + (in.source ? "a read failed" : in.error);
            return RAZORI_RENDER_CANNOT_READ;
        }
        const uint16_t fileId =
            args.type == host::FileType::Auto ? 0 : host::FileIdFor(args.type, *in.source);
        status =
            razori_picture_open_memory_at(bytes.data(), bytes.size(), job.index, fileId, &opened);
    } else {
        uint16_t fileId = 0;  // told by the render call from the bytes
        if (args.type != host::FileType::Auto) {
            host::SourceOpen in = host::OpenDiskSource(job.input);
            fileId = in.source ? host::FileIdFor(args.type, *in.source)
                               : host::FileIdFor(args.type, *host::MemorySource({}));
        }
        status = razori_picture_open_file_at(job.input.c_str(), job.index, fileId, &opened);
    }
    picture->reset(opened);
    return status;
}

// Writes the rendered bytes to standard output.
RazoriRenderStatus RenderToStdout(RazoriPicture* picture, const RazoriRenderOptions& options,
                                  std::string* error) {
    void* data = nullptr;
    size_t size = 0;
    RazoriRenderStatus status = razori_picture_render_memory(picture, &options, &data, &size);
    if (data && size) {
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        errno = 0;
        const bool written = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
        razori_render_free(data);
        if (!written) {
            *error = std::string("cannot write to standard output: ") +
                     std::strerror(errno ? errno : EIO);
            return RAZORI_RENDER_CANNOT_WRITE;
        }
    }
    return status;
}

// One picture through the render call, which draws as the renderer does
// with the filter it is linked to.
Outcome ConvertOne(const Job& job, const ConvertArgs& args) {
    Outcome outcome;
    if (!job.refused.empty()) {
        outcome.error = job.refused;
        return outcome;
    }
    std::unique_ptr<RazoriPicture, PictureCloser> picture;
    std::string error;
    RazoriRenderStatus status = OpenJobPicture(job, args, &picture, &error);
    if (status == RAZORI_RENDER_OK) {
        const RazoriRenderOptions options = CallOptions(args.render, job.format);
        status = job.output == kStdio
                     ? RenderToStdout(picture.get(), options, &error)
                     : razori_picture_render_file(picture.get(), &options, job.output.c_str());
    }
    outcome.ok = status == RAZORI_RENDER_OK;
    outcome.error = !error.empty() ? error
                    : picture      ? razori_picture_message(picture.get())
                                   : razori_render_status_text(status);
    for (size_t i = 0; i < razori_picture_warning_count(picture.get()); ++i)
        outcome.warnings.push_back(razori_picture_warning(picture.get(), i));
    RazoriPictureInfo info{};
    if (args.talk == Talk::Verbose && razori_picture_info(picture.get(), &info) == RAZORI_RENDER_OK)
        outcome.about = Describe(info);
    return outcome;
}

// ConvertOne, with whatever it throws the end of that file only: a
// picture that takes more memory than there is fails, the batch goes on.
// The output it was writing is removed as the exception passes.
Outcome ConvertGuarded(const Job& job, const ConvertArgs& args) {
    Outcome failed;
    try {
        return ConvertOne(job, args);
    } catch (const std::bad_alloc&) {
        failed.error = "out of memory";
    } catch (const std::exception& e) {
        failed.error = e.what();
    } catch (...) {
        failed.error = "the conversion failed";
    }
    return failed;
}

void PrintWarnings(const std::string& input, const Outcome& outcome, Talk talk) {
    if (talk == Talk::Quiet) return;
    for (const std::string& w : outcome.warnings) Complain(Shown(input) + ": warning: " + w);
}

// DIR/STEM.EXT for every picture, STEM-2, STEM-3 ... for repeated stems, a
// Mac file's pictures STEM-PICT-ID(-NAME) (see host::PictureSuffix); an
// output that is one of the pictures is refused.
std::vector<Job> PlanJobs(const ConvertArgs& args, const std::vector<Item>& items) {
    std::vector<Job> jobs;
    std::set<std::string> taken;
    const Pictures pictures(args.inputs);
    const char* ext = render::FormatExtension(*args.format);
    for (const Item& item : items) {
        const std::string& input = item.input;
        std::string stem = fs::path(input).stem().string();
        if (stem.empty()) stem = "picture";
        // "._game", the AppleDouble file beside "game", gives game-PICT-128.
        if (!item.suffix.empty() && stem.rfind("._", 0) == 0 && stem.size() > 2) stem.erase(0, 2);
        if (!item.suffix.empty()) stem += "-" + item.suffix;
        std::string name = stem + "." + ext;
        for (int n = 2; taken.count(name); ++n) name = stem + "-" + std::to_string(n) + "." + ext;
        taken.insert(name);
        Job job = JobOf(item, (fs::path(*args.outDir) / name).string(), *args.format);
        if (const std::string* picture = pictures.find(job.output)) {
            job.refused = *picture == input
                              ? "its output '" + job.output + "' is the picture itself"
                              : "its output '" + job.output + "' is the picture '" + *picture +
                                    "' of this batch";
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// What a batch shows as files finish: a bar on a terminal, a line per file
// otherwise. Failures always get a line of their own on stderr.
class Progress {
public:
    // A bar on a terminal unless -q or -v; a line a file where there is no
    // bar, but for -q.
    Progress(size_t total, bool terminal, Talk talk)
        : total_(total), terminal_(terminal && talk == Talk::Normal), talk_(talk) {
        draw("");
    }

    void finished(const Job& job, const Outcome& outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        clear();
        if (!outcome.ok) Complain(NameOf(job) + ": " + outcome.error);
        PrintWarnings(NameOf(job), outcome, talk_);
        if (!terminal_ && outcome.ok && talk_ != Talk::Quiet)
            std::printf("%s -> %s%s\n", NameOf(job).c_str(), job.output.c_str(),
                        outcome.about.empty() ? "" : (" (" + outcome.about + ")").c_str());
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

    std::mutex mutex_;
    size_t total_;
    size_t done_ = 0;
    bool terminal_;
    Talk talk_;
};

int RunBatch(const ConvertArgs& args) {
    std::error_code ec;
    fs::create_directories(*args.outDir, ec);
    if (ec) {
        Complain("cannot make the folder '" + *args.outDir + "': " + ec.message());
        return kExitFailure;
    }
    if (!fs::is_directory(*args.outDir, ec)) {
        Complain("cannot make the folder '" + *args.outDir +
                 "': " + (ec ? ec.message() : "a file of that name is in the way"));
        return kExitFailure;
    }
    std::vector<Job> jobs = PlanJobs(args, Expand(args));

    unsigned threads =
        args.jobs ? args.jobs : DefaultJobs(jobs.size(), args.render.limits.maxMemory);
    threads = static_cast<unsigned>(std::min<size_t>(threads, jobs.size()));
    // One budget of cores: each page's bands get the processors the files
    // at once leave idle.
    ConvertArgs shared = args;
    if (shared.render.threads == 0)
        shared.render.threads =
            static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / threads));
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<size_t> next{0};
    Progress progress(jobs.size(), IsTerminal(stderr), args.talk);

    // Separate streams of the filter are independent: each thread drives its
    // own, one file at a time.
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            outcomes[i] = ConvertGuarded(jobs[i], shared);
            progress.finished(jobs[i], outcomes[i]);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    progress.end();

    std::vector<std::string> failures;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!outcomes[i].ok) failures.push_back(NameOf(jobs[i]));
    if (args.talk != Talk::Quiet)
        std::printf("%zu %s: %zu converted, %zu failed (output in %s, %u at a time)\n", jobs.size(),
                    jobs.size() == 1 ? "file" : "files", jobs.size() - failures.size(),
                    failures.size(), args.outDir->c_str(), threads);
    std::fflush(stdout);
    // The failures' own lines are among the progress; here they are together.
    for (size_t i = 0; i < failures.size() && i < kFailuresListed; ++i)
        Complain("failed: " + failures[i]);
    if (failures.size() > kFailuresListed)
        Complain("and " + std::to_string(failures.size() - kFailuresListed) + " more");
    return failures.empty() ? kExitOk : kExitFailure;
}

int RunSingle(const ConvertArgs& args, const Item& item) {
    Job job = JobOf(item, *args.output, *args.format);
    if (job.input != kStdio && job.output != kStdio && Pictures({job.input}).find(job.output)) {
        Complain("the output '" + job.output + "' is the picture '" + job.input +
                 "' itself: give another output file");
        return kExitUsage;
    }
    Outcome outcome = ConvertGuarded(job, args);
    PrintWarnings(NameOf(job), outcome, args.talk);
    if (!outcome.ok) {
        Complain(NameOf(job) + ": " + outcome.error);
        return kExitFailure;
    }
    if (args.talk == Talk::Verbose)
        Complain(NameOf(job) + " (" + outcome.about + ") -> " +
                 (job.output == kStdio ? "standard output" : job.output));
    return kExitOk;
}

// Several pictures as the pages of one PDF, in their order. A picture that
// cannot be opened or drawn is said and has no page; the book holds the
// others.
int RunBook(const ConvertArgs& args, const std::vector<Item>& items) {
    const std::string& output = *args.output;
    if (const std::string* picture = Pictures(args.inputs).find(output)) {
        Complain("the output '" + output + "' is the picture '" + *picture +
                 "' itself: give another output file");
        return kExitUsage;
    }
    std::vector<std::unique_ptr<RazoriPicture, PictureCloser>> pictures(items.size());
    std::vector<std::string> inputs;  // of the pictures the book is given
    std::vector<RazoriPicture*> handles;
    bool failed = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const Job job = JobOf(items[i], output, render::Format::Pdf);
        if (!job.refused.empty()) {
            Complain(NameOf(job) + ": " + job.refused);
            failed = true;
            continue;
        }
        std::string error;
        const RazoriRenderStatus opened = OpenJobPicture(job, args, &pictures[i], &error);
        if (!pictures[i]) {  // not even a picture to report on
            Complain(NameOf(job) + ": " +
                     (error.empty() ? razori_render_status_text(opened) : error));
            failed = true;
            continue;
        }
        inputs.push_back(NameOf(job));
        handles.push_back(pictures[i].get());
    }
    std::vector<RazoriRenderStatus> statuses(handles.size(), RAZORI_RENDER_FAILED);
    const RazoriRenderOptions options = CallOptions(args.render, render::Format::Pdf);
    const RazoriRenderStatus book =
        handles.empty() ? RAZORI_RENDER_FAILED
                        : razori_render_pdf_book(handles.data(), handles.size(), &options,
                                                 output.c_str(), statuses.data());
    const bool written = book == RAZORI_RENDER_OK || book == RAZORI_RENDER_DAMAGED;
    int page = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        Outcome outcome;
        for (size_t w = 0; w < razori_picture_warning_count(handles[i]); ++w)
            outcome.warnings.push_back(razori_picture_warning(handles[i], w));
        PrintWarnings(inputs[i], outcome, args.talk);
        const bool paged =
            written && (statuses[i] == RAZORI_RENDER_OK || statuses[i] == RAZORI_RENDER_DAMAGED);
        if (paged) ++page;
        if (statuses[i] != RAZORI_RENDER_OK) {
            const std::string message = razori_picture_message(handles[i]);
            Complain(Shown(inputs[i]) + ": " +
                     (message.empty() ? razori_render_status_text(statuses[i]) : message) +
                     (paged ? "" : " (it has no page)"));
            failed = true;
        } else if (args.talk == Talk::Verbose) {
            RazoriPictureInfo info{};
            const std::string about = razori_picture_info(handles[i], &info) == RAZORI_RENDER_OK
                                          ? " (" + Describe(info) + ")"
                                          : "";
            Complain(Shown(inputs[i]) + about + " -> " + output + ", page " + std::to_string(page));
        }
    }
    if (!written) {
        Complain(output + ": the book was not written" +
                 (handles.empty() ? std::string(": no picture could be opened") : ""));
        return kExitFailure;
    }
    if (args.talk != Talk::Quiet)
        Complain(output + ": " + std::to_string(page) + " of " + std::to_string(items.size()) +
                 " pictures, a page each");
    return failed ? kExitFailure : kExitOk;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
    PrepareHeapForDrawing();
    ConvertArgs parsed;
    std::string error;
    if (!Parse(args, &parsed, &error)) return UsageError(error);
    if (const char* why = Unwritable(parsed)) return UsageError(why);
    if (parsed.outDir) return RunBatch(parsed);
    const std::vector<Item> items = Expand(parsed);
    if (items.size() == 1 && parsed.inputs.size() == 1) return RunSingle(parsed, items[0]);
    // A Mac file of several pictures: a PDF file is their book; any other
    // single output would hold one of them, which --resource picks.
    if (parsed.inputs.size() == 1 &&
        (*parsed.format != render::Format::Pdf || *parsed.output == kStdio)) {
        std::string list;
        for (const Item& item : items) list += (list.empty() ? "" : ", ") + item.about;
        return UsageError(Shown(parsed.inputs[0]) + " holds " + std::to_string(items.size()) +
                          " pictures (" + list +
                          "): pick one with --resource ID, write them all with --out-dir DIR, "
                          "or give a .pdf output for a book of them");
    }
    return RunBook(parsed, items);
}

}  // namespace razori::tool
