// The render call (razori/render.h) as an embedder uses it: a picture opened
// from a file or from memory, rendered to every format to memory and to
// files, and each way it can fail told by its status and one line.
#include "razori/render.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render/render_support.h"
#include "builder/hostile_pictures.h"
#include "builder/pict_builder.h"
#include "host/png_writer.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

std::string Demo() { return std::string(RAZORI_SOURCE_DIR) + "/demo/demo.pict"; }

std::vector<uint8_t> Small() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin({0, 0, 30, 40});
    p.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {5, 5, 25, 35});
    return p.End();
}

RazoriPicture* OpenBytes(const std::vector<uint8_t>& bytes, RazoriRenderStatus expected) {
    RazoriPicture* picture = nullptr;
    EXPECT_EQ(razori_picture_open_memory(bytes.data(), bytes.size(), &picture), expected);
    EXPECT_NE(picture, nullptr);
    return picture;
}

// The status and line of a picture that could not be opened, closed.
std::string Refused(RazoriPicture* picture) {
    std::string line = razori_picture_message(picture);
    // Rendering it gives the open's status again, and writes nothing.
    void* data = nullptr;
    size_t size = 0;
    RazoriRenderStatus again = razori_picture_render_memory(picture, nullptr, &data, &size);
    EXPECT_NE(again, RAZORI_RENDER_OK);
    EXPECT_EQ(data, nullptr);
    razori_picture_close(picture);
    return line;
}

std::string Rendered(RazoriPicture* picture, RazoriRenderFormat format,
                     RazoriRenderStatus expected = RAZORI_RENDER_OK) {
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    options.format = format;
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(razori_picture_render_memory(picture, &options, &data, &size), expected)
        << razori_picture_message(picture);
    std::string bytes(static_cast<const char*>(data), size);
    razori_render_free(data);
    return bytes;
}

TEST(RenderCall, RendersEveryFormatToMemoryAndToFiles) {
    RazoriPicture* picture = nullptr;
    ASSERT_EQ(razori_picture_open_file(Demo().c_str(), &picture), RAZORI_RENDER_OK);
    RazoriPictureInfo info;
    ASSERT_EQ(razori_picture_info(picture, &info), RAZORI_RENDER_OK);
    EXPECT_GT(info.frameRight, info.frameLeft);
    EXPECT_EQ(info.resolutionX, 72);
    EXPECT_EQ(info.widthPoints, info.frameRight - info.frameLeft);

    EXPECT_EQ(Rendered(picture, RAZORI_RENDER_FORMAT_PNG).substr(1, 3), "PNG");
    EXPECT_NE(Rendered(picture, RAZORI_RENDER_FORMAT_SVG).find("<svg "), std::string::npos);
    EXPECT_EQ(Rendered(picture, RAZORI_RENDER_FORMAT_PDF).substr(0, 5), "%PDF-");

    // The same drawing as the renderer's own file output.
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    options.format = RAZORI_RENDER_FORMAT_SVG;
    const std::string path = TempPath("render_call.svg");
    ASSERT_EQ(razori_picture_render_file(picture, &options, path.c_str()), RAZORI_RENDER_OK);
    EXPECT_EQ(Slurp(path), Rendered(picture, RAZORI_RENDER_FORMAT_SVG));
    EXPECT_STREQ(razori_picture_message(picture), "");
    razori_picture_close(picture);
    fs::remove(path);
}

// A caller built against a shorter options record gets the defaults for
// the fields it does not know.
TEST(RenderCall, OptionsOfAnEarlierCallerAreTakenAsFarAsTheyGo) {
    RazoriPicture* picture = OpenBytes(Small(), RAZORI_RENDER_OK);
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    options.dpi = 144;
    options.size = offsetof(RazoriRenderOptions, scale);
    options.scale = -5;  // past what this caller knows: not read
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(razori_picture_render_memory(picture, &options, &data, &size), RAZORI_RENDER_OK);
    // A 40 x 30 frame at 144 dpi: the PNG's header says 80 x 60.
    const auto* png = static_cast<const uint8_t*>(data);
    EXPECT_EQ(png[19], 80);
    EXPECT_EQ(png[23], 60);
    razori_render_free(data);
    razori_picture_close(picture);
}

TEST(RenderCall, EachFailureHasItsStatusAndLine) {
    EXPECT_NE(Refused(OpenBytes(std::vector<uint8_t>(700, 0x5A), RAZORI_RENDER_NOT_A_PICTURE))
                  .find("not a QuickDraw picture"),
              std::string::npos);
    EXPECT_EQ(Refused(OpenBytes({}, RAZORI_RENDER_CANNOT_READ)), "the picture is empty");
    RazoriPicture* missing = nullptr;
    EXPECT_EQ(razori_picture_open_file("/nowhere/at/all.pict", &missing),
              RAZORI_RENDER_CANNOT_READ);
    EXPECT_EQ(Refused(missing), "cannot open: No such file or directory");
    // A picture behind its 512-byte file header, opened as one without it.
    const std::string demo = Demo();
    RazoriPicture* wrong = nullptr;
    EXPECT_EQ(razori_picture_open_file_as(demo.c_str(), 5004, &wrong), RAZORI_RENDER_NOT_A_PICTURE);
    Refused(wrong);
    RazoriPicture* none = nullptr;
    EXPECT_EQ(razori_picture_open_file(nullptr, &none), RAZORI_RENDER_BAD_ARGUMENT);
    EXPECT_EQ(none, nullptr);

    // Drawn, but part of it left out: the output is there, the line says why.
    RazoriPicture* damaged = OpenBytes(NoRowsBitmapPicture(), RAZORI_RENDER_OK);
    EXPECT_EQ(Rendered(damaged, RAZORI_RENDER_FORMAT_PNG, RAZORI_RENDER_DAMAGED).substr(1, 3),
              "PNG");
    EXPECT_NE(std::string(razori_picture_message(damaged)).find("cut short"), std::string::npos);
    EXPECT_GT(razori_picture_warning_count(damaged), 0u);
    EXPECT_EQ(razori_picture_warning(damaged, 99), nullptr);
    razori_picture_close(damaged);

    RazoriPicture* picture = OpenBytes(Small(), RAZORI_RENDER_OK);
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    const std::string path = TempPath("render_call_bad.png");
    fs::remove(path);
    const std::vector<std::function<void(RazoriRenderOptions&)>> outOfRange = {
        [](RazoriRenderOptions& o) { o.dpi = -1; },
        [](RazoriRenderOptions& o) { o.dpi = 0.5; },
        [](RazoriRenderOptions& o) { o.width = -1; },
        [](RazoriRenderOptions& o) { o.height = 40000; },
        [](RazoriRenderOptions& o) { o.background = 0x1000000; },
        [](RazoriRenderOptions& o) { o.backgroundAlpha = 256; },
        [](RazoriRenderOptions& o) { o.quality = 101; },
        [](RazoriRenderOptions& o) { o.pdfWriter = 2; },
        [](RazoriRenderOptions& o) { o.threads = -1; },
        [](RazoriRenderOptions& o) { o.threads = 257; },
    };
    for (const auto& spoil : outOfRange) {
        razori_render_default_options(&options);
        spoil(options);
        EXPECT_EQ(razori_picture_render_file(picture, &options, path.c_str()),
                  RAZORI_RENDER_BAD_ARGUMENT);
    }
    razori_render_default_options(&options);
    options.maxPixels = 100;  // the page alone is 1200
    EXPECT_EQ(razori_picture_render_file(picture, &options, path.c_str()), RAZORI_RENDER_TOO_LARGE);
    EXPECT_NE(std::string(razori_picture_message(picture)).find("too large"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
    razori_render_default_options(&options);
    EXPECT_EQ(razori_picture_render_file(picture, &options, "/nowhere/at/all.png"),
              RAZORI_RENDER_CANNOT_WRITE);
    EXPECT_NE(std::string(razori_picture_message(picture)).find("No such file"), std::string::npos);
    razori_picture_close(picture);

    for (int s = RAZORI_RENDER_OK; s <= RAZORI_RENDER_UNSUPPORTED; ++s)
        EXPECT_GT(std::strlen(razori_render_status_text(static_cast<RazoriRenderStatus>(s))), 5u);
}

// The native build writes every format and text form: nothing is refused
// before it is read (the Windows build refuses all but SVG text).
TEST(RenderCall, NativeBuildWritesEveryFormat) {
    for (RazoriRenderFormat format :
         {RAZORI_RENDER_FORMAT_PNG, RAZORI_RENDER_FORMAT_SVG, RAZORI_RENDER_FORMAT_PDF})
        for (int32_t glyphs : {0, 1}) {
            RazoriRenderOptions options;
            razori_render_default_options(&options);
            options.format = format;
            options.svgGlyphs = glyphs;
            EXPECT_EQ(razori_render_unsupported(&options), nullptr) << format << " " << glyphs;
        }
    EXPECT_EQ(razori_render_unsupported(nullptr), nullptr);
}

// pdfWriter 0 is the renderer's own writer, 1 cairo's PDF surface (which
// names itself the producer); options of a caller that knows no pdfWriter
// (a smaller size) get the own writer.
TEST(RenderCall, PdfWriterChoosesTheWriter) {
    RazoriPicture* picture = OpenBytes(Small(), RAZORI_RENDER_OK);
    auto render = [&](RazoriRenderOptions options) {
        options.format = RAZORI_RENDER_FORMAT_PDF;
        void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(razori_picture_render_memory(picture, &options, &data, &size), RAZORI_RENDER_OK);
        std::string pdf(static_cast<const char*>(data), size);
        razori_render_free(data);
        return pdf;
    };
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    const std::string own = render(options);
    options.pdfWriter = 1;
    const std::string cairo = render(options);
    options.size = offsetof(RazoriRenderOptions, pdfWriter);
    const std::string older = render(options);
    EXPECT_EQ(own.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(cairo.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(own.find("cairo"), std::string::npos);
    EXPECT_NE(cairo.find("cairo"), std::string::npos);
    EXPECT_EQ(older, own);
    razori_picture_close(picture);
}

std::string Traced(RazoriPicture* picture, uint32_t flags) {
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(razori_picture_trace(picture, flags, &data, &size), RAZORI_RENDER_OK);
    std::string text(static_cast<const char*>(data), size);
    razori_render_free(data);
    return text;
}

// What the filter reports, as the command prints it, in every form.
TEST(RenderCall, TraceIsWhatRazoriTracePrints) {
    RazoriPicture* picture = nullptr;
    ASSERT_EQ(razori_picture_open_file(Demo().c_str(), &picture), RAZORI_RENDER_OK);
    const struct {
        uint32_t flags;
        std::vector<std::string> options;
    } kForms[] = {{0, {}},
                  {RAZORI_TRACE_JSON, {"--json"}},
                  {RAZORI_TRACE_EXTENDED, {"--extended"}},
                  {RAZORI_TRACE_JSON | RAZORI_TRACE_EXTENDED, {"--json", "--extended"}}};
    for (const auto& form : kForms) {
        std::vector<std::string> args{"trace", Demo()};
        args.insert(args.end(), form.options.begin(), form.options.end());
        ToolRun run = RunProgram(RAZORI_TOOL_PATH, args, "render_call");
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(Traced(picture, form.flags), run.out) << form.flags;
    }
    RazoriPictureInfo info;
    razori_picture_info(picture, &info);
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.fileId, 1506u);
    razori_picture_close(picture);

    PictBuilder v1(1, FileHeader::k512);
    v1.Begin({0, 0, 20, 20});
    RazoriPicture* old = OpenBytes(v1.End(), RAZORI_RENDER_OK);
    razori_picture_info(old, &info);
    EXPECT_EQ(info.version, 1);
    razori_picture_close(old);
}

// The images as razori bitmaps writes them: the same series, numbers and
// pixels.
TEST(RenderCall, ImagesAreWhatRazoriBitmapsWrites) {
    const std::string dir = TempPath("render_call_bitmaps");
    fs::remove_all(dir);
    ToolRun run = RunProgram(RAZORI_TOOL_PATH, {"bitmaps", Demo(), dir}, "render_call");
    ASSERT_EQ(run.exit, 0) << run.err;
    RazoriPicture* picture = nullptr;
    ASSERT_EQ(razori_picture_open_file(Demo().c_str(), &picture), RAZORI_RENDER_OK);
    const size_t count = razori_picture_image_count(picture);
    EXPECT_EQ(count, Lines(run.out).size());
    for (size_t i = 0; i < count; ++i) {
        RazoriImageInfo info;
        ASSERT_EQ(razori_picture_image_info(picture, i, &info), RAZORI_RENDER_OK);
        void* rgba = nullptr;
        uint32_t width = 0, height = 0;
        ASSERT_EQ(razori_picture_image_pixels(picture, i, &rgba, &width, &height), RAZORI_RENDER_OK)
            << razori_picture_message(picture);
        char name[32];
        std::snprintf(name, sizeof name, "/demo-%03u.png", info.number);
        std::string error;
        std::optional<host::BitmapImage> written = host::ReadPng(dir + name, &error);
        ASSERT_TRUE(written) << error;
        ASSERT_EQ(width, written->width);
        ASSERT_EQ(height, written->height);
        const auto* p = static_cast<const uint8_t*>(rgba);
        for (size_t k = 0; k < written->pixels.size(); ++k) {
            const host::Rgb& c = written->pixels[k];
            ASSERT_TRUE(p[4 * k] == c.red && p[4 * k + 1] == c.green && p[4 * k + 2] == c.blue &&
                        p[4 * k + 3] == 255)
                << name << " pixel " << k;
        }
        razori_render_free(rgba);
        // Its bytes as they stand in the file, from its opcode on.
        void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(razori_picture_image_data(picture, i, &data, &size), RAZORI_RENDER_OK);
        EXPECT_EQ(size, info.length);
        razori_render_free(data);
    }
    RazoriImageInfo none;
    EXPECT_EQ(razori_picture_image_info(picture, count, &none), RAZORI_RENDER_BAD_ARGUMENT);
    razori_picture_close(picture);
    fs::remove_all(dir);
}

// Pictures are independent: rendered on threads at once, each gives what it
// gives alone.
TEST(RenderCall, PicturesRenderOnThreadsAtOnce) {
    RazoriPicture* demo = nullptr;
    ASSERT_EQ(razori_picture_open_file(Demo().c_str(), &demo), RAZORI_RENDER_OK);
    RazoriPicture* small = OpenBytes(Small(), RAZORI_RENDER_OK);
    const std::string demoAlone = Rendered(demo, RAZORI_RENDER_FORMAT_PNG);
    const std::string smallAlone = Rendered(small, RAZORI_RENDER_FORMAT_PDF);
    std::string demoThen, smallThen;
    std::thread a([&] { demoThen = Rendered(demo, RAZORI_RENDER_FORMAT_PNG); });
    std::thread b([&] { smallThen = Rendered(small, RAZORI_RENDER_FORMAT_PDF); });
    a.join();
    b.join();
    EXPECT_EQ(demoThen, demoAlone);
    EXPECT_EQ(smallThen.size(), smallAlone.size());
    razori_picture_close(demo);
    razori_picture_close(small);
}

// JPEG, WebP and TIFF through the call, with the quality appended to the
// options: a caller that knows nothing of it gets the format's own.
TEST(RenderCall, RendersTheRasterFormatsAtTheirQuality) {
    RazoriPicture* picture = OpenBytes(Small(), RAZORI_RENDER_OK);
    struct Magic {
        RazoriRenderFormat format;
        std::string head;
        size_t at;
    };
    const Magic magics[] = {
        {RAZORI_RENDER_FORMAT_JPEG, "\xFF\xD8\xFF\xE0", 0},
        {RAZORI_RENDER_FORMAT_WEBP, "WEBPVP8L", 8},  // lossless by default
        {RAZORI_RENDER_FORMAT_TIFF, std::string("II*\0", 4), 0},
    };
    for (const Magic& m : magics)
        EXPECT_EQ(Rendered(picture, m.format).substr(m.at, m.head.size()), m.head) << m.format;

    RazoriRenderOptions options;
    razori_render_default_options(&options);
    EXPECT_EQ(options.quality, 0);
    options.format = RAZORI_RENDER_FORMAT_JPEG;
    options.dpi = 300;
    auto size = [&](const RazoriRenderOptions& o) {
        void* data = nullptr;
        size_t bytes = 0;
        EXPECT_EQ(razori_picture_render_memory(picture, &o, &data, &bytes), RAZORI_RENDER_OK)
            << razori_picture_message(picture);
        razori_render_free(data);
        return bytes;
    };
    const size_t standard = size(options);
    options.quality = 10;
    EXPECT_LT(size(options), standard);
    // An earlier caller: its record ends before the quality, whatever lies there.
    options.size = offsetof(RazoriRenderOptions, quality);
    options.quality = 500;
    EXPECT_EQ(size(options), standard);

    razori_render_default_options(&options);
    for (auto bad : {std::pair{RAZORI_RENDER_FORMAT_JPEG, -1},
                     {RAZORI_RENDER_FORMAT_JPEG, 101},
                     {RAZORI_RENDER_FORMAT_WEBP, 1000},
                     {RazoriRenderFormat(6), 0}}) {
        options.format = bad.first;
        options.quality = bad.second;
        void* data = nullptr;
        size_t bytes = 0;
        EXPECT_EQ(razori_picture_render_memory(picture, &options, &data, &bytes),
                  RAZORI_RENDER_BAD_ARGUMENT)
            << bad.first << " " << bad.second;
        EXPECT_EQ(data, nullptr);
        EXPECT_STREQ(razori_picture_message(picture), "an option is out of range");
    }
    razori_picture_close(picture);
}

std::vector<uint8_t> EmptyFrame() {
    PictBuilder p(2);
    p.Begin({0, 0, 0, 0});
    return p.End();
}

// A book through the call: every picture's status and line where a
// rendering leaves them, the book's own status over all.
TEST(RenderCall, ABookSaysWhatBecameOfEveryPicture) {
    RazoriPicture* small = OpenBytes(Small(), RAZORI_RENDER_OK);
    RazoriPicture* junk = OpenBytes(std::vector<uint8_t>(700, 0x5A), RAZORI_RENDER_NOT_A_PICTURE);
    RazoriPicture* damaged = OpenBytes(NoRowsBitmapPicture(), RAZORI_RENDER_OK);
    RazoriPicture* empty = OpenBytes(EmptyFrame(), RAZORI_RENDER_OK);
    const std::string path = TempPath("render_call_book.pdf");
    fs::remove(path);

    RazoriPicture* const book[] = {small, junk, damaged, small};
    RazoriRenderStatus statuses[4];
    EXPECT_EQ(razori_render_pdf_book(book, 4, nullptr, path.c_str(), statuses),
              RAZORI_RENDER_DAMAGED);
    EXPECT_EQ(statuses[0], RAZORI_RENDER_OK);
    EXPECT_EQ(statuses[1], RAZORI_RENDER_NOT_A_PICTURE);
    EXPECT_EQ(statuses[2], RAZORI_RENDER_DAMAGED);
    EXPECT_EQ(statuses[3], RAZORI_RENDER_OK);
    EXPECT_NE(std::string(razori_picture_message(junk)).find("not a QuickDraw picture"),
              std::string::npos);
    EXPECT_NE(std::string(razori_picture_message(damaged)).find("cut short"), std::string::npos);
    EXPECT_GT(razori_picture_warning_count(damaged), 0u);
    EXPECT_STREQ(razori_picture_message(small), "");
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(Slurp(path).substr(0, 5), "%PDF-");
    if (std::system("pdfinfo -v >/dev/null 2>&1") == 0) {
        ToolRun info = RunProgram("pdfinfo", {path}, "render_call");
        EXPECT_NE(info.out.find("Pages:           3\n"), std::string::npos) << info.out;
    }
    RazoriPicture* const whole[] = {small, small};
    EXPECT_EQ(razori_render_pdf_book(whole, 2, nullptr, path.c_str(), nullptr), RAZORI_RENDER_OK);

    // Nothing to draw: no book, the first picture's status.
    fs::remove(path);
    RazoriPicture* const nothing[] = {empty, junk};
    EXPECT_EQ(razori_render_pdf_book(nothing, 2, nullptr, path.c_str(), statuses),
              RAZORI_RENDER_EMPTY_PICTURE);
    EXPECT_EQ(statuses[1], RAZORI_RENDER_NOT_A_PICTURE);
    EXPECT_FALSE(fs::exists(path));

    // The book's own failure: every picture that had a page says it.
    RazoriPicture* const lost[] = {small, junk};
    EXPECT_EQ(razori_render_pdf_book(lost, 2, nullptr, "/nowhere/at/all.pdf", statuses),
              RAZORI_RENDER_CANNOT_WRITE);
    EXPECT_EQ(statuses[0], RAZORI_RENDER_CANNOT_WRITE);
    EXPECT_EQ(statuses[1], RAZORI_RENDER_NOT_A_PICTURE);
    EXPECT_NE(std::string(razori_picture_message(small)).find("/nowhere/at/all.pdf"),
              std::string::npos)
        << razori_picture_message(small);

    // Arguments: nothing drawn, every status says so.
    RazoriPicture* const withNull[] = {small, nullptr};
    EXPECT_EQ(razori_render_pdf_book(withNull, 2, nullptr, path.c_str(), statuses),
              RAZORI_RENDER_BAD_ARGUMENT);
    EXPECT_EQ(statuses[0], RAZORI_RENDER_BAD_ARGUMENT);
    EXPECT_EQ(razori_render_pdf_book(book, 0, nullptr, path.c_str(), nullptr),
              RAZORI_RENDER_BAD_ARGUMENT);
    EXPECT_EQ(razori_render_pdf_book(book, 4, nullptr, nullptr, nullptr),
              RAZORI_RENDER_BAD_ARGUMENT);
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    options.seconds = -1;
    EXPECT_EQ(razori_render_pdf_book(whole, 2, &options, path.c_str(), nullptr),
              RAZORI_RENDER_BAD_ARGUMENT);
    EXPECT_STREQ(razori_picture_message(small), "an option is out of range");
    EXPECT_FALSE(fs::exists(path));

    for (RazoriPicture* p : {small, junk, damaged, empty}) razori_picture_close(p);
}

}  // namespace
}  // namespace razori::test
