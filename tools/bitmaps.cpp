// razori bitmaps: read a picture as a host does, resolve every embedded
// graphic it reports with a 5015 stream of its own, and write each as a PNG.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/bitmap_image.h"
#include "host/embedded_stream.h"
#include "host/host_file.h"
#include "host/output.h"
#include "host/session.h"
#include "host/picture_graphics.h"
#include "host/picture_type.h"
#include "tools/commands.h"
#include "tools/options.h"

#if defined(RAZORI_HAVE_PNG)
#include "host/png_writer.h"
#endif
#if RAZORI_WITH_QUICKTIME
#include <map>

#include "renderer/cairo/quicktime_decoder.h"
#endif

namespace razori::tool {

const char* const kBitmapsUsage =
    "usage: razori bitmaps PICTURE OUTDIR [--type FORM] [--resource ID] [--raw]\n"
    "                      [-q]\n"
    "\n"
    "Reads PICTURE with the filter, opens every embedded graphic it reports\n"
    "(bitmaps and full colour patterns) as a host does, with file id 5015 on\n"
    "the graphic's bytes, and writes each as OUTDIR/<name>-<NNN>.png, where\n"
    "<name> is PICTURE's file name without its extension and NNN the graphic's\n"
    "number in picture order, from 000. Prints one line per file written:\n"
    "\n"
    "  OUTDIR/<name>-<NNN>.png WIDTHxHEIGHT\n"
    "\n"
    "QuickTime images (opcode 0x8200) are decoded as razori convert decodes\n"
    "them (libavcodec) and written as OUTDIR/<name>-qt<NNN>.png, NNN their\n"
    "number among the picture's QuickTime images.\n"
#if !RAZORI_WITH_QUICKTIME
    "This build decodes none (it has no libavcodec): they are not written.\n"
#endif
    "\n"
    "OUTDIR is created if missing. Each file appears only once it is whole (it\n"
    "is written beside, then renamed): one already there is replaced, or, when\n"
    "the graphic is skipped, left as it was. A graphic that cannot be decoded is\n"
    "reported on stderr and skipped, as is one whose bytes the file does not\n"
    "hold: data past the end of the file, too few bytes for the rows its header\n"
    "claims, or data the filter could not read to their end. A picture cut\n"
    "short or damaged is reported once; its graphics that are whole are\n"
    "written.\n"
    "\n"
    "  --type FORM    how the file is laid out: auto (the default), pict,\n"
    "                 pict-v1, pict-v2 or pict-headerless, as for trace\n"
    "  --resource ID  a Mac file's 'PICT' resource of that id (see razori list);\n"
    "                 without it a Mac file (a resource fork, AppleSingle,\n"
    "                 AppleDouble, MacBinary or BinHex) must hold one picture;\n"
    "                 <name> is then <name>-PICT-ID, and the resource's name\n"
    "                 after that when it has one, as razori convert names it\n"
    "  -q, --quiet    no line for each file written, nor the count\n"
    "  --raw          also write each QuickTime image's compressed data as it is,\n"
    "                 as OUTDIR/<name>-qt<NNN>.<ext>, the extension by its codec\n"
    "                 (jpg, png, tif, gif; else the codec's four characters:\n"
    "                 cvid, rpza, h263 ...), with a line\n"
    "                   OUTDIR/<name>-qt<NNN>.<ext> N bytes\n"
    "                 (the data of a PNG image are its PNG file)\n"
    "  --             ends the options: PICTURE and OUTDIR may then start with '-'\n"
    "\n"
    "PICTURE - is standard input. A last line on stderr says how many files\n"
    "were written (N files written into OUTDIR), or that the picture holds no\n"
    "graphics (PICTURE holds no bitmaps or images: nothing written).\n"
    "\n"
    "Exit status: 0 every graphic written, 1 a file or the filter could not be\n"
    "used, the picture is damaged, or a graphic was skipped; 2 bad arguments.\n";

// Built where the host writes PNG files; razori lists the command only there.
#if defined(RAZORI_HAVE_PNG)

namespace {

namespace fs = std::filesystem;

struct BitmapsArgs {
    std::string picture;
    std::string outdir;
    host::FileType type = host::FileType::Auto;
    std::optional<int> resource;
    bool raw = false;
    bool quiet = false;
};

bool Parse(const std::vector<std::string>& args, BitmapsArgs* out, std::string* error) {
    std::vector<std::string> positional;
    if (!ParseArguments(
            args,
            {FileTypeOption(&out->type, false),
             Checked(
                 "--resource",
                 [out](const std::string& v) { return ParseResourceId(v, &out->resource); },
                 "a resource id, -32768 to 32767"),
             Flag("--raw", &out->raw),
             {"--quiet", "-q",
              [out](const std::string&, std::string*) {
                  out->quiet = true;
                  return true;
              },
              true}},
            "bitmaps", &positional, error))
        return false;
    if (positional.size() != 2) {
        *error = positional.size() < 2 ? "a picture and an output folder are needed "
                                         "(see razori bitmaps --help)"
                                       : "too many arguments (see razori bitmaps --help)";
        return false;
    }
    out->picture = positional[0];
    out->outdir = positional[1];
    return true;
}

// The picture is read with the extended report where QuickTime images can
// be decoded, so that they are reported; bitmaps are read as always.
#if RAZORI_WITH_QUICKTIME
constexpr bool kQuickTime = true;
#else
constexpr bool kQuickTime = false;
#endif

// Words for the messages on stderr only. A type not listed here still gets a usable name,
// \"graphic\".
std::string TypeName(uint32_t type) {
    if (type == static_cast<uint32_t>(EMBED_BITMAP)) return "bitmap";
    if (type == static_cast<uint32_t>(EMBED_PATTERN)) return "pattern";
    if (type == static_cast<uint32_t>(EMBED_QUICKTIME)) return "QuickTime image";
    return "graphic";
}

// <stem>-<NNN>.<extension>; QuickTime images are numbered apart, as
// <stem>-qt<NNN>.<extension>.
std::string FileName(const std::string& stem, uint32_t number, const std::string& extension = "png",
                     const char* series = "") {
    // Room for the ten digits of the largest 32-bit number and the terminating null.
    char digits[16];
    // Three digits are a minimum width, not a limit: 7 gives \"007\" and 1000 gives \"1000\". With
    // stem \"cat\", series \"qt\" and number 7 the name is \"cat-qt007.png\".
    std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
    return stem + "-" + series + digits + "." + extension;
}

// Adds a slash unless dir already ends in one of either kind: \"out\" and \"out/\" both give
// \"out/cat-000.png\". The result is also the path printed, so it keeps the user's spelling of the
// folder.
std::string Join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir + name;
    return dir + "/" + name;
}

// OUTDIR made if missing; the reason on failure.
bool MakeFolder(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    if (ec) {
        *error = "cannot create '" + path + "': " + ec.message();
        return false;
    }
    if (!fs::is_directory(fs::path(path), ec)) {
        *error = "'" + path + "' is not a folder";
        return false;
    }
    return true;
}

// A file written whole (see host::WriteWhole); false with the reason in
// *error, and *fileFailed when the file was at fault rather than what was
// to go into it.
bool WriteFile(const std::string& path,
               const std::function<bool(host::Output&, std::string*)>& write, std::string* error,
               bool* fileFailed) {
    const host::WriteFault fault = host::WriteWhole(path, write, error);
    *fileFailed = fault == host::WriteFault::File;
    return fault == host::WriteFault::None;
}

#if RAZORI_WITH_QUICKTIME
// One QuickTime image: its compressed data as they are (--raw) and the
// decoded image as PNG. The lines written go to stdout; false with the
// reason in *error when the image was not written, and *folderFailed when a
// file could not be written.
bool WriteQuickTime(host::ByteSource& bytes, const VaQuickTime& record, const BitmapsArgs& args,
                    const std::string& stem, uint32_t number, std::string* error,
                    bool* folderFailed, int* written) {
    const std::string& outdir = args.outdir;
    const bool raw = args.raw;
    const QtImageDescription& d = record.image;
    // A file cut short (or a record that lies) gives no bytes to decode,
    // or too few: nothing of the image is written.
    auto beyondEnd = [&bytes](uint32_t offset, uint32_t length) {
        return uint64_t{offset} + length > bytes.size();
    };
    if (d.descriptionLength == 0) {
        *error = "the picture gives it no image description";
        return false;
    }
    if (d.dataLength == 0) {
        *error = "the picture gives it no data";
        return false;
    }
    if (beyondEnd(d.descriptionOffset, d.descriptionLength)) {
        *error = "its description lies past the end of the file";
        return false;
    }
    if (beyondEnd(d.dataOffset, d.dataLength)) {
        *error = "its data lie past the end of the file";
        return false;
    }
    std::vector<uint8_t> description, data;
    if (!host::ReadRange(bytes, d.descriptionOffset, d.descriptionLength, &description) ||
        !host::ReadRange(bytes, d.dataOffset, d.dataLength, &data)) {
        *error = "its bytes cannot be read";
        return false;
    }
    // The data of a PNG image are the PNG file: written as they are, they
    // are not written over by the decoded image.
    const std::string extension = render::CompressedDataExtension(d.codecType);
    const bool dataArePng = raw && extension == "png";
    if (raw) {
        std::string path = Join(outdir, FileName(stem, number, extension, "qt"));
        auto copy = [&data](host::Output& out, std::string*) {
            return out.write(data.data(), data.size());
        };
        if (!WriteFile(path, copy, error, folderFailed)) return false;
        if (!args.quiet) std::printf("%s %zu bytes\n", path.c_str(), data.size());
        ++*written;
    }
    std::shared_ptr<render::Image> decoded =
        render::DecodeQuickTime(render::SourceOf(d, description, data), error);
    if (!decoded) return false;
    if (dataArePng) return true;
    std::string path = Join(outdir, FileName(stem, number, "png", "qt"));
    // RGBA for an image with transparency (PNG, TIFF, GIF), else RGB.
    const render::Image& image = *decoded;
    std::vector<uint8_t> rgba(static_cast<size_t>(image.width) * 4);
    host::PngPixels pixels{static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                           image.alpha, [&](uint32_t y, uint8_t* out) {
                               render::RgbaRow(image, static_cast<int>(y), rgba.data());
                               for (int x = 0; x < image.width; ++x)
                                   for (int c = 0; c < (image.alpha ? 4 : 3); ++c)
                                       *out++ = rgba[4 * size_t(x) + c];
                           }};
    auto encode = [&pixels](host::Output& out, std::string* e) {
        return host::EncodePng(pixels, host::PngEffort::Small, out, e);
    };
    if (!WriteFile(path, encode, error, folderFailed)) return false;
    if (!args.quiet) std::printf("%s %dx%d\n", path.c_str(), decoded->width, decoded->height);
    ++*written;
    return true;
}
#endif

}  // namespace

int RunBitmaps(const std::vector<std::string>& args) {
    BitmapsArgs options;
    std::string error;
    if (!Parse(args, &options, &error)) return UsageError(error);

    std::string suffix;
    std::shared_ptr<host::ByteSource> bytes =
        OpenPicture(options.picture, options.resource, &suffix);
    if (!bytes) return kExitFailure;
    if (!MakeFolder(options.outdir, &error)) {
        Complain(error);
        return kExitFailure;
    }
    std::shared_ptr<host::FilterLibrary> library = LoadFilter();
    if (!library) return kExitFailure;

    const host::PictureGraphics picture =
        host::ReadGraphics(library, bytes, host::FileIdFor(options.type, *bytes), kQuickTime);
    if (!picture.error.empty()) {
        Complain("cannot read '" + options.picture + "': " + picture.error);
        return kExitFailure;
    }

    const std::string stem =
        (options.picture == "-" ? "stdin" : fs::path(options.picture).stem().string()) +
        (suffix.empty() ? "" : "-" + suffix);
    int exit = kExitOk;
    // What follows the damage is not the picture's; what lies before it is.
    if (picture.damaged) {
        Complain(options.picture +
                 ": the picture data are cut short or damaged; only the graphics that are whole "
                 "are written");
        exit = kExitFailure;
    }
    auto skipped = [&](const host::EmbeddedGraphic& g, const std::string& why) {
        Complain(options.picture + ": " + TypeName(g.type) + " " + std::to_string(g.number) +
                 " at offset " + std::to_string(g.offset) + " skipped: " + why);
        exit = kExitFailure;
    };
    // Bitmaps and patterns are numbered as the picture without its QuickTime
    // images numbers them; the QuickTime images in a series of their own.
    uint32_t graphicNumber = 0, quickTimeNumber = 0;
    int written = 0;
    for (const host::EmbeddedGraphic& graphic : picture.graphics) {
        host::EmbeddedGraphic g = graphic;
        const bool quickTime = g.type == static_cast<uint32_t>(EMBED_QUICKTIME);
        g.number = quickTime ? quickTimeNumber++ : graphicNumber++;
#if RAZORI_WITH_QUICKTIME
        if (quickTime) {
            const VaQuickTime* record = picture.quickTimeOf(g.index);
            bool folderFailed = false;
            if (!record) {
                error = "the picture described no image for it";
            } else if (WriteQuickTime(*bytes, *record, options, stem, g.number, &error,
                                      &folderFailed, &written)) {
                continue;
            }
            if (folderFailed) {
                // The folder is at fault, not the image: the others would fail alike.
                Complain(error);
                return kExitFailure;
            }
            skipped(g, error);
            continue;
        }
#endif
        std::optional<host::BitmapImage> image = host::DecodeGraphic(library, bytes, g, &error);
        if (!image) {
            skipped(g, error);
            continue;
        }
        std::string path = Join(options.outdir, FileName(stem, g.number));
        bool folderFailed = false;
        auto encode = [&image](host::Output& out, std::string* e) {
            return host::WritePng(*image, out, e);
        };
        if (!WriteFile(path, encode, &error, &folderFailed)) {
            if (!folderFailed) {
                skipped(g, error);
                continue;
            }
            // The folder is at fault, not the graphic: the others would fail alike.
            Complain(error);
            return kExitFailure;
        }
        if (!options.quiet)
            std::printf("%s %ux%u\n", path.c_str(), static_cast<unsigned>(image->width),
                        static_cast<unsigned>(image->height));
        ++written;
    }
    std::fflush(stdout);
    // What came of it, on stderr: stdout keeps a line a file written.
    if (!options.quiet && picture.graphics.empty())
        Complain(Shown(options.picture) + " holds no bitmaps or images: nothing written");
    else if (!options.quiet)
        Complain(Shown(options.picture) + ": " + std::to_string(written) +
                 (written == 1 ? " file" : " files") + " written into " + options.outdir);
    return exit;
}

#endif

}  // namespace razori::tool
