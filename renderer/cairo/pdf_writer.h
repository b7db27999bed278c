// The PDF writer: like the SVG writer, every fill, text run and image is
// written as it is drawn, so that memory does not grow with the picture.
// What is kept across elements is only what the file's end needs: the
// offset of every object (the cross-reference table), the object numbers
// each page's contents and resources name, and the glyphs each font used.
//
//   content   the page's content stream, compressed as it fills and
//             written out in pieces (a page's /Contents is an array of
//             streams, read as one): an image, a pattern or a group ends
//             the piece in hand, is written as an object of its own, and
//             the next piece names it
//   paths     in page space (points, y up), lines and curves
//   sources   colours; tiled images as tiling patterns: small opaque
//             tiles of two colours (the 8 x 8 patterns) as the one colour
//             filled and the other as a stencil pattern over it, known by
//             its bits alone (a picture's patterns in all their colours make
//             a few), of up to four as squares of colour, others as the
//             image, its pixels kept square
//   groups    a transparency group (a form XObject) painted with its blend
//             mode: Multiply, Difference, Lighten, Darken are PDF's own; the
//             adding modes become Screen, which PDF has and which is what
//             adding gives wherever either colour is black or white (a
//             streaming writer cannot read back the page for an exact
//             image). On a page that is not opaque, white is first
//             multiplied in through the group's alpha (what is drawn stays,
//             the rest becomes QuickDraw's white paper), then the mode
//   text      glyphs as cairo and fontconfig lay them out for the PNG, in
//             the same faces embedded as subsets (HarfBuzz's subsetter,
//             glyph numbers kept), with a ToUnicode map so that the text
//             can be searched and copied; bold asked of a face without one
//             filled and stroked, as cairo emboldens it; faces that are not
//             TrueType or OpenType are drawn as glyph outlines instead
//   images    image XObjects, Flate, alpha as a soft mask; a QuickTime
//             image's JPEG drawn as it is (DctFrameOf reads its header) as
//             its own bytes, DCTDecode, neither decoded nor compressed again
//   clips     rectangles; the clip is replaced by restoring the state
//             saved before it
#ifndef RAZORI_RENDERER_CAIRO_PDF_WRITER_H
#define RAZORI_RENDERER_CAIRO_PDF_WRITER_H

#include <cairo.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/output.h"
#include "renderer/cairo/fonts.h"
#include "renderer/cairo/glyph_run.h"
#include "renderer/core/painter.h"

namespace razori::render {

using host::Output;

// What the header of a JPEG file says that an image XObject of its bytes
// needs.
struct DctFrame {
    uint32_t width = 0, height = 0;
    int components = 0;  // 1 grey, 3 YCbCr or RGB, 4 CMYK or YCCK
    bool adobe = false;  // an Adobe segment (APP14): its writers store CMYK inverted
};

// The frame of JPEG data that a PDF viewer's DCTDecode reads as libavcodec
// does: 8-bit samples, baseline, extended or progressive Huffman coding,
// one component, three (unless named R, G, B without an Adobe segment,
// which DCTDecode would take for YCbCr) or four with an Adobe segment,
// whose colour transform fits them (three: none or YCbCr; four: none or
// YCCK); one frame, every segment up to its first scan well formed and
// within the data. nullopt for anything else.
std::optional<DctFrame> DctFrameOf(std::span<const uint8_t> jpeg);

class PdfWriter final : public Painter, private GlyphSink {
public:
    explicit PdfWriter(Output& output);
    ~PdfWriter() override;

    // A page `width` x `height` points; what is drawn until endPage is on it.
    void beginPage(double width, double height);
    void endPage();
    // Writes the fonts, the page tree and the cross-reference table; false
    // when a write failed (then or before).
    bool finish();
    bool failed() const { return failed_; }
    int pages() const { return static_cast<int>(pages_.size()); }

    void paintPage(Color color, double alpha) override;
    void fill(const Path& path, const Source& source, FillRule rule) override;
    void beginGroup(const DeviceBox& touched, Blend blend) override;
    void endGroup() override;
    void drawText(const TextRun& run, const FontRequest& font, const Matrix& user) override;
    void placeImage(const ImageRef& image, const Box& box, const Matrix& user) override;
    bool passesThrough(uint32_t codecType) const override;
    bool takesCompressed(std::span<const uint8_t> data, uint32_t codecType) const override;
    bool placeCompressed(std::span<const uint8_t> data, uint32_t codecType, const Box& box,
                         const Matrix& user) override;
    void clipTo(std::span<const Box> boxes, const Matrix& user) override;
    void resetClip() override;

private:
    struct Font;
    // A zlib stream whose output gathers in `out`.
    struct Deflater {
        z_stream z{};
        std::string out;
        bool ready = false;
        void begin(int level);
        void add(std::string_view data, bool last);
        ~Deflater();
    };

    void showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) override;
    void strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                      double lineWidth) override;
    void fillRect(double x, double y, double width, double height, Color color) override;

    // The file.
    void emit(std::string_view bytes);
    void flushFile();
    int reserve();
    void beginObject(int number);
    // A whole stream object of data already compressed.
    void streamObject(int number, std::string_view dictionary, std::string_view compressed);

    // The content in hand: a piece of the page's content, or a group's.
    void put(std::string_view text) { text_.append(text); }
    void number(double value);
    void point(Point device);  // "x y" in page space
    void colorOperands(Color c);
    void matrixOperands(const Matrix& m);  // of device space, put in page space
    void ready();                          // the content in hand can take drawing
    void pumpContent(bool last);
    void endPiece();  // before an object of its own is written

    void pathOperators(const Path& path);
    int patternOf(const Source& source, const Matrix& user);
    int stencilOf(const Image& tile, uint32_t fore, const Matrix& user);
    // Writes a tiling pattern of the content `body`, known by `key`.
    int tilingObject(std::string key, std::string_view body, bool coloured, int w, int h,
                     const Matrix& user, int image);
    int imageObject(const Image& image);
    // Draws the image XObject `n` over the user-space box.
    void drawXObject(int n, const Box& box, const Matrix& user);
    int blendState(Blend blend);
    int alphaState(double alpha);
    void showRun(std::span<const cairo_glyph_t> glyphs, Color color, bool stroke, double lineWidth);
    void glyphOutlines(std::span<const cairo_glyph_t> glyphs);
    Font* fontOf(cairo_scaled_font_t* scaled);
    void writeFont(Font& font);

    Output& output_;
    std::string file_;      // waiting to be written
    uint64_t written_ = 0;  // bytes of the file so far
    bool failed_ = false;
    std::vector<uint64_t> offsets_{0};  // by object number; 0: not written yet
    int pagesObject_;
    std::vector<int> pages_;

    // The page in hand.
    bool inPage_ = false;
    double width_ = 0, height_ = 0;
    std::vector<int> contents_;
    std::vector<int> xobjects_, patterns_, states_;
    int pieceObject_ = 0, pieceLength_ = 0;
    uint64_t pieceStart_ = 0;
    std::string text_;
    Deflater content_;
    Deflater data_;  // images and the other objects of their own
    bool clipOpen_ = false;
    bool clipsAll_ = false;
    bool opaquePage_ = false;
    // The group in hand: its content gathers in text_/group_ until it ends.
    bool inGroup_ = false;
    Blend groupBlend_ = Blend::Over;
    DeviceBox groupBox_;
    Deflater group_;
    int groupOps_ = 0;                                             // fills in it
    bool groupPlain_ = true;                                       // of colours only
    std::vector<int> groupXObjects_, groupPatterns_, groupFonts_;  // what the group drew with

    std::unordered_map<std::string, int> patternCache_;
    std::unordered_map<const Image*, std::pair<ImageRef, int>> tileImages_;
    std::map<Blend, int> blendStates_;
    std::map<int, int> alphaStates_;  // by alpha in thousandths

    // Text.
    cairo_t* cr_;  // a path-only context: fonts and glyph layout
    FontCatalog fonts_;
    std::vector<std::unique_ptr<Font>> fontList_;
    std::unordered_map<const void*, Font*> fontsByFace_;
    std::vector<uint32_t> codes_;  // of the run in hand, a character a glyph
    bool boldAsked_ = false;       // of the run in hand
};

}  // namespace razori::render

#endif
