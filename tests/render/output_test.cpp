// The three output forms as files: SVG that is well-formed XML with the
// frame's size, PDF that pdfinfo opens with one page of the frame's size,
// PNG that reads back at the size dpi and scale give.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/render_support.h"
#include "builder/pict_builder.h"
#include "support/tool_run.h"

namespace razori::test {
namespace {

// Something of every kind: shapes, a pattern, text and a bitmap.
std::vector<uint8_t> Sample() {
    PictBuilder p(2);
    // Rectangles go top, left, bottom, right: this frame is 200 wide and 120 high, and the size
    // checks of the SVG, PDF and PNG tests rest on those two numbers.
    p.Begin({0, 0, 120, 200});
    p.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {10, 10, 50, 60});
    const uint8_t gray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    p.FillPat(gray).RectOp(kFillRect, {10, 70, 50, 120});
    p.ArcOp(kPaintArc, {10, 130, 50, 170}, 30, 120);
    // The <, & and > must reach the SVG escaped: raw, they would read as a tag that WellFormed
    // finds never closed.
    p.TxFont(20).TxSize(14).LongText(80, 10, "Text <&> \"quoted\"");
    PixMapSpec m;
    // Two bytes a row are 16 one-bit pixels, the width of the bounds. Each row is four set, eight
    // clear, four set.
    m.rowBytes = 2;
    m.bounds = {0, 0, 2, 16};
    for (int y = 0; y < 2; ++y) m.rows.push_back({0xF0, 0x0F});
    m.source = m.bounds;
    m.destination = {90, 120, 110, 180};
    p.BitsOp(kBitsRect, m);
    return p.End();
}

// The value of "Name:   value" in pdfinfo's report.
std::string Field(const std::string& report, const std::string& name) {
    // The newline before the name ties the match to the start of a line, so a name that ends a
    // longer one is not taken for it.
    size_t at = report.find("\n" + name + ":");
    // The report's first line has no newline before it and is compared on its own; if that fails
    // too, at stays npos and the result is empty.
    if (at == std::string::npos) at = report.compare(0, name.size() + 1, name + ":") == 0 ? 0 : at;
    if (at == std::string::npos) return {};
    // Skips the padding after the colon: "Pages:   1" gives "1". With no value before the line's
    // end, from and to meet at the newline and the result is empty.
    size_t from = report.find_first_not_of(' ', report.find(':', at) + 1);
    size_t to = report.find('\n', from);
    return report.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Hands the result back without asserting on it, so that the test of unwritable paths can use it
// for a failure it expects.
render::RenderResult RenderTo(render::Format format, const std::string& path) {
    render::RenderOptions o;
    o.format = format;
    return render::RenderFile(Filter(), host::MemorySource(Sample()), RAZORI_FILE_PICT, o, path);
}

// A small XML checker: declarations, comments, start and end tags with
// quoted attributes, character data; every tag closed in order; one root.
bool WellFormed(const std::string& xml, std::string* root, std::string* why) {
    // The names of the elements still open, outermost first. An end tag may only close the last
    // one, and character data is allowed only while the list is not empty.
    std::vector<std::string> open;
    size_t i = 0, roots = 0;
    // The byte reported is i, which stays at the start of a tag while its attributes are read with
    // k. An unquoted attribute in "<svg a=b/>" is thus reported at byte 0; errors of nesting,
    // found after i has moved, give the byte past the tag.
    auto fail = [&](const std::string& what) {
        *why = what + " at byte " + std::to_string(i);
        return false;
    };
    while (i < xml.size()) {
        if (xml[i] != '<') {
            if (open.empty() && !std::isspace(static_cast<unsigned char>(xml[i])))
                return fail("text outside the root");
            // A reference must reach its semicolon within 10 bytes: in "&amp;" it is 4 away. Only
            // this form is checked, not the name.
            if (xml[i] == '&') {
                size_t semi = xml.find(';', i);
                if (semi == std::string::npos || semi - i > 10) return fail("bare &");
            }
            ++i;
            continue;
        }
        // This must come before the test for "<!", which a comment also matches: that branch stops
        // at the first >, and a comment may hold one in its text.
        if (xml.compare(i, 4, "<!--") == 0) {
            size_t end = xml.find("-->", i);
            if (end == std::string::npos) return fail("open comment");
            i = end + 3;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
            size_t end = xml.find('>', i);
            if (end == std::string::npos) return fail("open declaration");
            i = end + 1;
            continue;
        }
        bool closing = xml.compare(i, 2, "</") == 0;
        size_t at = i + (closing ? 2 : 1);
        // The name ends at white space, a slash or >, so "<g/>" gives "g". An empty name, as in
        // "<>" or "</>", is refused.
        size_t nameEnd = xml.find_first_of(" \t\r\n/>", at);
        if (nameEnd == std::string::npos || nameEnd == at) return fail("bad tag");
        std::string name = xml.substr(at, nameEnd - at);
        // Attributes: name="value" or name='value'.
        size_t k = nameEnd;
        bool selfClosing = false;
        // Each pass reads one attribute and leaves k after its closing quote. The loop is left
        // with k on the tag's final >, so that one step from there is past the tag in every case.
        for (;;) {
            while (k < xml.size() && std::isspace(static_cast<unsigned char>(xml[k]))) ++k;
            if (k >= xml.size()) return fail("open tag");
            if (xml[k] == '>') break;
            if (xml.compare(k, 2, "/>") == 0) {
                selfClosing = true;
                // Steps from the slash to the >, where the other way out of the loop also stops.
                ++k;
                break;
            }
            if (closing) return fail("attribute in an end tag");
            size_t eq = xml.find('=', k);
            if (eq == std::string::npos || eq + 1 >= xml.size())
                return fail("attribute without a value");
            // The value ends at the same kind of quote that opened it, so it may hold the other
            // kind, as font-family="'Palatino', serif" does. A > inside the value is passed over
            // and does not end the tag.
            char quote = xml[eq + 1];
            if (quote != '"' && quote != '\'') return fail("unquoted attribute");
            size_t close = xml.find(quote, eq + 2);
            if (close == std::string::npos) return fail("open attribute");
            if (xml.substr(eq + 2, close - eq - 2).find('<') != std::string::npos)
                return fail("< in an attribute");
            k = close + 1;
        }
        i = k + 1;
        if (closing) {
            // In "<svg><g></svg>" the last open name is g, so the end tag of svg is refused here.
            if (open.empty() || open.back() != name)
                return fail("</" + name + "> closes nothing open");
            open.pop_back();
        } else {
            // A start tag with nothing open is a root. In "<svg/><svg/>" the first leaves nothing
            // open, so the second counts as root number two.
            if (open.empty()) {
                if (++roots > 1) return fail("a second root");
                *root = name;
            }
            if (!selfClosing) open.push_back(name);
        }
    }
    if (!open.empty()) {
        *why = "<" + open.back() + "> never closed";
        return false;
    }
    // Input with no element at all, such as an empty file, gets this far with a count of zero and
    // is refused.
    return roots == 1;
}

// One unit of the frame is one point in the file, hence 200pt by 120pt.
TEST(RenderOutput, SvgIsWellFormedWithTheFramesSize) {
    std::string path = TempPath("sample.svg");
    render::RenderResult r = RenderTo(render::Format::Svg, path);
    ASSERT_TRUE(r.ok) << r.error;
    std::string svg = Slurp(path);
    std::string root, why;
    EXPECT_TRUE(WellFormed(svg, &root, &why)) << why;
    EXPECT_EQ(root, "svg");
    EXPECT_NE(svg.find("width=\"200pt\""), std::string::npos);
    EXPECT_NE(svg.find("height=\"120pt\""), std::string::npos);
    std::remove(path.c_str());
}

// The SVG tests mean something only if WellFormed can fail. The refusals cover nesting, quoting
// and a second root; the accepted text has a declaration, single quotes, a self-closing tag and a
// reference.
TEST(RenderOutput, TheCheckerRefusesBrokenXml) {
    std::string root, why;
    EXPECT_FALSE(WellFormed("<svg><g></svg>", &root, &why));
    EXPECT_FALSE(WellFormed("<svg a=b/>", &root, &why));
    EXPECT_FALSE(WellFormed("<svg/><svg/>", &root, &why));
    EXPECT_TRUE(WellFormed("<?xml version=\"1.0\"?><svg a='1'><g/>x &amp; y</svg>", &root, &why))
        << why;
}

TEST(RenderOutput, PdfOpensWithOnePageOfTheFramesSize) {
    // A machine without pdfinfo skips the test instead of failing it.
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is not installed";
    std::string path = TempPath("sample.pdf");
    render::RenderResult r = RenderTo(render::Format::Pdf, path);
    ASSERT_TRUE(r.ok) << r.error;
    std::string info = TempPath("sample.pdfinfo");
    // Error output goes to the same file, so a failure message can show what pdfinfo complained
    // of. The single quotes keep a path with spaces in one piece.
    ASSERT_EQ(std::system(("pdfinfo '" + path + "' >'" + info + "' 2>&1").c_str()), 0)
        << Slurp(info);
    std::string text = Slurp(info);
    EXPECT_EQ(Field(text, "Pages"), "1") << text;
    EXPECT_EQ(Field(text, "Page size"), "200 x 120 pts") << text;
    std::remove(path.c_str());
    std::remove(info.c_str());
}

TEST(RenderOutput, PngReadsBackAtTheSizeOfDpiAndScale) {
    std::string path = TempPath("sample.png");
    render::RenderOptions o;
    o.dpi = 96;
    o.scale = 2;
    render::RenderResult r =
        render::RenderFile(Filter(), host::MemorySource(Sample()), RAZORI_FILE_PICT, o, path);
    ASSERT_TRUE(r.ok) << r.error;
    // The exact width is 533.33 and loses its fraction; the height, 120 x 96 / 72 x 2, is exactly
    // 320.
    EXPECT_EQ(r.pixelWidth, 533);  // 200 units at 96 / 72 x 2
    EXPECT_EQ(r.pixelHeight, 320);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface that carries an error status, not a null pointer, so the
    // status is checked before the size is read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 533);
    EXPECT_EQ(cairo_image_surface_get_height(png), 320);
    // Cairo loads a PNG with an alpha channel as ARGB32 and one without as RGB24, so this shows
    // that the alpha was written; no background is set in the options.
    EXPECT_EQ(cairo_image_surface_get_format(png), CAIRO_FORMAT_ARGB32);  // transparent ground
    cairo_surface_destroy(png);
    std::remove(path.c_str());
}

// Inverting and XOR drawing combine with the page; SVG and PDF say so with
// their own blend modes instead of a picture of the page.
TEST(RenderOutput, ModesThatReadThePageStayVectors) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    p.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {10, 10, 60, 60});
    p.RectOp(kInvertRect, {30, 30, 90, 90});
    p.RectOp(0x53, {5, 50, 40, 95});                     // InvertOval
    p.PnMode(10).PnSize(4, 4).Line({10, 90}, {90, 10});  // patXor
    std::vector<uint8_t> file = p.End();
    render::RenderOptions o;
    o.background = render::Background{0xFFFFFF};

    o.format = render::Format::Svg;
    std::string svgPath = TempPath("modes.svg");
    render::RenderResult svg =
        render::RenderFile(Filter(), host::MemorySource(file), RAZORI_FILE_PICT, o, svgPath);
    ASSERT_TRUE(svg.ok) << svg.error;
    std::string text = Slurp(svgPath);
    std::string root, why;
    EXPECT_TRUE(WellFormed(text, &root, &why)) << why;
    // One blend is expected for each of the three drawings that read the page: the inverted
    // rectangle, the inverted oval and the XOR line. The plain red rectangle adds none.
    size_t blends = 0;
    for (size_t at = text.find("mix-blend-mode:difference"); at != std::string::npos;
         at = text.find("mix-blend-mode:difference", at + 1))
        ++blends;
    EXPECT_EQ(blends, 3u) << text;
    EXPECT_EQ(text.find("<image"), std::string::npos) << text;
    std::remove(svgPath.c_str());

    o.format = render::Format::Pdf;
    std::string pdfPath = TempPath("modes.pdf");
    render::RenderResult pdf =
        render::RenderFile(Filter(), host::MemorySource(file), RAZORI_FILE_PICT, o, pdfPath);
    ASSERT_TRUE(pdf.ok) << pdf.error;
    std::string bytes = Slurp(pdfPath);
    // Here only the presence of the blend mode is checked, not how often it occurs.
    EXPECT_NE(bytes.find("/BM /Difference"), std::string::npos);
    EXPECT_EQ(bytes.find("/Subtype /Image"), std::string::npos);
    std::remove(pdfPath.c_str());
}

// The SVG writer keeps text as text: a <text> a run at its anchor, the
// families the renderer asks fontconfig for as its font-family, the face
// as attributes and the characters as Unicode, escaped. The glyph writer
// (--svg cairo) draws the same runs as outlines and keeps no text.
TEST(RenderOutput, SvgTextIsTextInTheFontsFamilies) {
    PictBuilder p(2);
    p.Begin({0, 0, 200, 100});
    // 0x8E is e acute in Macintosh Roman.
    p.FontName(300, "Palatino").TxFont(300).TxSize(14).TxFace(1).LongText(40, 10, "Caf\x8E <&>");
    // Face 0 ends the bold of the run before. The letters stay "abg" in the SVG, and the font
    // family alone makes them Symbol.
    p.FontName(23, "Symbol").TxFont(23).TxSize(12).TxFace(0).LongText(70, 10, "abg");
    // Font 300 is chosen again without a second FontName. Outline is expected as a stroke with no
    // fill, underline as a text decoration.
    p.TxFont(300).TxSize(10).TxFace(4 | 8).LongText(90, 10, "line");  // underline, outline
    std::vector<uint8_t> file = p.End();
    render::RenderOptions o;
    o.format = render::Format::Svg;
    std::string path = TempPath("text.svg");

    ASSERT_TRUE(
        render::RenderFile(Filter(), host::MemorySource(file), RAZORI_FILE_PICT, o, path).ok);
    std::string svg = Slurp(path);
    std::string root, why;
    EXPECT_TRUE(WellFormed(svg, &root, &why)) << why;
    // These are parts of the SVG, matched byte for byte, attribute order included. LongText takes
    // v before h, so 40, 10 becomes x 10, y 40, and the e acute is the two UTF-8 bytes C3 A9.
    const char* expected[] = {
        ("<text x=\"10\" y=\"40\" font-family=\"'Palatino', serif, sans-serif\" font-size=\"14\" "
         "font-weight=\"bold\" fill=\"#000000\" xml:space=\"preserve\">Caf\xC3\xA9 "
         "&lt;&amp;&gt;</text>"),
        ("font-family=\"'Symbol', 'Standard Symbols PS', sans-serif\" font-size=\"12\" "
         "fill=\"#000000\" xml:space=\"preserve\">abg</text>"),
        "font-size=\"10\" text-decoration=\"underline\" fill=\"none\" stroke=\"#000000\"",
    };
    for (const char* e : expected) EXPECT_NE(svg.find(e), std::string::npos) << e << "\n" << svg;
    EXPECT_EQ(svg.find("<use"), std::string::npos);

    // The same picture is written over the same path, so the file has to be read again before the
    // checks.
    o.svgText = render::SvgText::Glyphs;
    ASSERT_TRUE(
        render::RenderFile(Filter(), host::MemorySource(file), RAZORI_FILE_PICT, o, path).ok);
    svg = Slurp(path);
    EXPECT_EQ(svg.find("<text"), std::string::npos);
    EXPECT_NE(svg.find("<use xlink:href=\"#g"), std::string::npos);
    std::remove(path.c_str());
}

// The folder does not exist, so no format can create its file. Each must report this in the
// result, with the path in the error text.
TEST(RenderOutput, AnUnwritablePathIsAFailureWithItsReason) {
    for (render::Format f : {render::Format::Png, render::Format::Svg, render::Format::Pdf}) {
        render::RenderResult r = RenderTo(f, "/nonexistent-folder/out.file");
        EXPECT_FALSE(r.ok) << render::FormatExtension(f);
        EXPECT_NE(r.error.find("/nonexistent-folder/out.file"), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace razori::test
