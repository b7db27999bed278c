// razori_bench_pictures OUTDIR [--times N]: writes the pictures the
// whole-process comparison converts, each 2000 x 2000 units with a 512-byte
// file header, as users convert them in bulk:
//
//   shapes.pict   200,000 small shapes (rectangles, rounded rectangles, ovals,
//                 arcs, lines, polygons; framed, painted, erased, filled)
//                 with colour, pen and pattern changes between them
//   invert.pict   the same with an invert verb on a fifth of the shapes
//   text.pict     60,000 text runs in several fonts, sizes and faces
//   bitmap.pict   one 2000 x 2000 PackBitsRect of 8-bit pixels (the only
//                 kind a bitmap-only reader can compare on)
//   polygons.pict 200,000 records, one in eight a polygon of 3 to 40
//                 vertices across the whole page, the others small shapes,
//                 a fifth of all verbs invert
//
// --times N makes the vector pictures N times as long (the bitmap stays);
// N may be a fraction, for quick profiles.
// The pictures are the same on every run: a fixed-seed number sequence.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "builder/pict_builder.h"
#include "builder/sequence.h"

namespace {

using razori::test::ColorSpec;
using razori::test::FileHeader;
using razori::test::PictBuilder;
using razori::test::PixMapSpec;
using razori::test::QdPoint;
using razori::test::QdRect;

constexpr int kSide = 2000;
constexpr QdRect kFrame{0, 0, kSide, kSide};

using razori::test::Sequence;

int16_t I16(int v) { return static_cast<int16_t>(v); }

// A box of 4 to 43 units a side anywhere on the page.
QdRect SmallBox(Sequence& seq) {
    int top = seq.Below(kSide - 50), left = seq.Below(kSide - 50);
    return {I16(top), I16(left), I16(top + 4 + seq.Below(40)), I16(left + 4 + seq.Below(40))};
}

// Verbs: frame 0, paint 1, erase 2, invert 3, fill 4.
int Verb(Sequence& seq, bool invert) {
    if (invert && seq.Below(5) == 0) return 3;
    static constexpr int kDrawing[] = {0, 1, 2, 4};
    return kDrawing[seq.Below(4)];
}

std::vector<uint8_t> Shapes(int count, bool invert) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kFrame);
    Sequence seq(invert ? 11 : 7);
    for (int i = 0; i < count; ++i) {
        int change = seq.Below(100);
        if (change < 40)
            p.RGBFgCol(seq.Word(), seq.Word(), seq.Word());
        else if (change < 46)
            p.PnSize(I16(1 + seq.Below(3)), I16(1 + seq.Below(3)));
        else if (change < 50) {
            uint8_t pattern[8];
            for (uint8_t& b : pattern) b = static_cast<uint8_t>(seq.Next());
            p.FillPat(pattern);
        } else if (change < 52) {
            p.OvSize(I16(2 + seq.Below(16)), I16(2 + seq.Below(16)));
        }
        QdRect box = SmallBox(seq);
        int verb = Verb(seq, invert);
        switch (seq.Below(6)) {
        case 0: p.RectOp(static_cast<uint16_t>(0x30 + verb), box); break;
        case 1: p.RectOp(static_cast<uint16_t>(0x40 + verb), box); break;
        case 2: p.RectOp(static_cast<uint16_t>(0x50 + verb), box); break;
        case 3:
            p.ArcOp(static_cast<uint16_t>(0x60 + verb), box, I16(seq.Below(360)),
                    I16(30 + seq.Below(300)));
            break;
        case 4: p.Line({box.top, box.left}, {box.bottom, box.right}); break;
        case 5: {
            std::vector<QdPoint> points;
            for (int n = 3 + seq.Below(6); n > 0; --n)
                points.push_back({I16(box.top + seq.Below(40)), I16(box.left + seq.Below(40))});
            p.PolyOp(static_cast<uint16_t>(0x70 + verb), points);
            break;
        }
        }
    }
    return p.End();
}

// The shapes of Shapes with an invert verb on a fifth of them, and one
// record in eight a polygon of 3 to 40 vertices anywhere on the whole
// page: large, self-overlapping fills, many of them inverting what lies
// under them.
std::vector<uint8_t> BigPolygons(int count) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kFrame);
    Sequence seq(13);
    for (int i = 0; i < count; ++i) {
        if (seq.Below(8) != 0) {
            if (seq.Below(3) == 0) p.RGBFgCol(seq.Word(), seq.Word(), seq.Word());
            const int verb = Verb(seq, true);
            p.RectOp(static_cast<uint16_t>(0x30 + verb + 0x10 * seq.Below(3)), SmallBox(seq));
            continue;
        }
        // A polygon of 3 to 40 vertices anywhere on the page.
        std::vector<QdPoint> points;
        for (int n = 3 + seq.Below(38); n > 0; --n)
            points.push_back({I16(seq.Below(kSide)), I16(seq.Below(kSide))});
        p.PolyOp(static_cast<uint16_t>(0x70 + Verb(seq, true)), points);
    }
    return p.End();
}

std::vector<uint8_t> Text(int runs) {
    static constexpr std::string_view kWords[] = {
        "The quick brown fox ", "jumps over ",       "the lazy dog. ",
        "QuickDraw pictures ",  "carry their text ", "as runs of characters ",
        "1234567890 ",          "(c) 1991, ",
    };
    // Chicago, New York, Geneva, Monaco, Times, Helvetica, Courier, Symbol.
    static constexpr uint16_t kFonts[] = {0, 2, 3, 4, 20, 21, 22, 23};
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kFrame);
    p.FontName(2, "New York")
        .FontName(20, "Times")
        .FontName(21, "Helvetica")
        .FontName(22, "Courier");
    Sequence seq(5);
    for (int i = 0; i < runs; ++i) {
        switch (seq.Below(6)) {
        case 0: p.TxFont(kFonts[seq.Below(8)]); break;
        case 1: p.TxSize(static_cast<uint16_t>(8 + seq.Below(30))); break;
        case 2: p.TxFace(static_cast<uint8_t>(seq.Below(8))); break;  // bold, italic, underline
        default: break;
        }
        std::string text;
        for (int n = 2 + seq.Below(3); n > 0; --n) text += kWords[seq.Below(8)];
        if (seq.Below(4) == 0)
            p.DHText(static_cast<uint8_t>(seq.Below(200)), text);
        else
            p.LongText(I16(10 + seq.Below(kSide - 20)), I16(seq.Below(kSide - 200)), text);
    }
    return p.End();
}

std::vector<uint8_t> Bitmap() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kFrame);
    PixMapSpec m;
    m.rowBytes = kSide;
    m.bounds = kFrame;
    m.pixelSize = 8;
    m.cmpCount = 1;
    m.cmpSize = 8;
    for (int i = 0; i < 256; ++i)
        m.colors.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i * 257),
                            static_cast<uint16_t>((255 - i) * 257),
                            static_cast<uint16_t>((i * 7 & 255) * 257)});
    Sequence seq(3);
    for (int y = 0; y < kSide; ++y) {
        // Flat stretches and noise, so that both kinds of PackBits run occur.
        std::vector<uint8_t> row(kSide);
        uint8_t flat = static_cast<uint8_t>(y / 8);
        for (int x = 0; x < kSide; ++x) {
            bool noisy = (x / 32 + y / 32) % 3 == 0;
            row[static_cast<size_t>(x)] = noisy ? static_cast<uint8_t>(seq.Next()) : flat;
            if (x % 100 == 99) flat = static_cast<uint8_t>(flat + 17);
        }
        m.rows.push_back(razori::test::PackBits(row));
    }
    m.packed = true;
    m.source = kFrame;
    m.destination = kFrame;
    p.BitsOp(razori::test::kPackBitsRect, m);
    return p.End();
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "razori_bench_pictures: cannot write '%s'\n", path.c_str());
        return false;
    }
    std::printf("%s %zu bytes\n", path.c_str(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    double times = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--times" && i + 1 < argc) {
            times = std::atof(argv[++i]);
        } else if (dir.empty() && !arg.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            dir.clear();
            break;
        }
    }
    if (dir.empty() || !(times > 0) || times > 1000) {
        std::fprintf(stderr, "usage: razori_bench_pictures OUTDIR [--times N]\n");
        return 2;
    }
    auto count = [times](int n) { return std::max(1, static_cast<int>(n * times + 0.5)); };
    bool ok = Write(dir + "/shapes.pict", Shapes(count(200000), false)) &&
              Write(dir + "/invert.pict", Shapes(count(200000), true)) &&
              Write(dir + "/text.pict", Text(count(60000))) &&
              Write(dir + "/bitmap.pict", Bitmap()) &&
              Write(dir + "/polygons.pict", BigPolygons(count(200000)));
    return ok ? 0 : 1;
}
