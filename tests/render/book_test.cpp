// A book: many pictures as one PDF, a page each at its own size, those
// that cannot be drawn named and left out, each within limits of its own,
// the file there only when whole. Checked with poppler's pdfinfo and
// pdftoppm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "builder/hostile_pictures.h"
#include "builder/pict_builder.h"
#include "host/picture_type.h"
#include "host/png_writer.h"
#include "render/render_support.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

bool HavePoppler() {
    static const bool have = std::system("pdfinfo -v >/dev/null 2>&1") == 0 &&
                             std::system("pdftoppm -v >/dev/null 2>&1") == 0;
    return have;
}

#define SKIP_WITHOUT_POPPLER() \
    if (!HavePoppler()) GTEST_SKIP() << "poppler's pdfinfo and pdftoppm are not installed"

// A frame of its own size, a colour of its own in a block.
std::vector<uint8_t> Framed(int16_t width, int16_t height, uint16_t red, uint16_t blue) {
    PictBuilder p(2);
    p.Begin({0, 0, height, width});
    p.RGBFgCol(red, 0x2000, blue).RectOp(kPaintRect, {10, 10, int16_t(height - 10), 60});
    p.RGBFgCol(0, 0, 0).RectOp(kFrameOval, {20, 70, int16_t(height - 20), int16_t(width - 10)});
    return p.End();
}

std::vector<uint8_t> EmptyFrame() {
    PictBuilder p(2);
    p.Begin({0, 0, 0, 0});
    return p.End();
}

// Opened as razori convert opens it, by what its bytes say.
render::BookPicture Of(const std::vector<uint8_t>& file) {
    std::shared_ptr<host::ByteSource> source = host::MemorySource(file);
    return {Filter(), source, host::DetectFileId(*source)};
}

// pdfinfo's "Page    N size: W x H pts" lines, as "W x H".
std::vector<std::string> PageSizes(const std::string& pdf, int* pages) {
    ToolRun run = RunProgram("pdfinfo", {"-f", "1", "-l", "100", pdf}, "book");
    EXPECT_EQ(run.exit, 0) << run.err;
    std::vector<std::string> sizes;
    *pages = 0;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("Pages:", 0) == 0) *pages = std::atoi(line.c_str() + 6);
        const size_t at = line.find(" size: ");
        if (line.rfind("Page ", 0) == 0 && at != std::string::npos)
            sizes.push_back(line.substr(line.find_first_not_of(' ', at + 6),
                                        line.find(" pts") - line.find_first_not_of(' ', at + 6)));
    }
    return sizes;
}

TEST(Book, APageForEveryPictureThatCanBeDrawnAtItsOwnSize) {
    SKIP_WITHOUT_POPPLER();
    const std::vector<uint8_t> wide = Framed(300, 120, 0xFFFF, 0);
    const std::vector<uint8_t> tall = Framed(150, 400, 0, 0xFFFF);
    const std::vector<render::BookPicture> pictures = {
        Of(wide),
        Of(std::vector<uint8_t>(700, 0x5A)),  // not a picture
        Of(tall),
        Of(EmptyFrame()),
        Of(NoRowsBitmapPicture()),  // damaged: drawn as far as it goes
        Of(Framed(100, 100, 0x8000, 0x8000)),
    };
    render::RenderOptions o;
    o.background = render::Background{};
    const std::string path = TempPath("book.pdf");
    fs::remove(path);
    render::BookResult book = render::RenderBookFile(pictures, o, path);
    ASSERT_TRUE(book.written) << book.error;
    EXPECT_FALSE(book.bookFailed);
    EXPECT_EQ(book.pages, 4);
    ASSERT_EQ(book.pictures.size(), pictures.size());

    struct Expected {
        int page;
        bool ok;
        render::Failure failure;
        const char* error;  // part of it
    };
    const Expected expected[] = {
        {1, true, render::Failure::None, ""},
        {0, false, render::Failure::NotAPicture, "not a QuickDraw picture"},
        {2, true, render::Failure::None, ""},
        {0, false, render::Failure::EmptyPicture, "frame is empty"},
        {3, false, render::Failure::None, "cut short"},
        {4, true, render::Failure::None, ""},
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const render::RenderResult& r = book.pictures[i];
        EXPECT_EQ(r.page, expected[i].page);
        EXPECT_EQ(r.written, expected[i].page > 0);
        EXPECT_EQ(r.ok, expected[i].ok) << r.error;
        EXPECT_EQ(r.failure, expected[i].failure);
        EXPECT_NE(r.error.find(expected[i].error), std::string::npos) << r.error;
    }

    int pages = 0;
    const std::vector<std::string> sizes = PageSizes(path, &pages);
    EXPECT_EQ(pages, 4);
    const std::vector<std::string> frames = {"300 x 120", "150 x 400", "", "100 x 100"};
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0], frames[0]);
    EXPECT_EQ(sizes[1], frames[1]);
    EXPECT_EQ(sizes[3], frames[3]);

    // The second page is the tall picture as its own raster draws it.
    const std::string stem = TempPath("book_page2");
    ToolRun run = RunProgram(
        "pdftoppm", {"-f", "2", "-l", "2", "-r", "72", "-png", "-singlefile", path, stem}, "book");
    ASSERT_EQ(run.exit, 0) << run.err;
    std::optional<host::BitmapImage> page = host::ReadPng(stem + ".png");
    ASSERT_TRUE(page);
    Rendered alone = RenderPicture(tall);
    ASSERT_EQ(int(page->width), alone.raster.width);
    ASSERT_EQ(int(page->height), alone.raster.height);
    double total = 0;
    for (int y = 0; y < alone.raster.height; ++y)
        for (int x = 0; x < alone.raster.width; ++x) {
            const host::Rgb c = page->at(x, y);
            const Pixel p = alone.at(x, y);
            total +=
                std::abs(c.red - p.red) + std::abs(c.green - p.green) + std::abs(c.blue - p.blue);
        }
    // poppler and cairo smooth the oval's edge apart; the blue block, on
    // another page, would be hundreds off.
    EXPECT_LT(total / (alone.raster.width * alone.raster.height * 3), 3.0);
    const host::Rgb inside = page->at(30, 200);
    EXPECT_TRUE(Near(Pixel{inside.red, inside.green, inside.blue, 255}, alone.at(30, 200)))
        << Describe(alone.at(30, 200));
    fs::remove(path);
    fs::remove(stem + ".png");
}

// One bitmap of 9600 pixels, `count` times.
std::vector<uint8_t> WithBitmaps(int count) {
    PictBuilder p(2);
    p.Begin({0, 0, 700, 100});
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = {0, 0, 600, 16};
    for (int y = 0; y < 600; ++y) m.rows.push_back({0xF0, 0x0F});
    m.source = m.bounds;
    m.destination = {10, 10, 610, 26};
    for (int i = 0; i < count; ++i) p.BitsOp(kBitsRect, m);
    return p.End();
}

// The limits are each picture's: two pictures that each keep to the images'
// budget both draw whole, although together they would pass it.
TEST(Book, EachPictureHasItsOwnLimits) {
    render::RenderOptions o;
    // 130,000 bytes: images of 16,250 pixels in all, a picture.
    o.limits.maxMemory = 130'000;
    const std::vector<uint8_t> one = WithBitmaps(1), two = WithBitmaps(2);
    ASSERT_FALSE(render::RenderFile(
                     Filter(), host::MemorySource(two), RAZORI_FILE_PICT,
                     [&] {
                         render::RenderOptions pdf = o;
                         pdf.format = render::Format::Pdf;
                         return pdf;
                     }(),
                     TempPath("limits_alone.pdf"))
                     .ok)
        << "two bitmaps in one picture must pass the limit";
    render::BookResult book =
        render::RenderBookFile({Of(one), Of(one), Of(two), Of(one)}, o, TempPath("limits.pdf"));
    ASSERT_TRUE(book.written) << book.error;
    EXPECT_EQ(book.pages, 4);
    EXPECT_TRUE(book.pictures[0].ok) << book.pictures[0].error;
    EXPECT_TRUE(book.pictures[1].ok) << book.pictures[1].error;
    EXPECT_FALSE(book.pictures[2].ok);
    EXPECT_NE(book.pictures[2].error.find("decoded pixels"), std::string::npos)
        << book.pictures[2].error;
    EXPECT_TRUE(book.pictures[3].ok) << book.pictures[3].error;
    fs::remove(TempPath("limits.pdf"));
    fs::remove(TempPath("limits_alone.pdf"));
}

// No page, no book; a path that cannot be written, no book either, and every
// picture says why.
TEST(Book, WhatIsNotWrittenLeavesNoFile) {
    const std::string path = TempPath("unwritten.pdf");
    fs::remove(path);
    render::BookResult none =
        render::RenderBookFile({Of(EmptyFrame()), Of(std::vector<uint8_t>(700, 0x5A))}, {}, path);
    EXPECT_FALSE(none.written);
    EXPECT_FALSE(none.bookFailed);
    EXPECT_EQ(none.failure, render::Failure::EmptyPicture);
    EXPECT_NE(none.error.find("none of the 2 pictures"), std::string::npos) << none.error;
    EXPECT_FALSE(fs::exists(path));

    const std::vector<uint8_t> good = Framed(100, 100, 0, 0);
    render::BookResult unwritable =
        render::RenderBookFile({Of(good), Of(good)}, {}, "/nonexistent-folder/book.pdf");
    EXPECT_FALSE(unwritable.written);
    EXPECT_TRUE(unwritable.bookFailed);
    EXPECT_EQ(unwritable.failure, render::Failure::CannotWrite);
    ASSERT_EQ(unwritable.pictures.size(), 2u);
    for (const render::RenderResult& r : unwritable.pictures) {
        EXPECT_EQ(r.page, 0);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.failure, render::Failure::CannotWrite);
        EXPECT_NE(r.error.find("/nonexistent-folder/book.pdf"), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace razori::test
