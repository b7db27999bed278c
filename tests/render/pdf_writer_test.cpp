// The renderer's own PDF writer, read back by other programs: poppler draws
// its pages (compared with the PNG of the same picture and with what cairo's
// PDF surface gives), pdftotext and pdffonts read its text and fonts, qpdf
// checks its structure; and its memory stays flat as a picture grows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/pict_builder.h"
#include "builder/quicktime_opcodes.h"
#include "builder/sequence.h"
#include "render/quicktime_pictures.h"
#include "render/render_support.h"
#include "renderer/cairo/pdf_writer.h"
#include "support/corpus.h"
#include "support/measured_run.h"
#include "support/tool_run.h"
#include "support/full_output.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

bool Have(const char* command) {
    return std::system((std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a command run through the shell.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string WritePdf(const std::string& name, const std::vector<uint8_t>& picture,
                     render::RenderOptions options = OnWhite()) {
    options.format = render::Format::Pdf;
    const std::string path = TempPath(name + ".pdf");
    render::RenderResult r =
        render::RenderFile(Filter(), host::MemorySource(picture), RAZORI_FILE_PICT, options, path);
    EXPECT_TRUE(r.ok) << r.error;
    return path;
}

// ------------------------------------------------------------- modes

constexpr uint16_t kModes[] = {
    RAZORI_MODE_SRC_COPY,    RAZORI_MODE_SRC_OR,       RAZORI_MODE_SRC_XOR,
    RAZORI_MODE_SRC_BIC,     RAZORI_MODE_NOT_SRC_COPY, RAZORI_MODE_NOT_SRC_OR,
    RAZORI_MODE_NOT_SRC_XOR, RAZORI_MODE_NOT_SRC_BIC,  RAZORI_MODE_BLEND,
    RAZORI_MODE_ADD_PIN,     RAZORI_MODE_ADD_OVER,     RAZORI_MODE_SUB_PIN,
    RAZORI_MODE_TRANSPARENT, RAZORI_MODE_ADD_MAX,      RAZORI_MODE_SUB_OVER,
    RAZORI_MODE_AD_MIN,      RAZORI_MODE_HILITE,
};

// A 2 x 2 bitmap of green, blue, black and white placed with the mode over
// a page whose left half is red: every colour meets red and white paper. The
// colours are whole components, where adding and Screen agree.
std::vector<uint8_t> ModePicture(uint16_t mode) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    Fore(p, kRed);
    p.RectOp(kPaintRect, {0, 0, 100, 50});
    Fore(p, kBlack);
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = {0, 0, 2, 2};
    m.pixelSize = 8;
    m.cmpCount = 1;
    m.cmpSize = 8;
    m.colors = {{0, 0, 0xFFFF, 0}, {1, 0, 0, 0xFFFF}, {2, 0, 0, 0}, {3, 0xFFFF, 0xFFFF, 0xFFFF}};
    m.rows = {{0, 1}, {2, 3}};
    m.source = m.bounds;
    m.destination = {10, 10, 90, 90};  // blocks of 40 x 40, each half on red
    m.mode = mode;
    return p.BitsOp(kPackBitsRect, m).End();
}

// Every transfer mode gives the PNG's colours through the PDF on white. On a
// transparent page (where modes that read the page see white paper) it gives
// what cairo's PDF gives: both multiply white in through the group's alpha,
// which differs from the PNG where an XOR image is partly transparent.
TEST(PdfWriter, EveryTransferModeGivesThePngsColours) {
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    std::vector<std::pair<int, int>> probes{{5, 5}, {95, 95}};
    for (int y : {20, 40, 60, 80})
        for (int x : {20, 40, 60, 80}) probes.emplace_back(x, y);
    for (bool transparent : {false, true}) {
        render::RenderOptions options = OnWhite();
        if (transparent) options.background.reset();
        render::RenderOptions byCairo = options;
        byCairo.pdfWriter = render::PdfWriterKind::Cairo;
        for (uint16_t mode : kModes) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (transparent ? " transparent" : ""));
            const std::vector<uint8_t> picture = ModePicture(mode);
            std::optional<Rendered> pdf = RenderThroughPdf(picture, options);
            ASSERT_TRUE(pdf && pdf->result.ok);
            Rendered reference;
            if (transparent) {
                std::optional<Rendered> cairo = RenderThroughPdf(picture, byCairo);
                ASSERT_TRUE(cairo && cairo->result.ok);
                reference = std::move(*cairo);
            } else {
                reference = RenderPicture(picture, options);
                ASSERT_TRUE(reference.result.ok) << reference.result.error;
            }
            for (auto [x, y] : probes) {
                const Pixel want = reference.at(x, y), got = pdf->at(x, y);
                EXPECT_NEAR(got.alpha, want.alpha, 8) << "at " << x << ", " << y;
                if (want.alpha > 128) {
                    EXPECT_TRUE(Near(got, want, 10)) << "at " << x << ", " << y << ": "
                                                     << Describe(got) << ", not " << Describe(want);
                }
            }
        }
    }
}

// ------------------------------------------------------------- text

struct Line {
    uint16_t font;
    uint16_t face;
    uint16_t size;
    int16_t baseline;
    const char* text;     // Mac Roman
    const char* unicode;  // as pdftotext gives it back
};
const Line kLines[] = {
    {21, 0, 14, 20, "Helvetica plain", "Helvetica plain"},
    {20, 1, 16, 44, "Times bold AVAWAY", "Times bold AVAWAY"},
    {22, 0, 12, 64, "Courier 0123456789", "Courier 0123456789"},
    {21, 2, 18, 90, "Caf\x8E cr\x8Fme br\x9El\x8E", "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"},
    {20, 4, 20, 120, "Underlined", "Underlined"},
    {21, 8, 20, 150, "Outlined", "Outlined"},
};

std::vector<uint8_t> TextPicture() {
    PictBuilder q(2);
    q.Begin({0, 0, 300, 160});
    Fore(q, kBlack);
    for (const Line& l : kLines)
        q.TxFont(l.font).TxFace(l.face).TxSize(l.size).LongText(l.baseline, 10, l.text);
    return q.End();
}

// The text stays text: every run comes back from pdftotext, accents and
// all, and every font is embedded as a subset with a ToUnicode map.
TEST(PdfWriter, TextIsEmbeddedAsSubsetsAndReadsBack) {
    if (!Have("pdftotext -v") || !Have("pdffonts -v")) GTEST_SKIP() << "no poppler-utils";
    const std::string pdf = WritePdf("text", TextPicture());
    const std::string text = Capture("pdftotext -layout '" + pdf + "' -");
    for (const Line& l : kLines) EXPECT_NE(text.find(l.unicode), std::string::npos) << text;
    const std::vector<std::string> fonts = Lines(Capture("pdffonts '" + pdf + "'"));
    ASSERT_GT(fonts.size(), 3u);  // a heading, a rule, and the fonts
    for (size_t i = 2; i < fonts.size(); ++i) {
        if (fonts[i].empty()) continue;
        // emb sub uni
        EXPECT_NE(fonts[i].find("yes yes yes"), std::string::npos) << fonts[i];
        EXPECT_NE(fonts[i].find('+'), std::string::npos) << fonts[i];  // a subset's tag
    }
}

// The inked extent of each line through the PDF is the PNG's: the glyphs
// stand where cairo laid them out, not where the viewer's widths would.
TEST(PdfWriter, GlyphsStandWhereThePngHasThem) {
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    const std::vector<uint8_t> picture = TextPicture();
    for (double dpi : {72.0, 150.0}) {
        SCOPED_TRACE(dpi);
        Rendered png = RenderPicture(picture, OnWhite(dpi));
        std::optional<Rendered> pdf = RenderThroughPdf(picture, OnWhite(dpi));
        ASSERT_TRUE(pdf && pdf->result.ok);
        ASSERT_NEAR(png.raster.width, pdf->raster.width, 1);  // poppler rounds up
        const double k = dpi / 72;
        int top = 0;
        for (const Line& l : kLines) {
            SCOPED_TRACE(l.unicode);
            const int bottom = static_cast<int>((l.baseline + 6) * k);
            auto extent = [&](const Rendered& r, int* left, int* right) {
                *left = r.raster.width, *right = -1;
                for (int y = top; y < bottom && y < r.raster.height; ++y)
                    for (int x = 0; x < std::min(png.raster.width, pdf->raster.width); ++x)
                        if (r.at(x, y).red < 128) {
                            *left = std::min(*left, x);
                            *right = std::max(*right, x);
                        }
            };
            int pngLeft, pngRight, pdfLeft, pdfRight;
            extent(png, &pngLeft, &pngRight);
            extent(*pdf, &pdfLeft, &pdfRight);
            ASSERT_GT(pngRight, pngLeft);
            EXPECT_NEAR(pdfLeft, pngLeft, 2 * k);
            EXPECT_NEAR(pdfRight, pngRight, 2 * k);
            top = bottom;
        }
    }
}

// A face without a bold of its own (Symbol's) is emboldened in the PDF as
// cairo emboldens it for the PNG: about as much ink, and more than plain.
TEST(PdfWriter, BoldOfAFaceWithoutOneInksAsThePng) {
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    auto picture = [](uint16_t face) {
        PictBuilder p(2);
        p.Begin({0, 0, 200, 60});
        Fore(p, kBlack);
        p.TxFont(23).TxFace(face).TxSize(36).LongText(45, 10, "abgdpS");
        return p.End();
    };
    auto ink = [](const Rendered& r) {
        size_t dark = 0;
        for (int y = 0; y < r.raster.height; ++y)
            for (int x = 0; x < r.raster.width; ++x) dark += 255 - r.at(x, y).red;
        return static_cast<double>(dark);
    };
    const Rendered png = RenderPicture(picture(1), OnWhite(144));
    std::optional<Rendered> bold = RenderThroughPdf(picture(1), OnWhite(144));
    std::optional<Rendered> plain = RenderThroughPdf(picture(0), OnWhite(144));
    ASSERT_TRUE(bold && plain);
    EXPECT_NEAR(ink(*bold) / ink(png), 1, 0.08);
    EXPECT_GT(ink(*bold), ink(*plain) * 1.1);
}

// ------------------------------------------------------------- structure

using FailingOutput = razori::test::FullOutput;

// A write that fails is the conversion's failure, not a half file passed
// off as whole, however far the writer got.
TEST(PdfWriter, AFailedWriteFailsTheConversion) {
    const std::vector<uint8_t> picture = TextPicture();
    for (size_t room : {size_t{0}, size_t{100}, size_t{5000}}) {
        SCOPED_TRACE(room);
        FailingOutput out(room);
        render::RenderOptions options = OnWhite();
        options.format = render::Format::Pdf;
        render::RenderResult r =
            render::RenderTo(Filter(), host::MemorySource(picture), RAZORI_FILE_PICT, options, out);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.failure, render::Failure::CannotWrite);
    }
}

// Every sample picture: qpdf finds the file sound, and poppler draws its page
// as close to the PNG as it draws cairo's PDF of the same picture (the
// PNG's shapes are aliased on whole pixels, both PDFs' are not).
TEST(PdfWriter, SamplePicturesDrawAsCairosPdfDoes) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    const bool qpdf = Have("qpdf --version");
    const std::string dir = TempPath("pdf_samples");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(RAZORI_CORPUS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && ext != ".md" && ext != ".tsv" && ext != ".txt")
            pictures.push_back(entry.path());
    }
    std::sort(pictures.begin(), pictures.end());
    // Under the sanitizers, a quarter of them.
    const size_t step = SanitizerFactor() > 1 ? 4 : 1;
    int compared = 0;
    for (size_t i = 0; i < pictures.size(); i += step) {
        SCOPED_TRACE(pictures[i].string());
        const std::string stem = dir + "/" + std::to_string(i);
        RunProgram(RAZORI_TOOL_PATH,
                   {"convert", pictures[i].string(), stem + ".png", "--dpi", "72", "-q"});
        RunProgram(RAZORI_TOOL_PATH, {"convert", pictures[i].string(), stem + ".pdf", "-q"});
        RunProgram(RAZORI_TOOL_PATH,
                   {"convert", pictures[i].string(), stem + "-cairo.pdf", "--pdf", "cairo", "-q"});
        if (!fs::exists(stem + ".png")) continue;  // not a picture
        ASSERT_TRUE(fs::exists(stem + ".pdf"));
        if (qpdf) {
            ToolRun check = RunProgram("qpdf", {"--check", stem + ".pdf"});
            EXPECT_EQ(check.exit, 0) << check.out << check.err;
        }
        render::Raster png, own, cairo;
        ASSERT_TRUE(ReadRaster(stem + ".png", &png));
        for (const char* which : {"", "-cairo"}) {
            const std::string pdf = stem + which + ".pdf";
            const std::string command = "pdftocairo -png -singlefile -r 72 '" + pdf + "' '" + stem +
                                        which + "-drawn' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            ASSERT_TRUE(ReadRaster(stem + which + "-drawn.png", *which ? &cairo : &own));
        }
        // Pixels far from the PNG's (laid on white, as poppler draws).
        auto far = [&](const render::Raster& drawn) {
            const int w = std::min(png.width, drawn.width), h = std::min(png.height, drawn.height);
            size_t count = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t a = png.pixels[static_cast<size_t>(y) * png.width + x];
                    const uint32_t b = drawn.pixels[static_cast<size_t>(y) * drawn.width + x];
                    const int alpha = static_cast<int>(a >> 24);
                    for (int shift : {16, 8, 0}) {
                        const int on = static_cast<int>(a >> shift & 0xFF) + 255 - alpha;
                        if (std::abs(on - static_cast<int>(b >> shift & 0xFF)) > 64) {
                            ++count;
                            break;
                        }
                    }
                }
            return static_cast<double>(count) / std::max(1, w * h);
        };
        EXPECT_NEAR(own.width, png.width, 1);
        EXPECT_NEAR(own.height, png.height, 1);
        // A JPEG written as it is is decoded by the viewer, whose
        // interpolation of subsampled colour differs from libavcodec's by
        // more than the test's margin on a row or a column either side of
        // every edge between saturated colours (qt_mire's bands: 3 %).
        const bool dct = Slurp(stem + ".pdf").find("/DCTDecode") != std::string::npos;
        EXPECT_LE(far(own), far(cairo) + (dct ? 0.05 : 0.005));
        ++compared;
    }
    EXPECT_GT(compared, 10);
    fs::remove_all(dir);
}

// ------------------------------------------------------------- memory

// Shapes over the whole page, with colours, patterns and inverting among
// them, `count` of them.
std::vector<uint8_t> ShapesPicture(int count) {
    PictBuilder p(2);
    p.Begin({0, 0, 2000, 2000});
    Sequence seq(7);
    constexpr uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    for (int i = 0; i < count; ++i) {
        const int16_t x = static_cast<int16_t>(seq.Below(1960)),
                      y = static_cast<int16_t>(seq.Below(1960));
        const QdRect box{y, x, static_cast<int16_t>(y + 5 + seq.Below(30)),
                         static_cast<int16_t>(x + 5 + seq.Below(30))};
        if (i % 7 == 0) Fore(p, static_cast<uint32_t>(seq.Below(0x1000000)));
        if (i % 50 == 0) p.PnPat(kGray);
        switch (i % 5) {
        case 0: p.RectOp(kPaintRect, box); break;
        case 1: p.RectOp(kPaintOval, box); break;
        case 2: p.RectOp(kInvertRect, box); break;
        case 3: p.RectOp(kFrameRect, box); break;
        default:
            p.PolyOp(kPaintPoly,
                     {{box.left, box.top}, {box.right, box.top}, {box.left, box.bottom}});
        }
    }
    return p.End();
}

// Ten times the picture takes about the memory of the picture: nothing of
// the page is held until it ends.
TEST(PdfWriter, MemoryStaysFlatAsThePictureGrows) {
    // AddressSanitizer's quarantine keeps what is freed, for a while: the
    // peak grows with what was ever allocated.
    if (SanitizerFactor() > 1) GTEST_SKIP() << "peak memory means little under the sanitizers";
    const std::string dir = TempPath("pdf_memory");
    fs::create_directories(dir);
    double peak[2] = {0, 0};
    const int counts[2] = {20000, 200000};
    for (int i = 0; i < 2; ++i) {
        const std::string picture =
            WriteTemp("pdf_memory/" + std::to_string(i) + ".pict", ShapesPicture(counts[i]));
        MeasuredRun m = RunMeasured(RAZORI_TOOL_PATH,
                                    {"convert", picture, dir + "/" + std::to_string(i) + ".pdf"});
        ASSERT_EQ(m.run.exit, 0) << m.run.err;
        peak[i] = m.peakMegabytes;
    }
    // The larger picture's own bytes (about 4 MB) are read through a buffer.
    EXPECT_LT(peak[1], peak[0] + 16) << peak[0] << " MB, then " << peak[1];
    fs::remove_all(dir);
}

// ------------------------------------------------------------- JPEG as it is

// A JPEG header: the frame (`sof` its marker) of `ids` (each sampled 1 x 1,
// quantised by table 0) and a scan of them all, an Adobe segment (its colour
// transform `transform`) before the frame when `adobe`; `extra` is put
// between the frame and the scan.
std::vector<uint8_t> JpegHeader(uint8_t sof, uint8_t precision, uint16_t width, uint16_t height,
                                std::vector<uint8_t> ids, bool adobe = false,
                                std::vector<uint8_t> extra = {}, uint8_t transform = 0) {
    std::vector<uint8_t> d{0xFF, 0xD8};
    if (adobe)
        d.insert(d.end(),
                 {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
    const auto n = static_cast<uint8_t>(ids.size());
    d.insert(d.end(), {0xFF, sof, 0, static_cast<uint8_t>(8 + 3 * n), precision,
                       static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                       static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), n});
    for (uint8_t id : ids) d.insert(d.end(), {id, 0x11, 0});
    d.insert(d.end(), extra.begin(), extra.end());
    d.insert(d.end(), {0xFF, 0xDA, 0, static_cast<uint8_t>(6 + 2 * n), n});
    for (uint8_t id : ids) d.insert(d.end(), {id, 0});
    d.insert(d.end(), {0, 63, 0, 0x12, 0x34, 0xFF, 0xD9});
    return d;
}

// What DCTDecode reads is taken, with its size and components; anything
// else, or anything odd before the first scan, is not.
TEST(PdfWriter, JpegHeadersAreTakenOnlyWhereDctDecodeReadsThemAsTheyAre) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int components;  // 0: refused
    };
    const std::vector<uint8_t> rgbIds{'R', 'G', 'B'}, ycc{1, 2, 3}, cmyk{1, 2, 3, 4};
    std::vector<uint8_t> truncated = JpegHeader(0xC0, 8, 16, 16, ycc);
    truncated.resize(12);
    std::vector<uint8_t> longSegment = JpegHeader(0xC0, 8, 16, 16, ycc);
    longSegment[4] = 0x40;  // the frame's length past the data
    std::vector<uint8_t> badSampling = JpegHeader(0xC0, 8, 16, 16, ycc);
    badSampling[11] = 0x51;  // the first component's horizontal sampling 5
    std::vector<uint8_t> strayScan = JpegHeader(0xC0, 8, 16, 16, ycc);
    strayScan[strayScan.size() - 9] = 9;  // the scan names a component the frame has not
    const Case cases[] = {
        {"grey, baseline", JpegHeader(0xC0, 8, 20, 10, {1}), 1},
        {"YCbCr, extended", JpegHeader(0xC1, 8, 20, 10, ycc), 3},
        {"YCbCr, progressive", JpegHeader(0xC2, 8, 20, 10, ycc), 3},
        {"RGB named so with the Adobe segment", JpegHeader(0xC0, 8, 20, 10, rgbIds, true), 3},
        {"CMYK with the Adobe segment", JpegHeader(0xC2, 8, 20, 10, cmyk, true), 4},
        {"YCCK", JpegHeader(0xC0, 8, 20, 10, cmyk, true, {}, 2), 4},
        {"YCbCr so said by the Adobe segment", JpegHeader(0xC0, 8, 20, 10, ycc, true, {}, 1), 3},
        {"three components said to be YCCK", JpegHeader(0xC0, 8, 20, 10, ycc, true, {}, 2), 0},
        {"four said to be YCbCr", JpegHeader(0xC0, 8, 20, 10, cmyk, true, {}, 1), 0},
        {"a colour transform unknown", JpegHeader(0xC0, 8, 20, 10, cmyk, true, {}, 7), 0},
        {"RGB named so without the Adobe segment", JpegHeader(0xC0, 8, 20, 10, rgbIds), 0},
        {"CMYK without the Adobe segment", JpegHeader(0xC0, 8, 20, 10, cmyk), 0},
        {"two components", JpegHeader(0xC0, 8, 20, 10, {1, 2}), 0},
        {"12-bit samples", JpegHeader(0xC1, 12, 20, 10, ycc), 0},
        {"lossless", JpegHeader(0xC3, 8, 20, 10, ycc), 0},
        {"arithmetic coding", JpegHeader(0xC9, 8, 20, 10, ycc), 0},
        {"hierarchical", JpegHeader(0xC5, 8, 20, 10, ycc), 0},
        {"no height (a DNL segment's)", JpegHeader(0xC0, 8, 20, 0, ycc), 0},
        {"a component named twice", JpegHeader(0xC0, 8, 20, 10, {1, 2, 1}), 0},
        {"sampled 5 x 1", badSampling, 0},
        {"a scan of a component not in the frame", strayScan, 0},
        {"a second frame",
         JpegHeader(0xC0, 8, 20, 10, {1}, false,
                    {0xFF, 0xC0, 0, 11, 8, 0, 10, 0, 20, 1, 1, 0x11, 0}),
         0},
        {"a restart marker before the scan", JpegHeader(0xC0, 8, 20, 10, {1}, false, {0xFF, 0xD0}),
         0},
        {"a segment past the data", longSegment, 0},
        {"cut before the scan", truncated, 0},
        {"no start of image", {0xFF, 0xC0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<render::DctFrame> frame = render::DctFrameOf(c.data);
        ASSERT_EQ(frame.has_value(), c.components != 0);
        if (!frame) continue;
        EXPECT_EQ(frame->components, c.components);
        EXPECT_EQ(frame->width, 20u);
        EXPECT_EQ(frame->height, 10u);
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The quadrant JPEG (16 x 16) drawn on a page of 100 x 100 by the matrix
// and the mode, the foreground colour `fore`.
std::vector<uint8_t> JpegPicture(const std::vector<uint8_t>& jpeg, const int32_t (&matrix)[9],
                                 uint16_t mode, uint32_t fore, uint16_t width = 16,
                                 uint16_t height = 16) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    Fore(p, kYellow);
    p.RectOp(kPaintRect, {0, 0, 100, 50});
    Fore(p, fore);
    CompressedQuickTime(p, "jpeg", jpeg, {0, 0, 16, 16}, matrix, width, height, mode);
    return p.End();
}

using QuickTimeMatrix = int32_t[9];
constexpr int32_t kFixed = 0x10000;
constexpr QuickTimeMatrix kInPlace = {kFixed, 0, 0, 0, kFixed, 0, 0, 0, 1 << 30};
constexpr QuickTimeMatrix kEnlarged = {4 * kFixed, 0,           0,           0,      4 * kFixed,
                                       0,          10 * kFixed, 20 * kFixed, 1 << 30};
constexpr QuickTimeMatrix kTurned = {0, 4 * kFixed,  0,           -4 * kFixed, 0,
                                     0, 90 * kFixed, 10 * kFixed, 1 << 30};

// Poppler draws the picture's quadrant image as the PNG has it: the middle
// of every pixel of the image but those on a quadrant's edge (JPEG blurs
// colours across them), where the matrix puts it.
void ExpectQuadrantsAsInThePng(const std::vector<uint8_t>& picture, const QuickTimeMatrix& matrix,
                               int tolerance) {
    const Rendered png = RenderPicture(picture);
    ASSERT_TRUE(png.result.ok) << png.result.error;
    std::optional<Rendered> drawn = RenderThroughPdf(picture);
    ASSERT_TRUE(drawn && drawn->result.ok);
    const auto m = [&matrix](int i) { return matrix[i] / double(kFixed); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (x == 0 || x == 7 || x == 8 || x == 15 || y == 0 || y == 7 || y == 8 || y == 15)
                continue;
            const double cx = x + 0.5, cy = y + 0.5;
            const int px = int(cx * m(0) + cy * m(3) + m(6)),
                      py = int(cx * m(1) + cy * m(4) + m(7));
            const Pixel want = png.at(px, py), got = drawn->at(px, py);
            EXPECT_TRUE(Near(got, want, tolerance))
                << "at " << px << ", " << py << ": " << Describe(got) << ", not " << Describe(want);
        }
}

// A JPEG that shows as it is (copied black on white, the matrix whatever it
// is) is written as its own bytes; drawn in another mode or colour it is
// decoded, as before. Either way poppler draws what the PNG has.
TEST(PdfWriter, AJpegShownAsItIsIsWrittenAsItsBytes) {
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    const std::vector<uint8_t> jpeg = EncodeQuadrants(AV_CODEC_ID_MJPEG);
    ASSERT_FALSE(jpeg.empty());
    struct Case {
        const char* name;
        const QuickTimeMatrix& matrix;
        uint16_t mode;
        uint32_t fore;
        bool asItIs;
    };
    const Case cases[] = {
        {"in place", kInPlace, RAZORI_MODE_DITHER, kBlack, true},
        {"enlarged and moved", kEnlarged, RAZORI_MODE_SRC_COPY, kBlack, true},
        {"turned a quarter", kTurned, RAZORI_MODE_DITHER, kBlack, true},
        {"coloured", kEnlarged, RAZORI_MODE_SRC_COPY, kRed, false},
        {"srcOr", kEnlarged, RAZORI_MODE_SRC_OR, kBlack, false},
        {"addMax", kEnlarged, RAZORI_MODE_ADD_MAX, kBlack, false},
    };
    const std::string bytes(jpeg.begin(), jpeg.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> picture = JpegPicture(jpeg, c.matrix, c.mode, c.fore);
        const std::string pdf = Slurp(WritePdf("jpeg", picture));
        EXPECT_EQ(Count(pdf, "/DCTDecode"), c.asItIs ? 1u : 0u);
        EXPECT_EQ(Count(pdf, bytes), c.asItIs ? 1u : 0u);
        if (c.asItIs) {
            EXPECT_EQ(Count(pdf, "/Subtype /Image"), 1u) << "no decoded copy beside it";
        }
        ExpectQuadrantsAsInThePng(picture, c.matrix, 12);
    }
}

// The forms of JPEG other writers make (here ImageMagick, from the quadrant
// image) are written as they are too, and drawn as the PNG has them:
// grey, progressive, colour subsampled, CMYK (stored inverted, with
// Adobe's segment).
TEST(PdfWriter, JpegsOfEveryFormPdfReadsAreWrittenAsTheyAre) {
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    if (!Have("convert -version")) GTEST_SKIP() << "no ImageMagick";
    std::string ppm = "P6\n16 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int shift : {16, 8, 0}) ppm.push_back(static_cast<char>(Quadrant(x, y) >> shift));
    const std::string source = WriteTemp("quadrants.ppm", {ppm.begin(), ppm.end()});
    struct Case {
        const char* name;
        const char* options;
        const char* space;  // of the image, as the PDF names it
        int tolerance;
    };
    // Poppler draws DeviceCMYK as printing inks (the blue of cyan and
    // magenta as 46, 49, 145), libavcodec as their complements: what is
    // asked of CMYK is that no ink is inverted, which would turn white black.
    const Case cases[] = {
        {"grey", "-colorspace Gray", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter", 12},
        {"progressive", "-interlace Plane", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter",
         12},
        {"subsampled", "-sampling-factor 2x2", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter",
         12},
        {"CMYK", "-colorspace CMYK",
         "/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0] /Filter", 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(std::string("form_") + c.name + ".jpg");
        ASSERT_EQ(std::system(("convert '" + source + "' -quality 95 " + c.options + " '" + path +
                               "' 2>/dev/null")
                                  .c_str()),
                  0);
        const std::string bytes = Slurp(path);
        const std::vector<uint8_t> jpeg(bytes.begin(), bytes.end());
        const std::vector<uint8_t> picture =
            JpegPicture(jpeg, kEnlarged, RAZORI_MODE_SRC_COPY, kBlack);
        const std::string pdf = Slurp(WritePdf("jpeg_form", picture));
        EXPECT_EQ(Count(pdf, bytes), 1u);
        EXPECT_EQ(Count(pdf, c.space), 1u);
        ExpectQuadrantsAsInThePng(picture, kEnlarged, c.tolerance);
    }
}

// Data whose header is damaged, or which are not the image described, are
// never written as they are: they are decoded, or refused, as for the PNG.
TEST(PdfWriter, AJpegNotAsDescribedIsDecodedOrRefusedAsForThePng) {
    if (!Have("pdftocairo -v")) GTEST_SKIP() << "no pdftocairo (poppler-utils)";
    const std::vector<uint8_t> jpeg = EncodeQuadrants(AV_CODEC_ID_MJPEG);
    ASSERT_FALSE(jpeg.empty());
    const size_t sof = std::string(jpeg.begin(), jpeg.end()).find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    struct Case {
        const char* name;
        size_t at;  // from the frame's marker
        std::vector<uint8_t> bytes;
        uint16_t width, height;  // described
    };
    const Case cases[] = {
        {"a frame far larger than described", 5, {0x40, 0, 0x40, 0}, 16, 16},
        {"a frame of another size than described", 0, {}, 32, 16},
        {"a frame as large as described, past the limits", 5, {0x40, 0, 0x40, 0}, 0x4000, 0x4000},
        {"12-bit samples", 4, {12}, 16, 16},
        {"components named R, G, B", 10, {'R', 0x11, 0, 'G', 0x11, 1, 'B', 0x11, 1}, 16, 16},
        {"a frame's length past the data", 2, {0xFF, 0xF0}, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = jpeg;
        std::copy(c.bytes.begin(), c.bytes.end(), data.begin() + long(sof + c.at));
        const std::vector<uint8_t> picture =
            JpegPicture(data, kEnlarged, RAZORI_MODE_DITHER, kBlack, c.width, c.height);
        const Rendered png = RenderPicture(picture);
        render::RenderOptions options = OnWhite();
        options.format = render::Format::Pdf;
        const std::string path = TempPath("jpeg_damaged.pdf");
        const render::RenderResult r = render::RenderFile(Filter(), host::MemorySource(picture),
                                                          RAZORI_FILE_PICT, options, path);
        EXPECT_EQ(r.ok, png.result.ok);
        EXPECT_EQ(r.error, png.result.error);
        EXPECT_EQ(r.warnings, png.result.warnings);
        ASSERT_EQ(r.written, png.result.written);
        if (!r.written) continue;
        EXPECT_EQ(Count(Slurp(path), "/DCTDecode"), 0u);
        std::optional<Rendered> drawn = RenderThroughPdf(picture);
        ASSERT_TRUE(drawn);
        for (int y = 2; y < 98; y += 4)
            for (int x = 2; x < 98; x += 4) {
                const Pixel want = png.at(x, y), got = drawn->at(x, y);
                EXPECT_TRUE(Near(got, want, 12)) << "at " << x << ", " << y << ": " << Describe(got)
                                                 << ", not " << Describe(want);
            }
    }
}

}  // namespace
}  // namespace razori::test
