// The SVG writer: every fill, text run and image becomes an element written
// as it is drawn, so that memory does not grow with the picture, and the
// draw modes that combine with the page are SVG's own mix-blend-mode
// (difference, multiply) rather than pictures of the page. It uses no
// drawing library: paths, patterns and text are written from what the
// canvas hands it.
//
//   paths     <path d="..."> in page units, fill-rule evenodd where asked
//   sources   solid colours; tiled images (patterns) as <pattern>s: small
//             tiles of few colours (the 8 x 8 patterns) as squares, others as
//             the image, its pixels kept square
//   groups    <g style="mix-blend-mode:...">; on a page that is not opaque,
//             the group is kept in <defs> and used twice: first as white,
//             multiplied into the page (what is drawn stays, the rest turns
//             white, as QuickDraw's paper), then with its own mode
//   text      <text> in the families of the font plan (font_plan.h) as a
//             font-family list, bold and italic as font-weight and
//             font-style, space extra as word-spacing, underline as
//             text-decoration; outlined and shadowed faces as stroked text
//             over (shadow) a shifted copy. The viewer's fonts lay it out:
//             text stays text (searchable, selectable), its widths are the
//             viewer's.
//   images    <image>, its href as SvgImages gives it (a PNG inline, or a
//             name the page fills in); QuickTime images that were not
//             decoded here (the WebAssembly module has no decoders) as
//             their JPEG, PNG or GIF data inline, for the viewer to decode
//   clips     a <clipPath> of rectangles on every element drawn under it, so
//             that no element is moved into a group of its own (which would
//             keep blend modes from reaching the page)
#ifndef RAZORI_RENDERER_CORE_SVG_H
#define RAZORI_RENDERER_CORE_SVG_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/output.h"
#include "renderer/core/painter.h"

namespace razori::render {

using host::FileOutput;
using host::Output;
using host::StringOutput;

// How an image is referred to: appends the href of the image to *out.
class SvgImages {
public:
    virtual ~SvgImages() = default;
    virtual void href(const Image& image, std::string* out) = 0;
};

// Images kept aside and named "razori-image:N" (N from 0 in the order they
// are written), for a page that makes their files itself.
class NamedImages final : public SvgImages {
public:
    void href(const Image& image, std::string* out) override;
    const std::vector<ImageRef>& images() const { return images_; }
    static constexpr std::string_view kScheme = "razori-image:";

private:
    std::vector<ImageRef> images_;
};

// Appends the bytes in base64.
void AppendBase64(std::string* out, const uint8_t* data, size_t size);

class SvgWriter : public Painter {
public:
    // Writes the start of the document, `width` x `height` points.
    SvgWriter(Output& output, SvgImages& images, double width, double height);

    // Ends the document; false when a write failed.
    bool finish();

    void paintPage(Color color, double alpha) override;
    void fill(const Path& path, const Source& source, FillRule rule) override;
    void beginGroup(const DeviceBox& touched, Blend blend) override;
    void endGroup() override;
    void drawText(const TextRun& run, const FontRequest& font, const Matrix& user) override;
    void placeImage(const ImageRef& image, const Box& box, const Matrix& user) override;
    bool placeCompressed(std::span<const uint8_t> data, uint32_t codecType, const Box& box,
                         const Matrix& user) override;
    void clipTo(std::span<const Box> boxes, const Matrix& user) override;
    void resetClip() override;

protected:
    void put(std::string_view text) { out_.append(text); }
    void number(double value);
    void color(Color c);
    void matrix(const Matrix& m);  // matrix(a b c d e f)
    // x, y, width and height of the upright rectangle with corners a and b.
    void spanning(Point a, Point b);
    void pathData(const Path& path);
    void clipAttribute();
    void flushIfFull();
    bool clipsAll() const { return clipsAll_; }
    int newId() { return nextId_++; }

private:
    void textElement(const TextRun& run, const FontRequest& font, const Matrix& user, double dx,
                     double dy, Color fill, const Color* stroke, bool decorated);
    // The id of the pattern of a tiled source, written to <defs> once.
    int patternOf(const Source& source, const Matrix& user);
    bool tileRuns(const Image& image);

    Output& output_;
    SvgImages& images_;
    std::string out_;
    bool writeFailed_ = false;
    int nextId_ = 1;
    int clip_ = 0;                                   // the clipPath in force, 0 for none
    bool clipsAll_ = false;                          // a clip of nothing is in force
    std::unordered_map<std::string, int> patterns_;  // by the image and its placement
    // The large tiles written, with the id of their image ("iN", numbered
    // apart from the other ids, which stay as they were without them).
    std::unordered_map<const Image*, std::pair<ImageRef, int>> tileImages_;
    int nextImageId_ = 1;
    bool opaquePage_ = false;
    bool whiteFilter_ = false;  // the filter "w" is written
    // Of each open group: its mode and, when it is kept to be used twice,
    // its id (else 0).
    std::vector<std::pair<Blend, int>> groups_;
};

}  // namespace razori::render

#endif
