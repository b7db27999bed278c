#include "tests/bitmap/test_images.h"

namespace razori::test {

namespace {

// Rounds up to whole 16-bit words: 16 bits take 2 bytes, 17 bits take 4.
uint16_t EvenRowBytes(uint32_t bits) { return static_cast<uint16_t>((bits + 15) / 16 * 2); }

// The pattern: every pixel differs from its neighbours in both directions,
// and all the colours of a table are used.
uint32_t IndexAt(uint32_t x, uint32_t y, uint32_t colors) {
    return (x * 3 + y * 5 + x * y) % colors;
}

// One-bit tables are white and black, as a BitMap means its bits.
Rgb TableColor(uint32_t i, uint32_t bits) {
    // Chosen by depth, not by form, so an indexed image of 1 bit gets the same two colours as a
    // BitMap.
    if (bits == 1) return i == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    // The mask wraps each component into a byte: entry 5 gives 282, 510 and 345, kept as 26, 254
    // and 89.
    return {(i * 53 + 17) & 0xFF, (i * 101 + 5) & 0xFF, (i * 29 + 200) & 0xFF};
}

Rgb Direct32At(uint32_t x, uint32_t y) {
    // The arithmetic is unsigned, so the last component may pass below zero and still mask
    // correctly: x = 64, y = 0 gives 255.
    return {(x * 7 + y * 3) & 0xFF, (x * y * 5 + 11) & 0xFF, (255 - x * 4 - y) & 0xFF};
}

// Five-bit components.
Rgb Direct16At(uint32_t x, uint32_t y) {
    // Masked to 31 so that no component spills into its neighbour when the three are packed into
    // one word.
    return {(x * 3 + y) & 31, (x + y * 7 + 4) & 31, (x * y + 9) & 31};
}

}  // namespace

uint16_t PictureFileId(int version, FileHeader header) {
    // Without a file header the version makes no difference to the id.
    if (header == FileHeader::kNone) return RAZORI_FILE_PICT;
    return version == 1 ? RAZORI_FILE_PICT1 : RAZORI_FILE_PICT2;
}

// Alternates runs and literals, counting pixels and not bytes. The pixels A A B C C become 255 A,
// 0 B, 255 C, with two bytes for each pixel.
Bytes PackPixels16(const std::vector<uint16_t>& row) {
    Bytes packed;
    auto put = [&packed](uint16_t pixel) {
        packed.push_back(static_cast<uint8_t>(pixel >> 8));
        packed.push_back(static_cast<uint8_t>(pixel));
    };
    std::size_t i = 0;
    while (i < row.size()) {
        std::size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // A run of 2 is written as 255 and one of 128 as 129, which is why runs stop at 128.
            packed.push_back(static_cast<uint8_t>(257 - run));
            put(row[i]);
            i += run;
            continue;
        }
        std::size_t start = i;
        // Stops before a pixel that equals its successor, leaving it to start the next run. The
        // pixel at start is known to differ from the next one, so at least one is taken and the
        // count below cannot go under 0.
        while (i < row.size() && i - start < 128 && !(i + 1 < row.size() && row[i] == row[i + 1]))
            ++i;
        packed.push_back(static_cast<uint8_t>(i - start - 1));
        for (std::size_t k = start; k < i; ++k) put(row[k]);
    }
    return packed;
}

RgbImage AddBitmap(PictBuilder& b, const ImageSpec& spec, QdRect at) {
    const uint32_t w = spec.width;
    const uint32_t h = spec.height;
    RgbImage expected{w, h, {}};
    PixMapSpec m;
    m.bounds = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
    m.source = m.bounds;
    m.destination = at;
    m.maskRegion = at;
    m.byteCounts = spec.byteCounts;

    switch (spec.form) {
    case PixelForm::kOneBit:
    case PixelForm::kIndexed: {
        const uint32_t bits = spec.form == PixelForm::kOneBit ? 1 : spec.pixelSize;
        const uint32_t colors = 1u << bits;
        m.rowBytes = EvenRowBytes(w * bits);
        if (spec.form == PixelForm::kIndexed) {
            m.pixelSize = spec.pixelSize;
            m.cmpCount = 1;
            m.cmpSize = spec.pixelSize;
            m.packType = spec.packed || m.rowBytes < 8 ? 0 : 1;
            for (uint32_t i = 0; i < colors; ++i) {
                Rgb c = TableColor(i, bits);
                m.colors.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(c[0] * 0x101),
                                    static_cast<uint16_t>(c[1] * 0x101),
                                    static_cast<uint16_t>(c[2] * 0x101)});
            }
        }
        // Rows under 8 bytes are stored unpacked whatever the packing says.
        m.packed = spec.packed && m.rowBytes >= 8;
        for (uint32_t y = 0; y < h; ++y) {
            Bytes row(m.rowBytes, 0);
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t index = IndexAt(x, y, colors);
                uint32_t bit = x * bits;
                row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | index << (8 - bits - bit % 8));
                expected.pixels.push_back(TableColor(index, bits));
            }
            m.rows.push_back(m.packed ? PackBits(row) : row);
        }
        break;
    }
    case PixelForm::kDirect16: {
        m.rowBytes = static_cast<uint16_t>(2 * w);
        m.pixelSize = 16;
        m.pixelType = 16;
        m.cmpCount = 3;
        m.cmpSize = 5;
        m.packType = 0;  // taken as 3 for 16-bit pixels
        m.packed = true;
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<uint16_t> row;
            for (uint32_t x = 0; x < w; ++x) {
                Rgb c = Direct16At(x, y);
                row.push_back(static_cast<uint16_t>(c[0] << 10 | c[1] << 5 | c[2]));
                expected.pixels.push_back({c[0] << 3, c[1] << 3, c[2] << 3});
            }
            m.rows.push_back(PackPixels16(row));
        }
        break;
    }
    case PixelForm::kDirect32: {
        m.rowBytes = static_cast<uint16_t>(4 * w);
        m.pixelSize = 32;
        m.pixelType = 16;
        m.cmpCount = spec.cmpCount;
        m.cmpSize = 8;
        m.packType = spec.packed ? 4 : 2;
        m.packed = spec.packed;
        if (!spec.packed) m.rowBytes = static_cast<uint16_t>(3 * w);  // three bytes a pixel
        for (uint32_t y = 0; y < h; ++y) {
            Bytes planes(spec.cmpCount * w, 0);
            Bytes triples;
            const uint32_t first = spec.cmpCount == 4 ? 1 : 0;
            for (uint32_t x = 0; x < w; ++x) {
                Rgb c = Direct32At(x, y);
                if (first) planes[x] = 0xFF;  // alpha, opaque as pictures carry it
                for (uint32_t k = 0; k < 3; ++k) {
                    planes[(first + k) * w + x] = static_cast<uint8_t>(c[k]);
                    triples.push_back(static_cast<uint8_t>(c[k]));
                }
                expected.pixels.push_back(c);
            }
            m.rows.push_back(spec.packed ? PackBits(planes) : triples);
        }
        break;
    }
    }
    b.BitsOp(spec.opcode, m);
    return expected;
}

TestPicture MakePicture(const ImageSpec& spec) {
    PictBuilder b(spec.version, spec.header);
    QdRect frame{0, 0, static_cast<int16_t>(spec.height), static_cast<int16_t>(spec.width)};
    b.Begin(frame);
    TestPicture t;
    t.expected = AddBitmap(b, spec, frame);
    t.file = b.End();
    t.fileId = PictureFileId(spec.version, spec.header);
    return t;
}

}  // namespace razori::test
