#include "renderer/cairo/pdf_writer.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/core/decimal.h"

namespace razori::render {

namespace {

// Content waiting past this much is compressed, compressed content past it
// written to the file.
constexpr size_t kPieceBytes = 64u << 10;
// Patterns remembered for reuse on a page; past this the next ones are
// written anew.
constexpr size_t kMaxPatterns = 1u << 14;
// The largest font file taken into memory to embed.
constexpr FT_ULong kMaxFontBytes = 64u << 20;

// PDF's names of the blends. The adding modes have none: Screen is the
// nearest (see pdf_writer.h).
const char* BlendName(Blend blend) {
    switch (blend) {
    case Blend::Over: return "Normal";
    case Blend::Multiply: return "Multiply";
    case Blend::Difference: return "Difference";
    case Blend::Add: return "Screen";
    case Blend::Lighten: return "Lighten";
    case Blend::Darken: return "Darken";
    }
    return "Normal";
}

void AppendHex4(std::string* out, unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char text[4] = {kHex[v >> 12 & 15], kHex[v >> 8 & 15], kHex[v >> 4 & 15], kHex[v & 15]};
    out->append(text, 4);
}

// A character as UTF-16 in hex, for a ToUnicode map.
void AppendUtf16(std::string* out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        AppendHex4(out, 0xD800 | c >> 10);
        AppendHex4(out, 0xDC00 | (c & 0x3FF));
    } else {
        AppendHex4(out, c);
    }
}

// The characters of UTF-8 text; a byte that is not one stands for itself.
std::vector<uint32_t> CodesOf(std::string_view text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = b(i);
        size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 1;
        if (i + length > text.size()) length = 1;
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) c = c << 6 | (b(i + k) & 0x3F);
        codes.push_back(c);
        i += length;
    }
    return codes;
}

// A number to a thousandth, without trailing zeros.
std::string Decimal(double v) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.3f", v);
    std::string out(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (out.find('.') != std::string::npos && (out.back() == '0' || out.back() == '.')) {
        const bool dot = out.back() == '.';
        out.pop_back();
        if (dot) break;
    }
    return out;
}

// A PostScript name of letters, digits and hyphens only.
std::string CleanName(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p && out.size() < 100; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-') out.push_back(*p);
    return out.empty() ? "Font" : out;
}

}  // namespace

// A face embedded as a subset, glyph numbers kept as the face has them
// (the CIDs of Identity-H are the glyph numbers).
struct PdfWriter::Font {
    int object = 0;         // the Type0 font
    bool outlines = false;  // not embeddable: glyphs drawn as outlines
    // The face, whose file is read when the font is written: a picture's
    // fonts are not all held in memory at once.
    cairo_scaled_font_t* scaled = nullptr;
    unsigned faceIndex = 0;
    std::string name;
    double unitsPerEm = 1000;
    double ascent = 800, descent = -200;
    double bbox[4] = {0, -200, 1000, 800};
    bool italic = false;
    bool bold = false;
    struct Glyph {
        uint32_t code = 0;  // the character it stands for; 0: none known
        double width = 0;   // its advance in thousandths of the em, to a thousandth
    };
    std::map<unsigned, Glyph> glyphs;
};

void PdfWriter::Deflater::begin(int level) {
    if (!ready) {
        ready = deflateInit(&z, level) == Z_OK;
    } else {
        deflateReset(&z);
    }
    out.clear();
}

void PdfWriter::Deflater::add(std::string_view data, bool last) {
    if (!ready) return;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        const size_t before = out.size();
        const size_t room = std::max<size_t>(data.size() / 2 + 64, 16384);
        out.resize(before + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = static_cast<uInt>(room);
        const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        out.resize(before + room - z.avail_out);
        if (last ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
        if (status == Z_STREAM_ERROR) break;
    }
}

PdfWriter::Deflater::~Deflater() {
    if (ready) deflateEnd(&z);
}

PdfWriter::PdfWriter(Output& output)
    : output_(output), cr_(UnhintedContext(CAIRO_ANTIALIAS_DEFAULT)) {
    file_.reserve(kPieceBytes * 2);
    text_.reserve(kPieceBytes + 4096);
    emit("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    pagesObject_ = reserve();
}

PdfWriter::~PdfWriter() {
    auto lock = LockFonts();
    for (const auto& font : fontList_)
        if (font->scaled) cairo_scaled_font_destroy(font->scaled);
    cairo_destroy(cr_);
}

void PdfWriter::emit(std::string_view bytes) {
    file_.append(bytes);
    written_ += bytes.size();
    if (file_.size() >= kPieceBytes) flushFile();
}

void PdfWriter::flushFile() {
    if (!file_.empty() && !failed_ && !output_.write(file_)) failed_ = true;
    file_.clear();
}

int PdfWriter::reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

void PdfWriter::beginObject(int n) {
    offsets_[static_cast<size_t>(n)] = written_;
    emit(std::to_string(n));
    emit(" 0 obj\n");
}

void PdfWriter::streamObject(int n, std::string_view dictionary, std::string_view compressed) {
    beginObject(n);
    emit("<<");
    emit(dictionary);
    emit(" /Filter /FlateDecode /Length ");
    emit(std::to_string(compressed.size()));
    emit(">>\nstream\n");
    emit(compressed);
    emit("\nendstream\nendobj\n");
}

void PdfWriter::number(double value) { AppendDecimal(&text_, value); }

void PdfWriter::point(Point p) {
    number(p.x);
    put(" ");
    number(height_ - p.y);
}

void PdfWriter::colorOperands(Color c) {
    number(ComponentByte(c.red) / 255.0);
    put(" ");
    number(ComponentByte(c.green) / 255.0);
    put(" ");
    number(ComponentByte(c.blue) / 255.0);
}

// Device space is y down from the page's top; page space y up from its
// bottom: the matrix after that flip.
void PdfWriter::matrixOperands(const Matrix& m) {
    const double values[] = {m.xx, -m.yx, m.xy, -m.yy, m.x0, height_ - m.y0};
    for (size_t i = 0; i < 6; ++i) {
        if (i) put(" ");
        // Matrices of glyphs and images are finer than a thousandth.
        char text[40];
        double v = std::abs(values[i]) < 1e-9 ? 0 : values[i];
        auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 8).ptr;
        text_.append(text, end);
    }
}

void PdfWriter::beginPage(double width, double height) {
    if (inPage_) endPage();
    inPage_ = true;
    width_ = width;
    height_ = height;
    contents_.clear();
    xobjects_.clear();
    patterns_.clear();
    states_.clear();
    patternCache_.clear();
    tileImages_.clear();
    clipOpen_ = clipsAll_ = opaquePage_ = inGroup_ = false;
    text_.clear();
}

void PdfWriter::ready() {
    if (inGroup_ || pieceObject_) return;
    pieceObject_ = reserve();
    pieceLength_ = reserve();
    contents_.push_back(pieceObject_);
    beginObject(pieceObject_);
    emit("<</Filter /FlateDecode /Length ");
    emit(std::to_string(pieceLength_));
    emit(" 0 R>>\nstream\n");
    pieceStart_ = written_;
    content_.begin(Z_BEST_SPEED);
}

// Compresses the content in hand when enough waits (or it is the last),
// and writes a page piece's compressed bytes as they come.
void PdfWriter::pumpContent(bool last) {
    if (!last && text_.size() < kPieceBytes) return;
    if (inGroup_) {
        group_.add(text_, last);
        text_.clear();
        return;
    }
    if (!pieceObject_) return;
    content_.add(text_, last);
    text_.clear();
    if (last || content_.out.size() >= kPieceBytes) {
        emit(content_.out);
        content_.out.clear();
    }
}

void PdfWriter::endPiece() {
    if (!pieceObject_) return;
    if (inGroup_) {
        // The page's content went into the piece when the group began.
        content_.add({}, true);
        emit(content_.out);
        content_.out.clear();
    } else {
        pumpContent(true);
    }
    const uint64_t length = written_ - pieceStart_;
    emit("\nendstream\nendobj\n");
    beginObject(pieceLength_);
    emit(std::to_string(length));
    emit("\nendobj\n");
    pieceObject_ = pieceLength_ = 0;
}

void PdfWriter::endPage() {
    if (!inPage_) return;
    if (inGroup_) endGroup();
    ready();
    if (clipOpen_) put("Q\n");
    clipOpen_ = false;
    endPiece();
    const int resources = reserve();
    beginObject(resources);
    std::string r =
        "<</ProcSet [/PDF /Text /ImageB /ImageC] /ColorSpace <</S [/Pattern "
        "/DeviceRGB]>>";
    auto list = [&](const char* kind, char prefix, const std::vector<int>& objects) {
        if (objects.empty()) return;
        r += " /";
        r += kind;
        r += " <<";
        for (int n : objects) {
            r += " /";
            r += prefix;
            r += std::to_string(n);
            r += " ";
            r += std::to_string(n);
            r += " 0 R";
            if (r.size() >= kPieceBytes) {
                emit(r);
                r.clear();
            }
        }
        r += ">>";
    };
    list("XObject", 'X', xobjects_);
    list("Pattern", 'P', patterns_);
    list("ExtGState", 'G', states_);
    std::vector<int> fonts;
    for (const auto& f : fontList_)
        if (!f->outlines) fonts.push_back(f->object);
    list("Font", 'F', fonts);
    r += ">>\nendobj\n";
    emit(r);
    const int page = reserve();
    pages_.push_back(page);
    beginObject(page);
    std::string p =
        "<</Type /Page /Parent " + std::to_string(pagesObject_) + " 0 R /MediaBox [0 0 ";
    text_.clear();
    number(width_);
    put(" ");
    number(height_);
    p += text_;
    text_.clear();
    p += "] /Resources " + std::to_string(resources) + " 0 R /Contents [";
    for (size_t i = 0; i < contents_.size(); ++i) {
        if (i) p += ' ';
        p += std::to_string(contents_[i]);
        p += " 0 R";
        if (p.size() >= kPieceBytes) {
            emit(p);
            p.clear();
        }
    }
    p += "]>>\nendobj\n";
    emit(p);
    inPage_ = false;
    flushFile();
}

void PdfWriter::paintPage(Color color, double alpha) {
    opaquePage_ = opaquePage_ || alpha >= 1;
    ready();
    put("q ");
    if (alpha < 1) {
        put("/G");
        put(std::to_string(alphaState(alpha)));
        put(" gs ");
    }
    colorOperands(color);
    put(" rg 0 0 ");
    number(width_);
    put(" ");
    number(height_);
    put(" re f Q\n");
    pumpContent(false);
}

int PdfWriter::alphaState(double alpha) {
    const int key = static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 1000));
    auto [it, fresh] = alphaStates_.try_emplace(key, 0);
    if (fresh) {
        endPiece();
        it->second = reserve();
        beginObject(it->second);
        emit("<</Type /ExtGState /ca " + std::to_string(key / 1000.0) + ">>\nendobj\n");
    }
    if (std::find(states_.begin(), states_.end(), it->second) == states_.end())
        states_.push_back(it->second);
    return it->second;
}

int PdfWriter::blendState(Blend blend) {
    auto [it, fresh] = blendStates_.try_emplace(blend, 0);
    if (fresh) {
        endPiece();
        it->second = reserve();
        beginObject(it->second);
        emit(std::string("<</Type /ExtGState /BM /") + BlendName(blend) + ">>\nendobj\n");
    }
    if (std::find(states_.begin(), states_.end(), it->second) == states_.end())
        states_.push_back(it->second);
    return it->second;
}

void PdfWriter::pathOperators(const Path& path) {
    struct Writer final : PathSink {
        PdfWriter& w;
        explicit Writer(PdfWriter& writer) : w(writer) {}
        void move(Point p) override {
            w.point(p);
            w.put(" m\n");
        }
        void line(Point p) override {
            w.point(p);
            w.put(" l\n");
        }
        void curve(Point c1, Point c2, Point p) override {
            w.point(c1);
            w.put(" ");
            w.point(c2);
            w.put(" ");
            w.point(p);
            w.put(" c\n");
        }
        void close() override { w.put("h\n"); }
    } writer(*this);
    Flatten(path, writer);
}

void PdfWriter::fill(const Path& path, const Source& source, FillRule rule) {
    if (clipsAll_ || path.empty() || !path.matrix.invertible()) return;
    // A small opaque tile of one or two colours: its first colour solid,
    // then the other as a stencil over it.
    if (source.tile && !source.tile->alpha && source.tile->width > 0 && source.tile->height > 0 &&
        source.tile->pixels.size() <= kMaxPixelsInTileKey) {
        const Image& tile = *source.tile;
        const uint32_t back = tile.pixels[0] & 0xFFFFFFu;
        uint32_t fore = back;
        bool two = true;
        for (uint32_t p : tile.pixels) {
            const uint32_t v = p & 0xFFFFFFu;
            if (v == back || v == fore) continue;
            if (fore != back) {
                two = false;
                break;
            }
            fore = v;
        }
        if (two) {
            const int stencil = fore != back ? stencilOf(tile, fore, path.matrix) : 0;
            auto colour = [](uint32_t v) {
                return Color{(v >> 16 & 0xFF) / 255.0, (v >> 8 & 0xFF) / 255.0, (v & 0xFF) / 255.0};
            };
            fill(path, Source::Solid(colour(back)), rule);
            if (!stencil) return;
            groupPlain_ = false;
            ready();
            put("/S cs ");
            colorOperands(colour(fore));
            put(" /P");
            put(std::to_string(stencil));
            put(" scn\n");
            pathOperators(path);
            put(rule == FillRule::EvenOdd ? "f*\n" : "f\n");
            pumpContent(false);
            return;
        }
    }
    const int pattern = source.tile ? patternOf(source, path.matrix) : 0;
    if (source.tile && !pattern) return;
    ++groupOps_;
    if (pattern) groupPlain_ = false;
    ready();
    if (pattern) {
        put("/Pattern cs /P");
        put(std::to_string(pattern));
        put(" scn\n");
    } else {
        colorOperands(source.color);
        put(" rg\n");
    }
    pathOperators(path);
    put(rule == FillRule::EvenOdd ? "f*\n" : "f\n");
    pumpContent(false);
}

// The image as an XObject, its alpha as a soft mask; 0 when it has no
// pixels.
int PdfWriter::imageObject(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height)
        return 0;
    endPiece();
    auto write = [&](bool alpha, int mask) {
        const int n = reserve();
        const int length = reserve();
        beginObject(n);
        std::string d = "<</Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                        " /Height " + std::to_string(image.height) +
                        (alpha ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
                        " /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                        std::to_string(length) + " 0 R";
        if (mask) d += " /SMask " + std::to_string(mask) + " 0 R";
        d += ">>\nstream\n";
        emit(d);
        const uint64_t start = written_;
        data_.begin(Z_BEST_SPEED);
        std::string row;
        row.resize(static_cast<size_t>(image.width) * (alpha ? 1 : 3));
        for (int y = 0; y < image.height; ++y) {
            const uint32_t* from = image.row(y);
            char* to = row.data();
            for (int x = 0; x < image.width; ++x) {
                const uint32_t p = from[x];
                unsigned a = p >> 24, r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                if (alpha) {
                    *to++ = static_cast<char>(a);
                    continue;
                }
                if (image.alpha) Unpremultiply(a, r, g, b);
                *to++ = static_cast<char>(r);
                *to++ = static_cast<char>(g);
                *to++ = static_cast<char>(b);
            }
            data_.add(row, y + 1 == image.height);
            if (data_.out.size() >= kPieceBytes || y + 1 == image.height) {
                emit(data_.out);
                data_.out.clear();
            }
        }
        const uint64_t size = written_ - start;
        emit("\nendstream\nendobj\n");
        beginObject(length);
        emit(std::to_string(size) + "\nendobj\n");
        return n;
    };
    const int mask = image.alpha ? write(true, 0) : 0;
    return write(false, mask);
}

namespace {

// The runs of one colour (its RGB) in the tile's rows, as a rectangle each
// ("re"), a pixel high; pattern space is the fill's user space, y down.
std::string RunsOf(const Image& tile, uint32_t colour) {
    std::string runs;
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width;) {
            if ((tile.at(x, y) & 0xFFFFFFu) != colour) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < tile.width && (tile.at(x, y) & 0xFFFFFFu) == colour) ++x;
            runs += std::to_string(from) + " " + std::to_string(y) + " " +
                    std::to_string(x - from) + " 1 re\n";
        }
    return runs;
}

}  // namespace

int PdfWriter::patternOf(const Source& source, const Matrix& user) {
    const Image& tile = *source.tile;
    const int w = tile.width, h = tile.height;
    if (w <= 0 || h <= 0) return 0;
    const bool small = tile.pixels.size() <= kMaxPixelsInTileKey;
    std::string key = TileKey(tile, user);
    if (auto it = patternCache_.find(key); it != patternCache_.end()) {
        if (inGroup_ && std::find(groupPatterns_.begin(), groupPatterns_.end(), it->second) ==
                            groupPatterns_.end())
            groupPatterns_.push_back(it->second);
        return it->second;
    }
    if (patternCache_.size() >= kMaxPatterns) patternCache_.clear();
    endPiece();

    // A small opaque tile of few colours as squares of colour: rows of runs
    // per colour, no image to be smoothed by the viewer.
    std::string saved;
    saved.swap(text_);
    bool runs = w <= 32 && h <= 32 && !tile.alpha;
    std::vector<uint32_t> colours;
    for (int y = 0; runs && y < h; ++y)
        for (int x = 0; runs && x < w; ++x) {
            const uint32_t v = tile.at(x, y) & 0xFFFFFFu;
            if (std::find(colours.begin(), colours.end(), v) != colours.end()) continue;
            if (colours.size() == 4) runs = false;
            colours.push_back(v);
        }
    int image = 0;
    if (runs) {
        for (uint32_t v : colours) {
            colorOperands(
                Color{(v >> 16 & 0xFF) / 255.0, (v >> 8 & 0xFF) / 255.0, (v & 0xFF) / 255.0});
            put(" rg\n");
            put(RunsOf(tile, v));
            put("f\n");
        }
    } else {
        auto [kept, fresh] = small ? std::pair{tileImages_.end(), true}
                                   : tileImages_.try_emplace(&tile, source.tile, 0);
        if (fresh) {
            image = imageObject(tile);
            if (!small) kept->second.second = image;
        } else {
            image = kept->second.second;
        }
        if (!image) {
            text_.swap(saved);
            return 0;
        }
        put(std::to_string(w) + " 0 0 " + std::to_string(-h) + " 0 " + std::to_string(h) +
            " cm /I Do\n");
    }
    std::string body;
    body.swap(text_);
    text_.swap(saved);
    return tilingObject(std::move(key), body, true, w, h, user, image);
}

int PdfWriter::tilingObject(std::string key, std::string_view body, bool coloured, int w, int h,
                            const Matrix& user, int image) {
    endPiece();
    data_.begin(Z_BEST_SPEED);
    data_.add(body, true);
    const int n = reserve();
    std::string d = std::string("/Type /Pattern /PatternType 1 /PaintType ") +
                    (coloured ? "1" : "2") + " /TilingType 1 /BBox [0 0 " + std::to_string(w) +
                    " " + std::to_string(h) + "] /XStep " + std::to_string(w) + " /YStep " +
                    std::to_string(h) + " /Matrix [";
    std::string matrix;
    matrix.swap(text_);
    matrixOperands(user);
    matrix.swap(text_);
    d += matrix + "] /Resources <<";
    if (image) d += "/XObject <</I " + std::to_string(image) + " 0 R>>";
    d += ">>";
    streamObject(n, d, data_.out);
    patternCache_.emplace(std::move(key), n);
    patterns_.push_back(n);
    if (inGroup_) groupPatterns_.push_back(n);
    return n;
}

// The pixels of a small opaque tile of `fore` as an uncoloured pattern (a
// stencil painted in the colour given with it), known by those pixels
// alone: the 8 x 8 patterns of a picture in all their colours make a few.
int PdfWriter::stencilOf(const Image& tile, uint32_t fore, const Matrix& user) {
    const int w = tile.width, h = tile.height;
    std::string key(reinterpret_cast<const char*>(&user), sizeof user);
    key.append(reinterpret_cast<const char*>(&w), sizeof w);
    key.append(reinterpret_cast<const char*>(&h), sizeof h);
    key.push_back('s');
    for (size_t i = 0; i < tile.pixels.size(); ++i)
        key.push_back((tile.pixels[i] & 0xFFFFFFu) == fore ? '1' : '0');
    if (auto it = patternCache_.find(key); it != patternCache_.end()) {
        if (inGroup_ && std::find(groupPatterns_.begin(), groupPatterns_.end(), it->second) ==
                            groupPatterns_.end())
            groupPatterns_.push_back(it->second);
        return it->second;
    }
    if (patternCache_.size() >= kMaxPatterns) patternCache_.clear();
    std::string body = RunsOf(tile, fore);
    body += "f\n";
    return tilingObject(std::move(key), body, false, w, h, user, 0);
}

void PdfWriter::beginGroup(const DeviceBox& touched, Blend blend) {
    if (inGroup_) endGroup();
    // The page's content so far into its piece, which stays open: a group
    // of one plain fill goes into it as the fill with its mode.
    ready();
    content_.add(text_, false);
    text_.clear();
    if (content_.out.size() >= kPieceBytes) {
        emit(content_.out);
        content_.out.clear();
    }
    groupOps_ = 0;
    groupPlain_ = true;
    groupXObjects_.clear();
    groupPatterns_.clear();
    groupFonts_.clear();
    inGroup_ = true;
    groupBlend_ = blend;
    groupBox_ = touched;
    group_.begin(Z_BEST_SPEED);
}

void PdfWriter::endGroup() {
    if (!inGroup_) return;
    // One fill of a colour is its own group: it takes the mode itself (on a
    // transparent page the white paper needs the group as a mask).
    if (groupPlain_ && groupOps_ <= 1 && group_.out.empty() &&
        (opaquePage_ || groupBlend_ == Blend::Over)) {
        inGroup_ = false;
        std::string body;
        body.swap(text_);
        if (groupOps_ == 0) return;
        const int mode = blendState(groupBlend_);
        ready();
        put("q /G");
        put(std::to_string(mode));
        put(" gs\n");
        put(body);
        put("Q\n");
        pumpContent(false);
        return;
    }
    pumpContent(true);
    inGroup_ = false;
    endPiece();
    // The box the group can reach, within the page.
    DeviceBox b = groupBox_;
    b.left = std::max(b.left - 1, 0.0);
    b.top = std::max(b.top - 1, 0.0);
    b.right = std::min(b.right + 1, width_);
    b.bottom = std::min(b.bottom + 1, height_);
    const std::vector<int> xobjects = std::move(groupXObjects_),
                           patterns = std::move(groupPatterns_);
    groupXObjects_.clear();
    groupPatterns_.clear();
    if (!(b.right > b.left && b.bottom > b.top)) {
        group_.out.clear();
        return;
    }
    std::string corners, rectangle;
    corners.swap(text_);
    number(b.left);
    put(" ");
    number(height_ - b.bottom);
    put(" ");
    number(b.right);
    put(" ");
    number(height_ - b.top);
    corners.swap(text_);
    rectangle.swap(text_);
    number(b.left);
    put(" ");
    number(height_ - b.bottom);
    put(" ");
    number(b.right - b.left);
    put(" ");
    number(b.bottom - b.top);
    rectangle.swap(text_);
    // Only what the group drew with: its images and patterns, and the fonts.
    std::string r = " /ColorSpace <</S [/Pattern /DeviceRGB]>>";
    auto list = [&](const char* kind, char prefix, const std::vector<int>& objects) {
        if (objects.empty()) return;
        r += std::string(" /") + kind + " <<";
        for (int n : objects)
            r += " /" + std::string(1, prefix) + std::to_string(n) + " " + std::to_string(n) +
                 " 0 R";
        r += ">>";
    };
    list("Pattern", 'P', patterns);
    list("XObject", 'X', xobjects);
    list("Font", 'F', groupFonts_);
    groupFonts_.clear();
    const int form = reserve();
    streamObject(form,
                 "/Type /XObject /Subtype /Form /BBox [" + corners +
                     "] /Group <</S /Transparency /CS /DeviceRGB /I true>> /Resources <<" + r +
                     ">>",
                 group_.out);
    group_.out.clear();
    xobjects_.push_back(form);
    const int mode = blendState(groupBlend_);
    if (!opaquePage_ && groupBlend_ != Blend::Over) {
        // White through the group's alpha, multiplied in: the paper under it.
        const int mask = reserve();
        beginObject(mask);
        emit("<</Type /ExtGState /BM /Multiply /SMask <</Type /Mask /S /Alpha /G " +
             std::to_string(form) + " 0 R>>>>\nendobj\n");
        states_.push_back(mask);
        ready();
        put("q /G" + std::to_string(mask) + " gs 1 1 1 rg " + rectangle + " re f Q\n");
    }
    ready();
    put("q /G" + std::to_string(mode) + " gs /X" + std::to_string(form) + " Do Q\n");
    pumpContent(false);
}

void PdfWriter::placeImage(const ImageRef& image, const Box& box, const Matrix& user) {
    if (clipsAll_ || box.empty() || !user.invertible()) return;
    const int n = imageObject(*image);
    if (n) drawXObject(n, box, user);
}

namespace {

constexpr uint32_t kJpegCodec = 0x6A706567;  // 'jpeg'

uint32_t Big16(std::span<const uint8_t> d, size_t at) { return uint32_t{d[at]} << 8 | d[at + 1]; }

}  // namespace

std::optional<DctFrame> DctFrameOf(std::span<const uint8_t> d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    DctFrame frame;
    uint8_t ids[4] = {};
    unsigned transform = 0;  // the Adobe segment's: 0 none, 1 YCbCr, 2 YCCK
    size_t at = 2;
    // Every marker up to the first scan takes at least a byte, so the walk
    // ends within the data.
    while (at + 2 <= d.size()) {
        if (d[at] != 0xFF) return std::nullopt;
        const uint8_t marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Up to the scan only segments with a length are in place: tables,
        // restart interval, application and comment segments, the frame.
        const bool table = marker == 0xC4 || marker == 0xDB || marker == 0xDD || marker == 0xFE ||
                           (marker >= 0xE0 && marker <= 0xEF);
        const bool sof = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
        if (!table && !sof && marker != 0xDA) return std::nullopt;
        if (at + 4 > d.size()) return std::nullopt;
        const size_t length = Big16(d, at + 2);
        if (length < 2 || at + 2 + length > d.size()) return std::nullopt;
        const std::span<const uint8_t> body = d.subspan(at + 4, length - 2);
        if (marker == 0xEE && body.size() >= 12 &&
            std::equal(body.begin(), body.begin() + 5, "Adobe")) {
            frame.adobe = true;
            transform = body[11];
        } else if (sof) {
            if (frame.components) return std::nullopt;  // a second frame
            if (body.size() < 6 || body[0] != 8) return std::nullopt;
            frame.height = Big16(body, 1);
            frame.width = Big16(body, 3);
            frame.components = body[5];
            if (frame.width == 0 || frame.height == 0) return std::nullopt;
            if (frame.components != 1 && frame.components != 3 && frame.components != 4)
                return std::nullopt;
            if (body.size() != 6 + 3 * size_t(frame.components)) return std::nullopt;
            for (int c = 0; c < frame.components; ++c) {
                const uint8_t id = body[6 + 3 * c], sampling = body[7 + 3 * c],
                              quant = body[8 + 3 * c];
                const unsigned h = sampling >> 4, v = sampling & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4 || quant > 3) return std::nullopt;
                if (std::find(ids, ids + c, id) != ids + c) return std::nullopt;
                ids[c] = id;
            }
        } else if (marker == 0xDA) {
            if (!frame.components) return std::nullopt;
            const size_t count = body.empty() ? 0 : body[0];
            if (count < 1 || count > size_t(frame.components) || body.size() != 4 + 2 * count)
                return std::nullopt;
            for (size_t c = 0; c < count; ++c)
                if (std::find(ids, ids + frame.components, body[1 + 2 * c]) ==
                    ids + frame.components)
                    return std::nullopt;
            // Colours as the Adobe segment says they are coded, where it is.
            if (frame.adobe && transform > (frame.components == 4 ? 2u : 1u)) return std::nullopt;
            if (frame.components == 4 && (!frame.adobe || transform == 1)) return std::nullopt;
            if (frame.components == 3 && !frame.adobe && ids[0] == 'R' && ids[1] == 'G' &&
                ids[2] == 'B')
                return std::nullopt;
            return frame;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

bool PdfWriter::passesThrough(uint32_t codecType) const { return codecType == kJpegCodec; }

bool PdfWriter::takesCompressed(std::span<const uint8_t> data, uint32_t codecType) const {
    return codecType == kJpegCodec && DctFrameOf(data).has_value();
}

bool PdfWriter::placeCompressed(std::span<const uint8_t> data, uint32_t codecType, const Box& box,
                                const Matrix& user) {
    const std::optional<DctFrame> frame = codecType == kJpegCodec ? DctFrameOf(data) : std::nullopt;
    if (!frame) return false;
    if (clipsAll_ || box.empty() || !user.invertible()) return true;
    endPiece();
    static constexpr const char* kSpaces[] = {"", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK"};
    const int n = reserve();
    beginObject(n);
    std::string d = "<</Type /XObject /Subtype /Image /Width " + std::to_string(frame->width) +
                    " /Height " + std::to_string(frame->height) + " /ColorSpace " +
                    kSpaces[frame->components] + " /BitsPerComponent 8";
    if (frame->components == 4) d += " /Decode [1 0 1 0 1 0 1 0]";
    d += " /Filter /DCTDecode /Length " + std::to_string(data.size()) + ">>\nstream\n";
    emit(d);
    emit({reinterpret_cast<const char*>(data.data()), data.size()});
    emit("\nendstream\nendobj\n");
    drawXObject(n, box, user);
    return true;
}

void PdfWriter::drawXObject(int n, const Box& box, const Matrix& user) {
    groupPlain_ = false;
    xobjects_.push_back(n);
    if (inGroup_) groupXObjects_.push_back(n);
    ready();
    // The unit square onto the box, the image's first row at its top.
    const Matrix place =
        Multiply(Matrix{box.width(), 0, 0, -box.height(), box.left, box.bottom}, user);
    put("q ");
    matrixOperands(Matrix{place.xx, place.yx, place.xy, place.yy, place.x0, place.y0});
    put(" cm /X");
    put(std::to_string(n));
    put(" Do Q\n");
    pumpContent(false);
}

void PdfWriter::clipTo(std::span<const Box> boxes, const Matrix& user) {
    // The clip is the page's state, saved and restored there.
    if (inGroup_) endGroup();
    ready();
    if (clipOpen_) put("Q\n");
    clipOpen_ = false;
    clipsAll_ = boxes.empty() || !user.invertible();
    if (clipsAll_) return;
    put("q\n");
    clipOpen_ = true;
    for (const Box& b : boxes) {
        point(user.apply({b.left, b.top}));
        put(" m ");
        point(user.apply({b.right, b.top}));
        put(" l ");
        point(user.apply({b.right, b.bottom}));
        put(" l ");
        point(user.apply({b.left, b.bottom}));
        put(" l h\n");
        pumpContent(false);
    }
    put("W n\n");
    pumpContent(false);
}

void PdfWriter::resetClip() {
    if (inGroup_) endGroup();
    if (clipOpen_) {
        ready();
        put("Q\n");
    }
    clipOpen_ = false;
    clipsAll_ = false;
}

// Text.

PdfWriter::Font* PdfWriter::fontOf(cairo_scaled_font_t* scaled) {
    cairo_font_face_t* face = cairo_scaled_font_get_font_face(scaled);
    auto [it, fresh] = fontsByFace_.try_emplace(face, nullptr);
    if (!fresh) return it->second;
    auto font = std::make_unique<Font>();
    FT_Face ft = cairo_ft_scaled_font_lock_face(scaled);
    font->outlines = true;
    if (ft && FT_IS_SFNT(ft)) {
        FT_ULong size = 0;
        font->outlines = !(FT_Load_Sfnt_Table(ft, 0, 0, nullptr, &size) == 0 && size > 0 &&
                           size <= kMaxFontBytes);
        font->faceIndex = static_cast<unsigned>(ft->face_index & 0xFFFF);
        font->name = CleanName(FT_Get_Postscript_Name(ft));
        font->unitsPerEm = ft->units_per_EM ? ft->units_per_EM : 1000;
        const double k = 1000 / font->unitsPerEm;
        font->ascent = ft->ascender * k;
        font->descent = ft->descender * k;
        font->bbox[0] = ft->bbox.xMin * k;
        font->bbox[1] = ft->bbox.yMin * k;
        font->bbox[2] = ft->bbox.xMax * k;
        font->bbox[3] = ft->bbox.yMax * k;
        font->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        font->bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    }
    if (ft) cairo_ft_scaled_font_unlock_face(scaled);
    if (!font->outlines) {
        font->object = reserve();
        font->scaled = cairo_scaled_font_reference(scaled);
    }
    it->second = font.get();
    fontList_.push_back(std::move(font));
    return it->second;
}

void PdfWriter::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    boldAsked_ = font.bold;
    if (clipsAll_ || !user.invertible()) return;
    codes_ = CodesOf(run.utf8);
    groupPlain_ = false;
    DrawGlyphRun(cr_, fonts_, font, run, user, *this);
    pumpContent(false);
}

void PdfWriter::glyphOutlines(std::span<const cairo_glyph_t> glyphs) {
    cairo_new_path(cr_);
    cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_set_matrix(cr_, &user);
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        const char* op = d->header.type == CAIRO_PATH_MOVE_TO    ? " m\n"
                         : d->header.type == CAIRO_PATH_LINE_TO  ? " l\n"
                         : d->header.type == CAIRO_PATH_CURVE_TO ? " c\n"
                                                                 : "h\n";
        for (int p = 1; p < d->header.length; ++p) {
            if (p > 1) put(" ");
            point({d[p].point.x, d[p].point.y});
        }
        put(op);
    }
    cairo_path_destroy(path);
    cairo_new_path(cr_);
}

void PdfWriter::showRun(std::span<const cairo_glyph_t> glyphs, Color color, bool stroke,
                        double lineWidth) {
    if (glyphs.empty()) return;
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr_);
    Font* font = fontOf(scaled);
    ready();
    put("q ");
    colorOperands(color);
    put(stroke ? " RG\n" : " rg\n");
    // Bold asked of a face that has none: fontconfig has cairo embolden its
    // outlines by a 24th of the em, here a stroke as wide along the fill.
    cairo_matrix_t fm;
    cairo_get_font_matrix(cr_, &fm);
    const bool embolden = boldAsked_ && !font->bold && !stroke;
    if (stroke || embolden) {
        double dx = stroke ? lineWidth : std::hypot(fm.xx, fm.yx) / 24, dy = 0;
        cairo_user_to_device_distance(cr_, &dx, &dy);
        number(std::hypot(dx, dy));
        put(embolden ? " w 1 j " : " w 1 j\n");
        if (embolden) {
            colorOperands(color);
            put(" RG\n");
        }
    }
    if (font->outlines) {
        glyphOutlines(glyphs);
        put(stroke ? "S Q\n" : embolden ? "B Q\n" : "f Q\n");
        return;
    }
    cairo_matrix_t u;
    cairo_get_matrix(cr_, &u);
    const Matrix user{u.xx, u.yx, u.xy, u.yy, u.x0, u.y0};
    // Glyph space (y up) to the run's user space (y down), at the origin.
    const Matrix glyph{fm.xx, fm.yx, -fm.xy, -fm.yy, 0, 0};
    const double det = glyph.xx * glyph.yy - glyph.xy * glyph.yx;
    if (!(std::abs(det) > 1e-12)) {
        put("Q\n");
        return;
    }
    if (inGroup_ &&
        std::find(groupFonts_.begin(), groupFonts_.end(), font->object) == groupFonts_.end())
        groupFonts_.push_back(font->object);
    put("BT /F");
    put(std::to_string(font->object));
    put(stroke ? " 1 Tf 1 Tr\n" : embolden ? " 1 Tf 2 Tr\n" : " 1 Tf\n");
    const bool named = codes_.size() == glyphs.size();
    Point origin{0, 0};  // of the text matrix, in user space
    double pen = 0;      // where the next glyph would stand, in text space
    bool open = false;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const cairo_glyph_t& g = glyphs[i];
        const unsigned gid = static_cast<unsigned>(g.index & 0xFFFF);
        auto [known, fresh] = font->glyphs.try_emplace(gid);
        if (fresh) {
            cairo_text_extents_t extents;
            cairo_glyph_t one{g.index, 0, 0};
            cairo_scaled_font_glyph_extents(scaled, &one, 1, &extents);
            known->second.width = std::round(extents.x_advance / fm.xx * 1e6) / 1000;
        }
        if (!known->second.code && named) known->second.code = codes_[i];
        // The glyph's place in text space.
        const double ux = g.x - origin.x, uy = g.y - origin.y;
        const double tx = (glyph.yy * ux - glyph.xy * uy) / det;
        const double ty = (-glyph.yx * ux + glyph.xx * uy) / det;
        // Glyphs that follow on without a shift share a string.
        const bool shifted = std::abs(tx - pen) * 1000 > 0.01;
        if (!open || std::abs(ty) > 1e-6) {
            if (open) put(">] TJ\n");
            Matrix at = glyph;
            at.x0 = g.x;
            at.y0 = g.y;
            matrixOperands(Multiply(at, user));
            put(" Tm [<");
            open = true;
            origin = {g.x, g.y};
            pen = 0;
        } else if (shifted) {
            put(">");
            number((pen - tx) * 1000);
            put("<");
            pen = tx;
        }
        AppendHex4(&text_, gid);
        pen += known->second.width / 1000.0;
    }
    put(">] TJ ET Q\n");
}

void PdfWriter::showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) {
    showRun(glyphs, color, false, 0);
}

void PdfWriter::strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color, double lineWidth) {
    showRun(glyphs, color, true, lineWidth);
}

void PdfWriter::fillRect(double x, double y, double width, double height, Color color) {
    cairo_matrix_t u;
    cairo_get_matrix(cr_, &u);
    Path path;
    path.matrix = Matrix{u.xx, u.yx, u.xy, u.yy, u.x0, u.y0};
    path.rectangle(x, y, width, height);
    fill(path, Source::Solid(color), FillRule::Winding);
}

void PdfWriter::writeFont(Font& font) {
    auto lock = LockFonts();
    std::string data;
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(font.scaled)) {
        FT_ULong size = 0;
        if (FT_Load_Sfnt_Table(ft, 0, 0, nullptr, &size) == 0 && size > 0 &&
            size <= kMaxFontBytes) {
            data.resize(size);
            if (FT_Load_Sfnt_Table(ft, 0, 0, reinterpret_cast<FT_Byte*>(data.data()), &size) != 0)
                data.clear();
        }
        cairo_ft_scaled_font_unlock_face(font.scaled);
    }
    // The subset: the glyphs used, their numbers kept.
    hb_blob_t* blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, font.faceIndex);
    hb_blob_destroy(blob);
    std::string program;
    if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        hb_set_add(glyphs, 0);
        for (const auto& [gid, glyph] : font.glyphs) hb_set_add(glyphs, gid);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
            hb_blob_t* data = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* bytes = hb_blob_get_data(data, &length);
            program.assign(bytes, length);
            hb_blob_destroy(data);
            hb_face_destroy(subset);
        }
        hb_subset_input_destroy(input);
    }
    if (program.empty()) program.swap(data);  // the whole face rather than none
    hb_blob_t* cffTable = hb_face_reference_table(face, HB_TAG('C', 'F', 'F', ' '));
    const bool cff = hb_blob_get_length(cffTable) > 0;
    hb_blob_destroy(cffTable);

    // A tag of six capitals, as subsets are named.
    std::string tag;
    for (int n = font.object, i = 0; i < 6; ++i, n /= 26)
        tag.push_back(static_cast<char>('A' + n % 26));
    const std::string name = tag + "+" + font.name;

    const int file = reserve(), descriptor = reserve(), cid = reserve(), unicode = reserve();
    data_.begin(Z_BEST_SPEED);
    data_.add(program, true);
    streamObject(file, cff ? "/Subtype /OpenType" : "/Length1 " + std::to_string(program.size()),
                 data_.out);
    beginObject(descriptor);
    std::string d = "<</Type /FontDescriptor /FontName /" + name + " /Flags " +
                    std::to_string(font.italic ? 4 + 64 : 4) + " /FontBBox [";
    for (int i = 0; i < 4; ++i) d += (i ? " " : "") + std::to_string(std::lround(font.bbox[i]));
    d += "] /ItalicAngle " + std::string(font.italic ? "-12" : "0") + " /Ascent " +
         std::to_string(std::lround(font.ascent)) + " /Descent " +
         std::to_string(std::lround(font.descent)) + " /CapHeight " +
         std::to_string(std::lround(font.ascent)) + " /StemV 80 " +
         (cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(file) + " 0 R>>\nendobj\n";
    emit(d);
    beginObject(cid);
    std::string c = std::string("<</Type /Font /Subtype /") +
                    (cff ? "CIDFontType0" : "CIDFontType2") + " /BaseFont /" + name +
                    " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>>"
                    " /FontDescriptor " +
                    std::to_string(descriptor) + " 0 R" + (cff ? "" : " /CIDToGIDMap /Identity") +
                    " /W [";
    for (const auto& [gid, glyph] : font.glyphs)
        c += std::to_string(gid) + " [" + Decimal(glyph.width) + "] ";
    c += "]>>\nendobj\n";
    emit(c);
    hb_face_destroy(face);

    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    std::vector<std::pair<unsigned, uint32_t>> named;
    for (const auto& [gid, glyph] : font.glyphs)
        if (const uint32_t code = glyph.code;
            code && code < 0x110000 && (code < 0xD800 || code > 0xDFFF))
            named.emplace_back(gid, code);
    for (size_t i = 0; i < named.size(); i += 100) {
        const size_t n = std::min<size_t>(100, named.size() - i);
        map += std::to_string(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            map += "<";
            AppendHex4(&map, named[j].first);
            map += "> <";
            AppendUtf16(&map, named[j].second);
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    data_.begin(Z_BEST_SPEED);
    data_.add(map, true);
    streamObject(unicode, "", data_.out);

    beginObject(font.object);
    emit("<</Type /Font /Subtype /Type0 /BaseFont /" + name +
         " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) + " 0 R] /ToUnicode " +
         std::to_string(unicode) + " 0 R>>\nendobj\n");
}

bool PdfWriter::finish() {
    if (inPage_) endPage();
    for (auto& font : fontList_)
        if (!font->outlines) writeFont(*font);
    beginObject(pagesObject_);
    std::string kids = "<</Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [";
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (i) kids += ' ';
        kids += std::to_string(pages_[i]);
        kids += " 0 R";
        if (kids.size() >= kPieceBytes) {
            emit(kids);
            kids.clear();
        }
    }
    emit(kids + "]>>\nendobj\n");
    const int catalog = reserve();
    beginObject(catalog);
    emit("<</Type /Catalog /Pages " + std::to_string(pagesObject_) + " 0 R>>\nendobj\n");
    const uint64_t xref = written_;
    emit("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
    std::string entries;
    char line[24];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        // An object reserved and never written is free.
        std::snprintf(line, sizeof line, offsets_[i] ? "%010llu 00000 n \n" : "%010llu 00000 f \n",
                      static_cast<unsigned long long>(offsets_[i]));
        entries.append(line, 20);
        if (entries.size() >= kPieceBytes) {
            emit(entries);
            entries.clear();
        }
    }
    emit(entries);
    emit("trailer\n<</Size " + std::to_string(offsets_.size()) + " /Root " +
         std::to_string(catalog) + " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    flushFile();
    return !failed_;
}

}  // namespace razori::render
