// Regions to rectangles: the rectangles cover exactly the region's pixels,
// never overlap, and framing covers exactly the pixels within the pen of the
// region's outside; checked against a pixel-by-pixel reading of the region.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "razori/picture/region_rects.h"

namespace {

using razori::RectSink;
using razori::RegionRectsResult;

// A picture of pixels: the region's bounding box, one flag per pixel.
struct Mask {
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> set;
    // Pixels outside the box read as clear. Encode and InFrame both rely on this when they look
    // one row above, one column left, or further out past the edges.
    bool at(int32_t x, int32_t y) const {
        if (x < left || y < top || x >= left + width || y >= top + height) return false;
        return set[static_cast<size_t>((y - top) * width + (x - left))] != 0;
    }
};

// High byte first, keeping only the low 16 bits, so a negative coordinate goes out in two's
// complement: -3 becomes FF FD.
void PutWord(std::vector<uint8_t>& out, int32_t w) {
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
}

// Region data (after the size word) as QuickDraw writes them: each line lists
// where the row differs from the row above.
std::vector<uint8_t> Encode(const Mask& m) {
    std::vector<uint8_t> out;
    PutWord(out, m.top);
    PutWord(out, m.left);
    PutWord(out, m.top + m.height);
    PutWord(out, m.left + m.width);
    // Runs one row past the bottom. That row reads as clear, so it yields the line that ends
    // whatever the last row still had set.
    for (int32_t y = m.top; y <= m.top + m.height; ++y) {
        std::vector<int32_t> points;
        for (int32_t x = m.left; x <= m.left + m.width; ++x) {
            // A point belongs where "differs from the row above" flips between column x - 1 and x.
            // With left -3 and top 7, the shape "#...", "#...", "####" gives points -3 and -2 for
            // row 7, nothing for row 8, -2 and 1 for row 9, and -3 and 1 for row 10. Going up to x
            // = left + width closes a run that touches the right edge, so points come in pairs.
            bool here = m.at(x, y) != m.at(x, y - 1);
            bool left = m.at(x - 1, y) != m.at(x - 1, y - 1);
            if (here != left) points.push_back(x);
        }
        if (points.empty()) continue;
        PutWord(out, y);
        for (int32_t x : points) PutWord(out, x);
        PutWord(out, 0x7FFF);
    }
    // Stands where the next row number would be and so ends the list. A mask with no pixel set
    // gives the box and this word, ten bytes, which is not the same as the eight-byte box alone
    // that means a full rectangle.
    PutWord(out, 0x7FFF);
    return out;
}

Mask FromRows(int32_t left, int32_t top, const std::vector<std::string>& rows) {
    // The width comes from the first row, so there must be at least one row and all must be
    // equally long; at() would otherwise index the wrong pixel.
    Mask m{left, top, static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), {}};
    for (const std::string& row : rows)
        for (char c : row) m.set.push_back(c == '#');
    return m;
}

struct Collected {
    std::vector<VoRect> rects;
    RegionRectsResult result{};
};

// The lambda captures nothing and gets the vector through the context pointer, so the vector must
// outlive the call that uses the sink.
RectSink SinkInto(std::vector<VoRect>* rects) {
    return RectSink{rects, [](void* c, const VoRect& r) {
                        static_cast<std::vector<VoRect>*>(c)->push_back(r);
                    }};
}

Collected Rects(const std::vector<uint8_t>& data, uint32_t maxRects = 1u << 20) {
    Collected c;
    // The work buffer is counted in 32-bit words and sized from the data length. Framing has its
    // own size function, so the two are not interchangeable.
    std::vector<int32_t> work(razori::RegionWorkWords(static_cast<uint32_t>(data.size())));
    c.result = razori::RegionRects(data.data(), static_cast<uint32_t>(data.size()), work.data(),
                                   maxRects, SinkInto(&c.rects));
    return c;
}

Collected Frame(const std::vector<uint8_t>& data, int32_t penWidth, int32_t penHeight) {
    Collected c;
    std::vector<int32_t> work(razori::RegionFrameWorkWords(static_cast<uint32_t>(data.size())));
    c.result = razori::RegionFrameRects(data.data(), static_cast<uint32_t>(data.size()), penWidth,
                                        penHeight, work.data(), 1u << 20, SinkInto(&c.rects));
    return c;
}

// Pixel by pixel over the box (and one pixel around it): covered exactly by
// `expected`, never twice.
void ExpectCovers(const std::vector<VoRect>& rects, const Mask& box,
                  bool (*expected)(const Mask&, int32_t, int32_t, const void*), const void* arg,
                  const std::string& what) {
    // Reporting stops after five wrong pixels, which keeps one broken region from flooding the
    // log.
    int failures = 0;
    for (int32_t y = box.top - 1; y <= box.top + box.height && failures < 5; ++y) {
        for (int32_t x = box.left - 1; x <= box.left + box.width && failures < 5; ++x) {
            // Right and bottom edges are exclusive, so rectangles that merely touch do not share a
            // pixel. A count of 0 where 1 is wanted is a gap, 2 is an overlap.
            int count = 0;
            for (const VoRect& r : rects)
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) ++count;
            bool want = expected(box, x, y, arg);
            if (count != (want ? 1 : 0)) {
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " covered " << count
                              << " times, wanted " << (want ? 1 : 0);
                ++failures;
            }
        }
    }
    // An empty rectangle contains no pixel, so the counting above cannot notice it.
    for (const VoRect& r : rects)
        EXPECT_TRUE(r.left < r.right && r.top < r.bottom) << what << ": empty rectangle";
}

// The unused pointer gives it the same signature as InFrame, as ExpectCovers requires.
bool InMask(const Mask& m, int32_t x, int32_t y, const void*) { return m.at(x, y); }

struct Pen {
    int32_t width, height;
};

// QuickDraw's frame: in the region, and some pixel within the pen's reach
// (a box of 2 x pen + 1 around it) is not.
bool InFrame(const Mask& m, int32_t x, int32_t y, const void* arg) {
    // `arg` must point to a Pen. With a 0 x 0 pen the loops test only the pixel itself, already
    // known to be set, so nothing is framed.
    const Pen& pen = *static_cast<const Pen*>(arg);
    if (!m.at(x, y)) return false;
    for (int32_t dy = -pen.height; dy <= pen.height; ++dy)
        for (int32_t dx = -pen.width; dx <= pen.width; ++dx)
            if (!m.at(x + dx, y + dy)) return true;
    return false;
}

const std::vector<std::vector<std::string>> kShapes = {
    {"####", "####", "####"},
    {"#...", "#...", "####"},
    {"######", "#....#", "#.##.#", "#....#", "######"},
    {"..##..", ".####.", "######", ".####.", "..##.."},
    {"##..##", "##..##", "......", "##..##"},
    {"#.#.#.#", ".#.#.#.", "#.#.#.#", ".#.#.#."},
    {"###...", "###...", "...###", "...###"},
};

TEST(RegionRects, CoverEveryShapeExactlyOnce) {
    for (size_t i = 0; i < kShapes.size(); ++i) {
        // Unequal corners, one of them negative, make swapped axes or lost signs show up as
        // misplaced pixels.
        Mask m = FromRows(-3, 7, kShapes[i]);
        Collected c = Rects(Encode(m));
        EXPECT_FALSE(c.result.tooMany);
        EXPECT_EQ(c.result.rects, c.rects.size());
        ExpectCovers(c.rects, m, InMask, nullptr, "shape " + std::to_string(i));
    }
}

TEST(RegionRects, RectangularRegionIsItsBox) {
    std::vector<uint8_t> box;
    for (int32_t w : {10, 20, 30, 60}) PutWord(box, w);  // top 10, left 20, bottom 30, right 60
    Collected c = Rects(box);
    ASSERT_EQ(c.rects.size(), 1u);
    EXPECT_EQ(c.rects[0].left, 20);
    EXPECT_EQ(c.rects[0].top, 10);
    EXPECT_EQ(c.rects[0].right, 60);
    EXPECT_EQ(c.rects[0].bottom, 30);
}

// Spans that go on unchanged are one rectangle, however many lines pass.
TEST(RegionRects, UnchangedColumnsAreOneRectangle) {
    Mask ring = FromRows(0, 0, {"######", "##..##", "##..##", "##..##", "######"});
    Collected c = Rects(Encode(ring));
    EXPECT_EQ(c.rects.size(), 4u);  // top bar, two sides, bottom bar
}

TEST(RegionRects, RandomRegionsPixelForPixel) {
    // The fixed seed repeats the same regions on each run, and the braces below evaluate left to
    // right, so the order of the draws is fixed too.
    std::mt19937 random(13);
    for (int round = 0; round < 200; ++round) {
        Mask m{static_cast<int32_t>(random() % 41) - 20,
               static_cast<int32_t>(random() % 41) - 20,
               static_cast<int32_t>(1 + random() % 13),
               static_cast<int32_t>(1 + random() % 11),
               {}};
        uint32_t density = static_cast<uint32_t>(random() % 4);
        // A pixel is set with a chance of (density + 1) / 4: density 0 sets about a quarter,
        // density 3 sets them all and gives a solid box.
        for (int32_t i = 0; i < m.width * m.height; ++i)
            m.set.push_back(random() % 4 <= density ? 1 : 0);
        std::vector<uint8_t> data = Encode(m);
        Collected c = Rects(data);
        ExpectCovers(c.rects, m, InMask, nullptr, "round " + std::to_string(round));
        // 0 x 0 must frame nothing. 7 x 7 reaches outside from any pixel of a mask at most 13 wide
        // and 11 high, so there the frame is the whole region.
        for (Pen pen : {Pen{1, 1}, Pen{2, 1}, Pen{1, 3}, Pen{0, 0}, Pen{7, 7}}) {
            Collected f = Frame(data, pen.width, pen.height);
            EXPECT_FALSE(f.result.tooMany);
            ExpectCovers(f.rects, m, InFrame, &pen,
                         "frame of round " + std::to_string(round) + " pen " +
                             std::to_string(pen.width) + "x" + std::to_string(pen.height));
        }
        if (HasFailure()) break;
    }
}

TEST(RegionRects, FrameOfARectangleIsItsBorder) {
    std::vector<uint8_t> box;
    // Ten rows of twenty pixels. The 2 x 1 pen frames two columns at each side and one row at top
    // and bottom, leaving 16 x 8 pixels uncovered.
    for (int32_t w : {0, 0, 10, 20}) PutWord(box, w);
    Collected f = Frame(box, 2, 1);
    Mask m = FromRows(0, 0, std::vector<std::string>(10, std::string(20, '#')));
    Pen pen{2, 1};
    ExpectCovers(f.rects, m, InFrame, &pen, "framed rectangle");
}

// Data that a well-formed picture never has still give a region of what can
// be read, inside the box, without reading past the length.
TEST(RegionRects, MalformedDataStayInsideTheBox) {
    struct Case {
        const char* name;
        std::vector<int32_t> words;         // box (top, left, bottom, right), then lines
        std::vector<std::string> expected;  // rows of the box from its top
    };
    // Rows carry on to the box's bottom when no line ends them, as in the first case. Points 3, 1
    // act as 1, 3, and -5, 9 are cut to 0, 4. In "a line above the last", the line for row 0 comes
    // after the one for row 1 and cancels its points before anything is drawn, so all rows stay
    // clear.
    const Case cases[] = {
        {"no final line", {0, 0, 3, 4, 1, 1, 3, 0x7FFF}, {"....", ".##.", ".##."}},
        {"points out of order",
         {0, 0, 2, 4, 0, 3, 1, 0x7FFF, 1, 1, 3, 0x7FFF, 0x7FFF},
         {".##.", "...."}},
        {"an odd point runs to the right edge",
         {0, 0, 2, 4, 0, 2, 0x7FFF, 0x7FFF},
         {"..##", "..##"}},
        {"points beyond the box",
         {0, 0, 2, 4, 0, -5, 9, 0x7FFF, 1, -5, 9, 0x7FFF, 0x7FFF},
         {"####", "...."}},
        {"a line above the last",
         {0, 0, 3, 2, 1, 0, 2, 0x7FFF, 0, 0, 2, 0x7FFF, 0x7FFF},
         {"..", "..", ".."}},
        {"lines below the box",
         {0, 0, 2, 2, 1, 0, 2, 0x7FFF, 5, 0, 2, 0x7FFF, 0x7FFF},
         {"..", "##"}},
        {"cut inside a line", {0, 0, 2, 3, 0, 1}, {".##", ".##"}},
        {"an empty box", {5, 5, 5, 9, 5, 5, 9, 0x7FFF, 0x7FFF}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        for (int32_t w : c.words) PutWord(data, w);
        Collected got = Rects(data);
        Mask m;
        m.left = c.words[1];
        m.top = c.words[0];
        m.width = c.words[3] - c.words[1];
        // Taken from the expected rows, not from the box words, so each case must list one string
        // per box row, as wide as the box.
        m.height = static_cast<int32_t>(c.expected.size());
        for (const std::string& row : c.expected)
            for (char ch : row) m.set.push_back(ch == '#');
        if (c.expected.empty()) {
            EXPECT_TRUE(got.rects.empty()) << c.name;
            continue;
        }
        ExpectCovers(got.rects, m, InMask, nullptr, c.name);
    }
    // Shorter than its box: nothing.
    std::vector<uint8_t> stub = {0, 0, 0, 0, 0};
    EXPECT_TRUE(Rects(stub).rects.empty());
}

// Many points in force and lines that change nothing: more work than the
// region's size allows.
TEST(RegionRects, WorkOutOfProportionToTheSizeSaysSo) {
    std::vector<uint8_t> data;
    for (int32_t w : {0, 0, 2000, 2000, 0}) PutWord(data, w);
    // 800 points make 400 spans, each two pixels wide. Unchanged spans merge downwards, so the
    // rectangles stay far below the 1 << 20 limit and only the work can trigger tooMany.
    for (int32_t x = 0; x < 800; ++x) PutWord(data, 2 * x);
    PutWord(data, 0x7FFF);
    // Each of these 1499 lines has a row number and no points, costing four bytes while 800 points
    // remain in force.
    for (int32_t y = 1; y < 1500; ++y) {
        PutWord(data, y);
        PutWord(data, 0x7FFF);
    }
    PutWord(data, 0x7FFF);
    EXPECT_TRUE(Rects(data).result.tooMany);
    EXPECT_TRUE(Frame(data, 1, 1).result.tooMany);
}

TEST(RegionRects, MoreThanTheLimitSaysSoAndStops) {
    // No two set pixels share an edge, so nothing merges and each of the 16 is its own rectangle.
    Mask board = FromRows(0, 0, {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"});
    Collected all = Rects(Encode(board));
    ASSERT_EQ(all.rects.size(), 16u);
    // The limit is inclusive: 15 delivers fifteen rectangles and then reports too many, while 16
    // is just enough.
    Collected capped = Rects(Encode(board), 15);
    EXPECT_TRUE(capped.result.tooMany);
    EXPECT_EQ(capped.rects.size(), 15u);
    Collected exact = Rects(Encode(board), 16);
    EXPECT_FALSE(exact.result.tooMany);
}

}  // namespace
