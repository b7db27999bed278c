// Large generated inputs for the benchmarks: whole pictures (file id 5004)
// that lean on shapes, on text or on bitmaps, and bitmap opcodes on their own
// as a 5015 stream reads them (the opcode at position 0).
//
// The generators are deterministic (builder/sequence.h), so every run
// times the same bytes; the pictures are the picture builder's.
#ifndef RAZORI_BENCH_BENCH_PICTURES_H
#define RAZORI_BENCH_BENCH_PICTURES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/pict_builder.h"
#include "builder/sequence.h"

namespace razori::bench {

using test::PackBits;
using test::Sequence;
using PictWriter = test::PictBuilder;

// A version-2 picture of 2000 x 3000 units from position 0 (file id 5004),
// its size word left 0 and its version -1 header all zeros.
inline PictWriter Picture() {
    PictWriter w(2);
    w.BeginRaw();
    w.Word(0).Rect(0, 0, 2000, 3000);      // size word (unused), frame
    w.Op(0x0011).Word(0x02FF).Op(0x0C00);  // VersionOp, version 2, HeaderOp
    w.Word(0xFFFF).Word(0xFFFF);           // version -1 header
    for (int i = 0; i < 5; ++i) w.Long(0);
    return w;
}

// PackBits over 16-bit pixels (packing 3): the runs count pixels, each
// pixel two bytes.
inline std::vector<uint8_t> PackPixels16(const std::vector<uint16_t>& row) {
    std::vector<uint8_t> out;
    auto put = [&out](uint16_t pixel) {
        out.push_back(static_cast<uint8_t>(pixel >> 8));
        out.push_back(static_cast<uint8_t>(pixel));
    };
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        // Two equal pixels already pay off here: a repeat takes 3 bytes where the literals would
        // take 4 besides their header.
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            put(row[i]);
            i += run;
            continue;
        }
        // The run was 1, so the next pixel differs or the row ends, and at least one pixel is
        // taken. The header holds the number of pixels less one, not of bytes: a single pixel
        // 0x0001 becomes 0 0 1.
        size_t start = i;
        while (i < row.size() && i - start < 128 && !(i + 1 < row.size() && row[i] == row[i + 1]))
            ++i;
        out.push_back(static_cast<uint8_t>(i - start - 1));
        for (size_t k = start; k < i; ++k) put(row[k]);
    }
    return out;
}

// Image rows with some texture: flat stretches (runs) and noise (literals).
inline std::vector<uint8_t> TexturedRow(Sequence& seq, size_t width, int y) {
    std::vector<uint8_t> row(width);
    uint8_t flat = static_cast<uint8_t>(y * 7);
    for (size_t x = 0; x < width; ++x) {
        // Noise fills one band of 24 bytes in three, and the bands move every 16 rows. In row 0
        // bytes 0 to 23 are noise and 24 to 71 flat; in row 16 the first noisy band is 48 to 71.
        // Only noisy bytes advance the sequence.
        bool noisy = ((x / 24) + static_cast<size_t>(y / 16)) % 3 == 0;
        row[x] = noisy ? static_cast<uint8_t>(seq.Next()) : flat;
        // The flat value changes after every 64 bytes, so a flat stretch can hold more than one
        // run: in row 0 bytes 24 to 63 are 0 and 64 to 71 are 29.
        if (x % 64 == 63) flat = static_cast<uint8_t>(flat + 29);
    }
    return row;
}

// The row count before each packed row: a byte up to 250 bytes a row, a word above.
inline void RowCount(PictWriter& w, uint16_t rowBytes, size_t count) {
    // The unpacked row length decides, not the packed count, because a reader knows only the
    // former before it reads the count. A 250-byte row of pure literals packs to 252 bytes, which
    // still fits the byte.
    if (rowBytes > 250)
        w.Word(static_cast<uint16_t>(count));
    else
        w.Byte(static_cast<uint8_t>(count));
}

inline void PixMapFields(PictWriter& w, uint16_t packType, uint16_t pixelType, uint16_t pixelSize,
                         uint16_t cmpCount, uint16_t cmpSize) {
    // These fields follow rowBytes and bounds, which the caller has already written. 72 << 16 is
    // 72 dots per inch in 16.16 fixed point, across and down.
    w.Word(0).Word(packType).Long(0).Long(72u << 16).Long(72u << 16);
    w.Word(pixelType).Word(pixelSize).Word(cmpCount).Word(cmpSize).Long(0).Long(0).Long(0);
}

// A PackBitsRect's opcode and head up to its rows: an 8-bit indexed PixMap
// of `width` x `height`, a 256-entry colour table, source and destination
// the whole of it, srcCopy. Returns the row bytes.
inline uint16_t Indexed8Header(PictWriter& w, int width, int height) {
    const uint16_t rowBytes = static_cast<uint16_t>(width);
    w.Op(0x0098).Word(static_cast<uint16_t>(rowBytes | 0x8000)).Rect(0, 0, height, width);
    PixMapFields(w, 0, 0, 8, 1, 8);
    w.Long(0).Word(0).Word(255);
    for (int i = 0; i < 256; ++i)
        w.Word(static_cast<uint16_t>(i))
            .Word(static_cast<uint16_t>(i * 257))
            .Word(static_cast<uint16_t>(65535 - i * 257))
            .Word(0x8000);
    w.Rect(0, 0, height, width).Rect(0, 0, height, width).Word(0);
    return rowBytes;
}

// PackBitsRect with an 8-bit indexed PixMap and a 256-entry colour table.
inline void PackBits8Opcode(PictWriter& w, Sequence& seq, int width, int height) {
    const uint16_t rowBytes = Indexed8Header(w, width, height);
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> packed = PackBits(TexturedRow(seq, static_cast<size_t>(width), y));
        RowCount(w, rowBytes, packed.size());
        w.Bytes(packed);
    }
}

// PackBitsRect with an 8-bit indexed PixMap, its rows packed as ImageMagick
// packs photographs and scans: short runs and literals of 3 to 14 bytes
// (8.5 bytes an op on average), few of the long runs TexturedRow gives.
inline void ShortRuns8Opcode(PictWriter& w, Sequence& seq, int width, int height) {
    const uint16_t rowBytes = Indexed8Header(w, width, height);
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> packed;
        for (int x = 0; x < width;) {
            const int n = std::min(3 + seq.Below(12), width - x);
            if (seq.Below(2) == 0) {
                packed.push_back(static_cast<uint8_t>(257 - n));
                packed.push_back(static_cast<uint8_t>(seq.Next()));
            } else {
                packed.push_back(static_cast<uint8_t>(n - 1));
                for (int i = 0; i < n; ++i) packed.push_back(static_cast<uint8_t>(seq.Next()));
            }
            x += n;
        }
        RowCount(w, rowBytes, packed.size());
        w.Bytes(packed);
    }
}

// DirectBitsRect with 32-bit pixels stored as three packed component planes
// (packing 4).
inline void Direct32Opcode(PictWriter& w, Sequence& seq, int width, int height) {
    const uint16_t rowBytes = static_cast<uint16_t>(4 * width);
    w.Op(0x009A)
        .Long(0x000000FF)
        .Word(static_cast<uint16_t>(rowBytes | 0x8000))
        .Rect(0, 0, height, width);
    PixMapFields(w, 4, 16, 32, 3, 8);
    w.Rect(0, 0, height, width).Rect(0, 0, height, width).Word(0);
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> planes;
        for (int plane = 0; plane < 3; ++plane) {
            std::vector<uint8_t> p = TexturedRow(seq, static_cast<size_t>(width), y + 40 * plane);
            planes.insert(planes.end(), p.begin(), p.end());
        }
        std::vector<uint8_t> packed = PackBits(planes);
        RowCount(w, rowBytes, packed.size());
        w.Bytes(packed);
    }
}

// DirectBitsRect with 16-bit pixels packed pixel by pixel (packing 3).
inline void Direct16Opcode(PictWriter& w, Sequence& seq, int width, int height) {
    const uint16_t rowBytes = static_cast<uint16_t>(2 * width);
    w.Op(0x009A)
        .Long(0x000000FF)
        .Word(static_cast<uint16_t>(rowBytes | 0x8000))
        .Rect(0, 0, height, width);
    PixMapFields(w, 3, 16, 16, 3, 5);
    w.Rect(0, 0, height, width).Rect(0, 0, height, width).Word(0);
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> bytes = TexturedRow(seq, 2 * static_cast<size_t>(width), y);
        std::vector<uint16_t> pixels(static_cast<size_t>(width));
        // Two texture bytes make one pixel, and the mask clears the top bit, which 5-5-5 pixels do
        // not use. Noise of 0xFF 0x12 becomes 0x7F12. Band edges fall on even bytes, so flat
        // stretches stay runs of equal pixels.
        for (size_t x = 0; x < pixels.size(); ++x)
            pixels[x] = static_cast<uint16_t>((bytes[2 * x] << 8 | bytes[2 * x + 1]) & 0x7FFF);
        std::vector<uint8_t> packed = PackPixels16(pixels);
        RowCount(w, rowBytes, packed.size());
        w.Bytes(packed);
    }
}

// ---------------------------------------------------------------- pictures

// Pen, colours and patterns between rectangles, ovals, rounded rectangles,
// arcs, lines and polygons of up to 300 points.
inline std::vector<uint8_t> ShapePicture(size_t bytes) {
    PictWriter w = Picture();
    Sequence seq(1);
    auto coord = [&seq] { return seq.Below(2000); };
    while (w.Position() < bytes) {
        switch (seq.Below(12)) {
        case 0: w.Op(0x0007).Word(static_cast<uint16_t>(seq.Below(4))).Word(1); break;  // PnSize
        case 1:
            w.Op(0x001A)
                .Word(static_cast<uint16_t>(seq.Next()))
                .Word(static_cast<uint16_t>(seq.Next()))
                .Word(static_cast<uint16_t>(seq.Next()));
            break;  // RGBFgCol
        case 2:
            w.Op(0x000A);  // FillPat
            for (int i = 0; i < 8; ++i) w.Byte(static_cast<uint8_t>(seq.Next()));
            break;
        case 3: w.Op(0x0008).Word(static_cast<uint16_t>(seq.Below(16))); break;  // PnMode
        case 4:
            w.Op(static_cast<uint16_t>(0x30 + seq.Below(5)))
                .Rect(coord(), coord(), coord(), coord());
            break;
        case 5:
            w.Op(static_cast<uint16_t>(0x50 + seq.Below(5)))
                .Rect(coord(), coord(), coord(), coord());
            break;
        case 6:
            w.Op(static_cast<uint16_t>(0x40 + seq.Below(5)))
                .Rect(coord(), coord(), coord(), coord());
            break;
        case 7:
            w.Op(static_cast<uint16_t>(0x60 + seq.Below(5)))
                .Rect(coord(), coord(), coord(), coord())
                .Word(static_cast<uint16_t>(seq.Below(360)))
                .Word(static_cast<uint16_t>(seq.Below(360)));
            break;
        case 8:
            w.Op(0x0020)
                .Word(static_cast<uint16_t>(coord()))
                .Word(static_cast<uint16_t>(coord()))
                .Word(static_cast<uint16_t>(coord()))
                .Word(static_cast<uint16_t>(coord()));
            break;  // Line
        case 9:
            w.Op(0x0023)
                .Byte(static_cast<uint8_t>(seq.Next()))
                .Byte(static_cast<uint8_t>(seq.Next()));
            break;
        case 10: {
            int n = 3 + seq.Below(298);
            w.Op(static_cast<uint16_t>(0x70 + seq.Below(5)))
                .Word(static_cast<uint16_t>(10 + 4 * n))
                .Rect(0, 0, 2000, 2000);
            for (int i = 0; i < n; ++i)
                w.Word(static_cast<uint16_t>(coord())).Word(static_cast<uint16_t>(coord()));
            break;
        }
        case 11: w.Op(static_cast<uint16_t>(0x38 + seq.Below(5))); break;  // same rect
        }
    }
    return w.End();
}

// Text runs of all four forms with font, size and face changes between them.
inline std::vector<uint8_t> TextPicture(size_t bytes) {
    static constexpr std::string_view kWords[] = {
        "The quick brown fox ", "jumps over ",       "the lazy dog. ",
        "QuickDraw pictures ",  "carry their text ", "as runs of characters ",
        "1234567890 ",          "(c) 1991, ",
    };
    PictWriter w = Picture();
    Sequence seq(2);
    uint16_t nextFont = 300;
    while (w.Position() < bytes) {
        std::string text;
        for (int n = 1 + seq.Below(3); n > 0; --n) text += kWords[seq.Below(8)];
        switch (seq.Below(8)) {
        case 0: w.Op(0x0003).Word(static_cast<uint16_t>(1 + seq.Below(24))); break;  // TxFont
        case 1: w.Op(0x000D).Word(static_cast<uint16_t>(8 + seq.Below(30))); break;  // TxSize
        case 2: w.Op(0x0004).Byte(static_cast<uint8_t>(seq.Below(32))); break;       // TxFace
        case 3:
            w.Op(0x0028)
                .Word(static_cast<uint16_t>(seq.Below(2000)))
                .Word(static_cast<uint16_t>(seq.Below(2000)))
                .Byte(static_cast<uint8_t>(text.size()))
                .Text(text);
            break;
        case 4:
            w.Op(0x0029)
                .Byte(static_cast<uint8_t>(seq.Below(200)))
                .Byte(static_cast<uint8_t>(text.size()))
                .Text(text);
            break;
        case 5:
            w.Op(0x002A)
                .Byte(static_cast<uint8_t>(seq.Below(40)))
                .Byte(static_cast<uint8_t>(text.size()))
                .Text(text);
            break;
        case 6:
            w.Op(0x002B)
                .Byte(static_cast<uint8_t>(seq.Below(200)))
                .Byte(static_cast<uint8_t>(seq.Below(40)))
                .Byte(static_cast<uint8_t>(text.size()))
                .Text(text);
            break;
        case 7:
            if (seq.Below(50) == 0 && nextFont < 2000) {  // fontName, now and then
                std::string name = "Font " + std::to_string(nextFont);
                w.Op(0x002C)
                    .Word(static_cast<uint16_t>(3 + name.size()))
                    .Word(nextFont++)
                    .Byte(static_cast<uint8_t>(name.size()))
                    .Text(name);
            } else {
                w.Op(0x0029)
                    .Byte(static_cast<uint8_t>(seq.Below(200)))
                    .Byte(static_cast<uint8_t>(text.size()))
                    .Text(text);
            }
            break;
        }
    }
    return w.End();
}

// Embedded bitmaps (reported by reference, their rows walked, not decoded)
// with a few shapes between them.
inline std::vector<uint8_t> BitmapPicture(size_t bytes) {
    PictWriter w = Picture();
    Sequence seq(3);
    while (w.Position() < bytes) {
        switch (seq.Below(3)) {
        case 0: PackBits8Opcode(w, seq, 64 + seq.Below(448), 16 + seq.Below(112)); break;
        case 1: Direct32Opcode(w, seq, 64 + seq.Below(448), 16 + seq.Below(112)); break;
        case 2: Direct16Opcode(w, seq, 64 + seq.Below(448), 16 + seq.Below(112)); break;
        }
        w.Op(0x0031).Rect(seq.Below(2000), seq.Below(2000), seq.Below(2000), seq.Below(2000));
    }
    return w.End();
}

// --------------------------------------------------------- 5015 streams

enum class Packing { kBytes8, kPlanes32, kPixels16, kShortRuns8 };

// One bitmap opcode from position 0, as a 5015 stream is opened on it.
inline std::vector<uint8_t> EmbeddedBitmap(Packing packing, int width, int height) {
    PictWriter picture = Picture();  // only for its writer: the header is dropped below
    const size_t header = picture.Position();
    Sequence seq(4);
    switch (packing) {
    case Packing::kBytes8: PackBits8Opcode(picture, seq, width, height); break;
    case Packing::kPlanes32: Direct32Opcode(picture, seq, width, height); break;
    case Packing::kPixels16: Direct16Opcode(picture, seq, width, height); break;
    case Packing::kShortRuns8: ShortRuns8Opcode(picture, seq, width, height); break;
    }
    std::vector<uint8_t> all = picture.End();
    all.resize(all.size() - 2);  // no OpEndPic
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(header), all.end());
}

// Bytes of one decoded row as the host receives it.
inline size_t DecodedRowBytes(Packing packing, int width) {
    return packing == Packing::kBytes8 || packing == Packing::kShortRuns8
               ? static_cast<size_t>(width)
               : 3 * static_cast<size_t>(width);
}

}  // namespace razori::bench

#endif
