#include "builder/pict_builder.h"

#include <algorithm>

namespace razori::test {

namespace {
constexpr std::size_t HeaderLength(FileHeader header) {
    switch (header) {
    case FileHeader::k512: return 512;
    case FileHeader::k640: return 640;
    default: return 0;
    }
}
constexpr uint32_t k72Dpi = 72u << 16;
}  // namespace

std::vector<uint8_t> PackBits(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> packed;
    std::size_t i = 0;
    while (i < row.size()) {
        std::size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            packed.push_back(static_cast<uint8_t>(257 - run));  // -(run - 1)
            packed.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal run up to the next repeat of three.
        std::size_t start = i;
        while (i < row.size() && i - start < 128) {
            if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
        }
        packed.push_back(static_cast<uint8_t>(i - start - 1));
        packed.insert(packed.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                      row.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return packed;
}

PictBuilder::PictBuilder(int version, FileHeader header)
    : version_(version), pictureStart_(HeaderLength(header)), out_(pictureStart_, 0) {}

// ------------------------------------------------------------ beginnings

PictBuilder& PictBuilder::SizeAndFrame(QdRect frame) {
    begun_ = true;
    hasSizeWord_ = true;
    Word(0);  // filled in by Build()
    return Rect(frame);
}

PictBuilder& PictBuilder::Begin(QdRect frame) {
    SizeAndFrame(frame);
    if (version_ == 1) return Bytes({0x11, 0x01});
    Op(kVersionOp).Word(0x02FF).Op(kHeaderOp);
    // Version -1 header: -1, -1, the frame as a fixed-point rectangle, 4 reserved.
    Word(0xFFFF).Word(0xFFFF);
    for (int16_t v : {frame.top, frame.left, frame.bottom, frame.right})
        Long(static_cast<uint32_t>(static_cast<int32_t>(v)) << 16);
    return Long(0);
}

PictBuilder& PictBuilder::BeginExtended(QdRect frame, QdRect source, uint32_t hRes, uint32_t vRes) {
    SizeAndFrame(frame);
    Op(kVersionOp).Word(0x02FF).Op(kHeaderOp);
    // Version -2 header: -2, reserved, resolutions, source rectangle, 4 reserved.
    return Word(0xFFFE).Word(0).Long(hRes).Long(vRes).Rect(source).Long(0);
}

PictBuilder& PictBuilder::BeginFrameOnly(QdRect frame) { return SizeAndFrame(frame); }

PictBuilder& PictBuilder::BeginRaw() {
    begun_ = true;
    return *this;
}

PictBuilder& PictBuilder::EnsureBegun() {
    if (!begun_) Begin();
    return *this;
}

// ------------------------------------------------------------ generic emitters

PictBuilder& PictBuilder::Op(uint16_t opcode) {
    EnsureBegun();
    if (version_ == 1) return Byte(static_cast<uint8_t>(opcode));
    Pad();
    return Word(opcode);
}

PictBuilder& PictBuilder::Byte(uint8_t value) {
    EnsureBegun();
    out_.push_back(value);
    return *this;
}

PictBuilder& PictBuilder::Word(uint16_t value) {
    Byte(static_cast<uint8_t>(value >> 8));
    return Byte(static_cast<uint8_t>(value));
}

PictBuilder& PictBuilder::Long(uint32_t value) {
    Word(static_cast<uint16_t>(value >> 16));
    return Word(static_cast<uint16_t>(value));
}

PictBuilder& PictBuilder::Bytes(const std::vector<uint8_t>& bytes) {
    EnsureBegun();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

PictBuilder& PictBuilder::Bytes(std::initializer_list<uint8_t> bytes) {
    EnsureBegun();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

PictBuilder& PictBuilder::Text(std::string_view text) {
    EnsureBegun();
    for (char c : text) out_.push_back(static_cast<uint8_t>(c));
    return *this;
}

PictBuilder& PictBuilder::Rect(QdRect r) { return Rect(r.top, r.left, r.bottom, r.right); }

PictBuilder& PictBuilder::Rect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    for (int16_t v : {top, left, bottom, right}) Word(static_cast<uint16_t>(v));
    return *this;
}

PictBuilder& PictBuilder::Point(int16_t v, int16_t h) {
    Word(static_cast<uint16_t>(v));
    return Word(static_cast<uint16_t>(h));
}

PictBuilder& PictBuilder::Pad() {
    EnsureBegun();
    if (version_ != 1 && out_.size() % 2 != 0) out_.push_back(0);
    return *this;
}

PictBuilder& PictBuilder::Region(QdRect box, const std::vector<uint8_t>& extra) {
    Word(static_cast<uint16_t>(10 + extra.size())).Rect(box);
    return Bytes(extra);
}

PictBuilder& PictBuilder::Pattern(const uint8_t (&pattern)[8]) {
    for (uint8_t b : pattern) Byte(b);
    return *this;
}

// ------------------------------------------------------------ state opcodes

PictBuilder& PictBuilder::ClipRect(QdRect r) { return Op(kClip).Region(r); }
PictBuilder& PictBuilder::BkPat(const uint8_t (&p)[8]) { return Op(kBkPat).Pattern(p); }
PictBuilder& PictBuilder::PnPat(const uint8_t (&p)[8]) { return Op(kPnPat).Pattern(p); }
PictBuilder& PictBuilder::FillPat(const uint8_t (&p)[8]) { return Op(kFillPat).Pattern(p); }
PictBuilder& PictBuilder::TxFont(uint16_t font) { return Op(kTxFont).Word(font); }
PictBuilder& PictBuilder::TxFace(uint8_t face) { return Op(kTxFace).Byte(face); }
PictBuilder& PictBuilder::TxSize(uint16_t size) { return Op(kTxSize).Word(size); }
PictBuilder& PictBuilder::PnSize(int16_t v, int16_t h) { return Op(kPnSize).Point(v, h); }
PictBuilder& PictBuilder::PnMode(uint16_t mode) { return Op(kPnMode).Word(mode); }
PictBuilder& PictBuilder::OvSize(int16_t v, int16_t h) { return Op(kOvSize).Point(v, h); }
PictBuilder& PictBuilder::Origin(int16_t dh, int16_t dv) {
    return Op(kOrigin).Word(static_cast<uint16_t>(dh)).Word(static_cast<uint16_t>(dv));
}
PictBuilder& PictBuilder::FgColor(uint32_t color) { return Op(kFgColor).Long(color); }
PictBuilder& PictBuilder::BkColor(uint32_t color) { return Op(kBkColor).Long(color); }
PictBuilder& PictBuilder::RGBFgCol(uint16_t r, uint16_t g, uint16_t b) {
    return Op(kRGBFgCol).Word(r).Word(g).Word(b);
}
PictBuilder& PictBuilder::RGBBkCol(uint16_t r, uint16_t g, uint16_t b) {
    return Op(kRGBBkCol).Word(r).Word(g).Word(b);
}
PictBuilder& PictBuilder::HiliteColor(uint16_t r, uint16_t g, uint16_t b) {
    return Op(kHiliteColor).Word(r).Word(g).Word(b);
}

// ------------------------------------------------------------ lines and shapes

PictBuilder& PictBuilder::Line(QdPoint from, QdPoint to) {
    return Op(kLine).Point(from.v, from.h).Point(to.v, to.h);
}
PictBuilder& PictBuilder::LineFrom(QdPoint to) { return Op(kLineFrom).Point(to.v, to.h); }
PictBuilder& PictBuilder::ShortLine(QdPoint from, int8_t dh, int8_t dv) {
    return Op(kShortLine)
        .Point(from.v, from.h)
        .Byte(static_cast<uint8_t>(dh))
        .Byte(static_cast<uint8_t>(dv));
}
PictBuilder& PictBuilder::ShortLineFrom(int8_t dh, int8_t dv) {
    return Op(kShortLineFrom).Byte(static_cast<uint8_t>(dh)).Byte(static_cast<uint8_t>(dv));
}

PictBuilder& PictBuilder::RectOp(uint16_t opcode, QdRect r) { return Op(opcode).Rect(r); }

PictBuilder& PictBuilder::ArcOp(uint16_t opcode, QdRect r, int16_t startAngle, int16_t arcAngle) {
    return Op(opcode)
        .Rect(r)
        .Word(static_cast<uint16_t>(startAngle))
        .Word(static_cast<uint16_t>(arcAngle));
}

PictBuilder& PictBuilder::PolyOp(uint16_t opcode, const std::vector<QdPoint>& points) {
    QdRect box;
    if (!points.empty()) {
        box = {points[0].v, points[0].h, points[0].v, points[0].h};
        for (const QdPoint& p : points) {
            box.top = std::min(box.top, p.v);
            box.left = std::min(box.left, p.h);
            box.bottom = std::max(box.bottom, p.v);
            box.right = std::max(box.right, p.h);
        }
    }
    Op(opcode).Word(static_cast<uint16_t>(10 + 4 * points.size())).Rect(box);
    for (const QdPoint& p : points) Point(p.v, p.h);
    return *this;
}

PictBuilder& PictBuilder::RgnOp(uint16_t opcode, QdRect box, const std::vector<uint8_t>& extra) {
    return Op(opcode).Region(box, extra);
}

// ------------------------------------------------------------ text

PictBuilder& PictBuilder::CountedText(std::string_view text) {
    Byte(static_cast<uint8_t>(text.size()));
    return Text(text);
}

PictBuilder& PictBuilder::LongText(int16_t v, int16_t h, std::string_view text) {
    return Op(kLongText).Point(v, h).CountedText(text);
}
PictBuilder& PictBuilder::DHText(uint8_t dh, std::string_view text) {
    return Op(kDHText).Byte(dh).CountedText(text);
}
PictBuilder& PictBuilder::DVText(uint8_t dv, std::string_view text) {
    return Op(kDVText).Byte(dv).CountedText(text);
}
PictBuilder& PictBuilder::DHDVText(uint8_t dh, uint8_t dv, std::string_view text) {
    return Op(kDHDVText).Byte(dh).Byte(dv).CountedText(text);
}
PictBuilder& PictBuilder::FontName(uint16_t font, std::string_view name) {
    // Data length word: the font number, the name's count byte and the name.
    return Op(kFontName).Word(static_cast<uint16_t>(3 + name.size())).Word(font).CountedText(name);
}

// ------------------------------------------------------------ comments

PictBuilder& PictBuilder::ShortComment(uint16_t kind) { return Op(kShortComment).Word(kind); }

PictBuilder& PictBuilder::LongComment(uint16_t kind, const std::vector<uint8_t>& data) {
    return Op(kLongComment).Word(kind).Word(static_cast<uint16_t>(data.size())).Bytes(data);
}

// ------------------------------------------------------------ bitmaps

PictBuilder& PictBuilder::PixMapFields(const PixMapSpec& m) {
    Word(0)  // pmVersion
        .Word(m.packType)
        .Long(m.packSize)
        .Long(k72Dpi)
        .Long(k72Dpi)
        .Word(m.pixelType)
        .Word(m.pixelSize)
        .Word(m.cmpCount)
        .Word(m.cmpSize)
        .Long(0)   // planeBytes
        .Long(0)   // pmTable
        .Long(0);  // pmReserved
    return *this;
}

PictBuilder& PictBuilder::BitsOp(uint16_t opcode, const PixMapSpec& m) {
    const bool direct = opcode == kDirectBitsRect || opcode == kDirectBitsRgn;
    const bool region = (opcode & 1) != 0;
    const bool pixMap = m.pixelSize != 0;
    Op(opcode);
    if (direct) Long(0x000000FF);  // base address
    Word(pixMap ? static_cast<uint16_t>(m.rowBytes | 0x8000) : m.rowBytes).Rect(m.bounds);
    if (pixMap) {
        PixMapFields(m);
        if (!direct) {
            Long(0).Word(0).Word(static_cast<uint16_t>(m.colors.size() - 1));  // seed, flags, size
            for (const ColorSpec& c : m.colors)
                Word(c.value).Word(c.red).Word(c.green).Word(c.blue);
        }
    }
    Rect(m.source).Rect(m.destination).Word(m.mode);
    if (region) Region(m.maskRegion, m.maskLines);
    for (const std::vector<uint8_t>& row : m.rows) {
        if (m.packed) {
            if (m.rowBytes > 250 && !m.byteCounts)
                Word(static_cast<uint16_t>(row.size()));
            else
                Byte(static_cast<uint8_t>(row.size()));
        }
        Bytes(row);
    }
    return *this;
}

// ------------------------------------------------------------ the end

std::vector<uint8_t> PictBuilder::End() {
    Op(kOpEndPic);
    return Build();
}

std::vector<uint8_t> PictBuilder::Build() {
    EnsureBegun();
    std::vector<uint8_t> file = out_;
    if (hasSizeWord_) {
        auto size = static_cast<uint16_t>(file.size() - pictureStart_);
        file[pictureStart_] = static_cast<uint8_t>(size >> 8);
        file[pictureStart_ + 1] = static_cast<uint8_t>(size);
    }
    return file;
}

}  // namespace razori::test
