// Writes demo/demo.pict: a version-2 picture with something of everything
// `razori convert` draws — every shape and verb, pen sizes and colours,
// one-bit and full colour patterns, text in several fonts and faces, an
// embedded colour bitmap and a one-bit one, a clip and a moved origin.
//
//   make_demo OUT.pict
#include <cmath>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

#include "builder/pict_builder.h"

namespace {

using razori::test::FileHeader;
using razori::test::PictBuilder;
using razori::test::PixMapSpec;
using razori::test::QdPoint;
using razori::test::QdRect;
namespace op = razori::test;

constexpr double kPi = std::numbers::pi;

// Shape verbs the builder has no names for.
constexpr uint16_t kFillRRect = 0x44;
constexpr uint16_t kFillOval = 0x54;

// Font numbers of the filter's built-in font table, and one named here.
enum Font : uint16_t {
    // Each number is written into the picture by TxFont; a reader that doesn't know it has to fall
    // back on a name set with FontName.
    kNewYork = 2,
    kGeneva = 3,
    kMonaco = 4,
    kTimes = 20,
    kHelvetica = 21,
    kCourier = 22,
    kSymbol = 23,
    // Text ties this number to its name with FontName before the run that selects it.
    kPalatino = 1024,
};

// QuickDraw faces.
enum Face : uint8_t {
    // Single bits, so faces combine with |: kBold | kItalic is 3. TxFace replaces the whole set
    // and does not add to it.
    kPlain = 0,
    kBold = 1,
    kItalic = 2,
    kUnderline = 4,
    kOutline = 8,
    kShadow = 16
};

// Patterns are eight rows of eight pixels, one byte a row. QuickDraw draws set bits in the
// foreground colour and clear bits in the background colour, which is why the swatches set both.
constexpr uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kDiagonal[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uint8_t kBricks[8] = {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08};
constexpr uint8_t kDots[8] = {0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00, 0x88};
constexpr uint8_t kWeave[8] = {0xF8, 0x74, 0x22, 0x47, 0x8F, 0x17, 0x22, 0x71};

// Takes 0xRRGGBB and widens each part to QuickDraw's 16 bits by repeating the byte: 0x1A * 0x101
// is 0x1A1A, and 0xFF reaches the full 0xFFFF. The colour stays in force until the next call.
void Rgb(PictBuilder& p, uint32_t rgb) {
    auto wide = [](uint32_t c) { return static_cast<uint16_t>(c * 0x101); };
    p.RGBFgCol(wide(rgb >> 16 & 0xFF), wide(rgb >> 8 & 0xFF), wide(rgb & 0xFF));
}

// The background shows through the clear bits of later patterns and one-bit bitmaps, so a caller
// that changes it puts white back when done.
void BackRgb(PictBuilder& p, uint32_t rgb) {
    auto wide = [](uint32_t c) { return static_cast<uint16_t>(c * 0x101); };
    p.RGBBkCol(wide(rgb >> 16 & 0xFF), wide(rgb >> 8 & 0xFF), wide(rgb & 0xFF));
}

// Takes the vertical position first, as QuickDraw points do. It leaves its own grey, font, face
// and size behind, so drawing that follows a label must set what it needs.
void Label(PictBuilder& p, int16_t v, int16_t h, const std::string& text) {
    Rgb(p, 0x404040);
    p.TxFont(kGeneva).TxFace(kPlain).TxSize(10).LongText(v, h, text);
}

void Title(PictBuilder& p) {
    Rgb(p, 0x1A3A6A);
    p.TxFont(kHelvetica).TxFace(kBold).TxSize(22).LongText(34, 20, "razori convert");
    Rgb(p, 0x606060);
    // Setting italic drops the bold of the heading; the font is still Helvetica.
    p.TxFace(kItalic).TxSize(12).LongText(34, 200, "QuickDraw shapes, patterns, text and bitmaps");
}

// Row 1: the five shapes, framed, painted and filled.
void Shapes(PictBuilder& p) {
    p.PnSize(3, 3);
    Rgb(p, 0x1F5FBF);
    p.RectOp(op::kFrameRect, {60, 20, 130, 100});
    Rgb(p, 0xD03030);
    p.RectOp(op::kPaintRect, {60, 115, 130, 195});

    // The corner size is not set again anywhere, so the rounded rectangles in Patterns use it too.
    p.OvSize(24, 36);
    Rgb(p, 0x208040);
    BackRgb(p, 0xE8F4EA);
    // The fill verbs take the current fill pattern, so FillPat has to come before the shape.
    p.FillPat(kBricks).RectOp(kFillRRect, {60, 210, 130, 300});
    p.PnSize(2, 2).RectOp(op::kFrameRRect, {60, 210, 130, 300});
    BackRgb(p, 0xFFFFFF);

    Rgb(p, 0xF0B020);
    p.RectOp(op::kPaintOval, {60, 315, 130, 405});
    Rgb(p, 0x000000);
    p.PnSize(1, 1).RectOp(op::kFrameOval, {60, 315, 130, 405});

    Rgb(p, 0x8030A0);
    // QuickDraw measures arcs in degrees clockwise from twelve o'clock, as a start and a sweep: 0,
    // 270 runs from the top round to nine o'clock, and 45, 90 below ends at 135.
    p.PnSize(4, 4).ArcOp(op::kFrameArc, {62, 420, 128, 486}, 0, 270);
    Rgb(p, 0xE06010);
    p.ArcOp(op::kPaintArc, {62, 500, 128, 566}, 45, 90);
    Rgb(p, 0x3070D0);
    p.ArcOp(op::kPaintArc, {62, 500, 128, 566}, 180, 60);
    p.PnSize(1, 1);

    Label(p, 145, 30, "frameRect");
    Label(p, 145, 125, "paintRect");
    Label(p, 145, 220, "fill, frame RRect");
    Label(p, 145, 330, "paint, frame Oval");
    Label(p, 145, 425, "frameArc");
    Label(p, 145, 515, "paintArc");
}

// Returns eleven points for a five-pointed star. The last repeats the first, because framing a
// polygon draws just the lines between its points and would otherwise leave a gap.
std::vector<QdPoint> Star(int16_t cv, int16_t ch, double outer, double inner) {
    std::vector<QdPoint> points;
    for (int i = 0; i <= 10; ++i) {
        double r = i % 2 ? inner : outer;
        // Starts straight up and turns 36 degrees a step. With v growing downwards, Star(200, 60,
        // 40, 17) begins at v 200 - 40 = 160, h 60, and i = 10 comes round to the same point.
        double a = -kPi / 2 + i * kPi / 5;
        points.push_back({static_cast<int16_t>(cv + std::lround(r * std::sin(a))),
                          static_cast<int16_t>(ch + std::lround(r * std::cos(a)))});
    }
    return points;
}

// Row 2: polygons, lines of every pen size, inverting and highlighting.
void LinesAndPolygons(PictBuilder& p) {
    std::vector<QdPoint> star = Star(200, 60, 40, 17);
    Rgb(p, 0xFFD23F);
    p.PolyOp(op::kPaintPoly, star);
    Rgb(p, 0x202020);
    p.PnSize(2, 2).PolyOp(op::kFramePoly, star);

    Rgb(p, 0x1F8F8F);
    p.PnSize(3, 3).PolyOp(op::kFramePoly,
                          {{230, 120}, {170, 145}, {230, 170}, {170, 195}, {230, 220}});

    const uint32_t colors[] = {0x000000, 0xC02020, 0x20A040, 0x2040C0, 0xA020A0, 0xE08000};
    for (int i = 0; i < 6; ++i) {
        int16_t size = static_cast<int16_t>(i + 1);
        Rgb(p, colors[i]);
        p.PnSize(size, size);
        // Starts lie 12 apart and ends 10 apart, so the lines close up to the right: the first
        // falls from 165 to 175 and the last is level at 225. The 12 leaves room for the widest
        // pen, 6.
        p.Line({static_cast<int16_t>(165 + i * 12), 245},
               {static_cast<int16_t>(175 + i * 10), 330});
    }
    // The line chain below and the swatch frames in Patterns rely on this one-pixel pen.
    p.PnSize(1, 1);
    Rgb(p, 0x000000);
    // LineFrom and ShortLineFrom begin where the previous line left the pen, so the order of the
    // chain matters.
    p.Line({165, 345}, {235, 345}).LineFrom({235, 360}).ShortLineFrom(20, -70);

    // Invert half of a two-colour square; highlight a word.
    Rgb(p, 0x2060C0);
    p.RectOp(op::kPaintRect, {165, 410, 235, 445});
    Rgb(p, 0xFFFFFF);
    p.RectOp(op::kPaintRect, {165, 445, 235, 480});
    Rgb(p, 0x000000);
    // Spans columns 420 to 470, 25 on each side of the join at 445, so that both colours are seen
    // inverted.
    p.RectOp(op::kInvertRect, {180, 420, 220, 470});
    p.HiliteColor(0xFFFF, 0xE000, 0x4000);
    Rgb(p, 0x000000);
    p.TxFont(kHelvetica).TxFace(kBold).TxSize(18).LongText(208, 500, "hilite");
    // HiliteMode changes just the next inverting operation, so it must come right before it. That
    // operation then swaps the background colour with the highlight colour, leaving the black
    // letters alone.
    p.Op(op::kHiliteMode).RectOp(op::kInvertRect, {190, 496, 214, 556});

    Label(p, 250, 30, "paint, framePoly");
    Label(p, 250, 125, "open polygon");
    Label(p, 250, 245, "pen sizes 1 to 6, LineFrom");
    Label(p, 250, 420, "invertRect");
    Label(p, 250, 500, "HiliteMode");
}

// A full colour fill pattern: 8 x 8 pixels, 8 bits a pixel, four colours.
void FullColourPattern(PictBuilder& p) {
    const uint16_t colors[4][3] = {{0xFFFF, 0xFFFF, 0xFFFF},
                                   {0x2020, 0x6060, 0xC0C0},
                                   {0xF0F0, 0xA0A0, 0x2020},
                                   {0xD0D0, 0x3030, 0x5050}};
    // Type 1 announces a full pixel map. The plain pattern after it is the stand-by for one-bit
    // devices.
    p.Op(op::kFillPixPat).Word(1).Pattern(kGray);
    // The top bit marks a pixel map; the rest is the row bytes, 8 pixels of one byte each.
    p.Word(0x8008).Rect({0, 0, 8, 8});
    p.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16);  // version, packing, resolution
    p.Word(0).Word(8).Word(1).Word(8).Long(0).Long(0).Long(0);  // 8-bit indexed
    // The colour table stores its entry count less one, so 3 means four entries.
    p.Long(0).Word(0).Word(3);
    for (uint16_t i = 0; i < 4; ++i)
        p.Word(i).Word(colors[i][0]).Word(colors[i][1]).Word(colors[i][2]);
    for (int y = 0; y < 8; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 8; ++x) {
            int dx = x - 3, dy = y - 3;
            int d = dx * dx + dy * dy;
            // Picks the index by squared distance from (3, 3): up to 2 gives the centre block, up
            // to 5 a ring, and the rest a diagonal stripe on white. At x 0, y 4 the distance is 10
            // and the sum 4, so the index is 1.
            row.push_back(static_cast<uint8_t>(d <= 2 ? 3 : d <= 5 ? 2 : (x + y) % 4 == 0 ? 1 : 0));
        }
        // Eight row bytes are packed: a count byte, then PackBits.
        std::vector<uint8_t> packed = razori::test::PackBits(row);
        p.Byte(static_cast<uint8_t>(packed.size())).Bytes(packed);
    }
}

// Row 3: one-bit patterns in colour, a pen pattern and a full colour one.
void Patterns(PictBuilder& p) {
    struct Swatch {
        // A pointer to the whole array keeps its length of eight in the type, as FillPat gets it.
        const uint8_t (*pattern)[8];
        uint32_t fore, back;
    };
    const Swatch swatches[] = {
        {&kGray, 0x000000, 0xFFFFFF},   {&kDiagonal, 0xC02020, 0xFFF0E0},
        {&kBricks, 0x903020, 0xF0D8B0}, {&kDots, 0x2040A0, 0xDDE6FF},
        {&kWeave, 0x206040, 0xCCEEDD},
    };
    int16_t h = 20;
    for (const Swatch& s : swatches) {
        Rgb(p, s.fore);
        BackRgb(p, s.back);
        p.FillPat(*s.pattern).RectOp(op::kFillRect, {270, h, 330, static_cast<int16_t>(h + 60)});
        Rgb(p, 0x000000);
        p.RectOp(op::kFrameRect, {270, h, 330, static_cast<int16_t>(h + 60)});
        // Swatches are 60 wide with a gap of 12. The fifth ends at 368, just short of the oval at
        // 380.
        h = static_cast<int16_t>(h + 72);
    }
    BackRgb(p, 0xFFFFFF);
    Rgb(p, 0x6030A0);
    p.FillPat(kWeave).RectOp(kFillOval, {270, 380, 330, 450});
    Rgb(p, 0x208080);
    // Painting uses the pen pattern, not the fill pattern.
    p.PnPat(kDiagonal).RectOp(op::kPaintOval, {270, 460, 330, 500});
    FullColourPattern(p);
    p.RectOp(kFillRRect, {270, 510, 330, 620});
    constexpr uint8_t kBlack[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Back to a solid pen. Without it the frame below and the shapes painted in OriginAndClip
    // would come out in diagonals.
    p.PnPat(kBlack);
    Rgb(p, 0x000000);
    p.RectOp(op::kFrameRRect, {270, 510, 330, 620});

    Label(p, 344, 20, "one-bit patterns, each in two colours");
    Label(p, 344, 380, "fillOval");
    Label(p, 344, 452, "pen pattern");
    Label(p, 344, 530, "pixel pattern");
}

void Run(PictBuilder& p, uint16_t font, uint8_t face, uint16_t size, int16_t v, int16_t h,
         const std::string& text) {
    p.TxFont(font).TxFace(face).TxSize(size).LongText(v, h, text);
}

// Row 4: fonts by name, the five faces, Macintosh characters, Symbol.
void Text(PictBuilder& p) {
    p.FontName(kPalatino, "Palatino");
    Rgb(p, 0x000000);
    Run(p, kTimes, kPlain, 16, 372, 20, "Times: plain,");
    // DHText moves right from the start of the previous text, not its end: 20 + 100 puts this at
    // 120, and the next at 165.
    p.TxFace(kBold).DHText(100, "bold,");
    p.TxFace(kItalic).DHText(45, "italic");
    Rgb(p, 0x1F3F8F);
    Run(p, kHelvetica, kBold | kItalic, 16, 396, 20, "Helvetica bold italic");
    Rgb(p, 0x000000);
    Run(p, kCourier, kUnderline, 14, 420, 20, "Courier underlined");
    Rgb(p, 0x8F1F1F);
    Run(p, kGeneva, kOutline, 20, 448, 20, "Geneva outline");
    Rgb(p, 0x1F6F1F);
    Run(p, kNewYork, kShadow | kBold, 20, 448, 190, "New York shadow");
    Rgb(p, 0x000000);
    Run(p, kMonaco, kPlain, 12, 372, 250, "Monaco: if (x) { y(); }");
    // Macintosh Roman: e acute, em dash, copyright, registered, trade mark,
    // bullet, curly quotes.
    Run(p, kPalatino, kPlain, 14, 420, 230,
        "Palatino: Caf\x8E \xD1 \xA9\xA8\xAA \xA5 \xD4quotes\xD5");
    // Symbol maps Latin letters to Greek ones, so a and b show as alpha and beta.
    Run(p, kSymbol, kPlain, 18, 396, 230, "abgdp S=");
    Run(p, kHelvetica, kPlain, 12, 396, 330, "(Symbol)");
}

// A 32 x 32 colour bitmap (8 bits a pixel, PackBits) shown twice its size,
// and a one-bit 16 x 16 smiley at three times.
void Bitmaps(PictBuilder& p) {
    PixMapSpec colour;
    colour.bounds = {0, 0, 32, 32};
    colour.rowBytes = 32;
    colour.pixelSize = 8;
    colour.cmpCount = 1;
    colour.cmpSize = 8;
    colour.packed = true;
    for (uint16_t i = 0; i < 64; ++i) {
        double a = i / 64.0 * 2 * kPi;
        auto c = [&](double phase) {
            // The cosine swings the value between 0 and 0xFFFE, so it fits 16 bits. The three
            // phases, a third of a turn apart, make a colour wheel.
            return static_cast<uint16_t>(0x7FFF + 0x7FFF * std::cos(a + phase));
        };
        colour.colors.push_back({i, c(0), c(2 * kPi / 3), c(4 * kPi / 3)});
    }
    // Entry 64 is the white used outside the disc.
    colour.colors.push_back({64, 0xFFFF, 0xFFFF, 0xFFFF});
    for (int y = 0; y < 32; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 32; ++x) {
            double dx = x - 15.5, dy = y - 15.5;
            if (dx * dx + dy * dy > 15.5 * 15.5) {
                row.push_back(64);
                continue;
            }
            double a = std::atan2(dy, dx);
            // Maps the angle from -pi..pi to 0..64, so pi / 2 gives 48. The remainder folds 64
            // back to 0, keeping the disc off the white entry.
            row.push_back(static_cast<uint8_t>(static_cast<int>((a + kPi) / (2 * kPi) * 64) % 64));
        }
        colour.rows.push_back(razori::test::PackBits(row));
    }
    colour.source = colour.bounds;
    colour.destination = {372, 470, 436, 534};
    p.BitsOp(op::kPackBitsRect, colour);

    const uint16_t smiley[16] = {0x07E0, 0x1818, 0x2004, 0x4002, 0x4812, 0x8811, 0x8001, 0x8001,
                                 0x8001, 0x9009, 0x8811, 0x47E2, 0x4002, 0x2004, 0x1818, 0x07E0};
    PixMapSpec mono;
    mono.bounds = {0, 0, 16, 16};
    mono.rowBytes = 2;
    // High byte first, since the leftmost pixel is the top bit.
    for (uint16_t bits : smiley)
        mono.rows.push_back({static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
    mono.source = mono.bounds;
    mono.destination = {380, 556, 428, 604};
    // No colour is set in this function: the one-bit map takes the black foreground left by Text
    // and the white background restored in Patterns.
    p.BitsOp(op::kBitsRect, mono);

    Label(p, 452, 470, "PackBitsRect x2");
    Label(p, 452, 556, "BitsRect x3");
}

// A shape drawn at a moved origin and one cut by a clip, in the corner.
void OriginAndClip(PictBuilder& p) {
    // Local (0, 0) at (588, 60): the same rectangle as local coordinates.
    p.Origin(-588, -60);
    Rgb(p, 0x4080C0);
    p.RectOp(op::kPaintRect, {0, 0, 36, 36});
    Rgb(p, 0xFFFFFF);
    p.RectOp(op::kPaintOval, {8, 8, 28, 28});
    // Origin moves by an offset and does not set a position, so the opposite offset undoes it.
    p.Origin(588, 60);
    // The clip keeps the oval's upper half.
    p.ClipRect({155, 570, 195, 630});
    Rgb(p, 0xC04080);
    p.RectOp(op::kPaintOval, {160, 575, 230, 625});
    // Reopens the clip to the whole picture; the "Clip" label at 210 lies below the narrow one and
    // would vanish.
    p.ClipRect({0, 0, 480, 640});
    Label(p, 110, 584, "Origin");
    Label(p, 210, 584, "Clip");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo OUT.pict\n");
        return 2;
    }
    PictBuilder p(2, FileHeader::k512);
    p.Begin({0, 0, 480, 640});
    p.ClipRect({0, 0, 480, 640});
    Rgb(p, 0xFBF8F0);
    // The paper colour goes down first, since whatever is drawn later covers it.
    p.RectOp(op::kPaintRect, {0, 0, 480, 640});
    Rgb(p, 0x808080);
    p.RectOp(op::kFrameRect, {0, 0, 480, 640});
    Title(p);
    Shapes(p);
    LinesAndPolygons(p);
    Patterns(p);
    Text(p);
    Bitmaps(p);
    OriginAndClip(p);
    std::vector<uint8_t> file = p.End();

    std::FILE* out = std::fopen(argv[1], "wb");
    // fclose is checked too, because buffered data may not reach the disk, and fail, until then.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
