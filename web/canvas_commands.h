// The drawing as commands for a canvas's 2D context, for a PNG drawn in a
// worker: a worker has OffscreenCanvas but cannot draw an SVG (its
// createImageBitmap refuses one), so the module hands the painter's calls
// over as numbers and the wrapper replays them (index.mjs, drawCommands).
//
// Each command is its code, then its numbers, in surface units (points):
//   Page    r g b alpha
//   Fill    rule, source (0 colour: r g b; 1 tile: image, then the matrix
//           of its user space xx yx xy yy x0 y0), then the path in surface
//           space as Move x y, Line x y, Curve x1 y1 x2 y2 x y, Close, End
//   Group   blend (Blend's number); EndGroup
//   Text    string, families string, size, bold, italic, underline,
//           outline, shadow, space extra, x, baseline, r g b, back r g b,
//           matrix
//   Image   image, enlarged, box left top right bottom, matrix
//   Compressed  data, box left top right bottom, matrix
//   Clip    count, then count boxes of left top right bottom (surface
//           space); NoClip
// Strings, images and compressed data are numbered in lists beside the
// commands.
#ifndef RAZORI_WEB_CANVAS_COMMANDS_H
#define RAZORI_WEB_CANVAS_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/core/painter.h"

namespace razori::web {

enum class Command : uint8_t {
    Page = 1,
    Fill,
    Group,
    EndGroup,
    Text,
    Image,
    Compressed,
    Clip,
    NoClip,
    // The path's parts within Fill.
    Move = 20,
    Line,
    Curve,
    Close,
    End
};

struct CanvasCommands {
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<render::ImageRef> images;
    struct Data {
        std::vector<uint8_t> bytes;
        std::string mime;
    };
    std::vector<Data> data;
};

class CanvasPainter final : public render::Painter {
public:
    explicit CanvasPainter(CanvasCommands* out) : out_(out) {}

    void paintPage(render::Color color, double alpha) override;
    void fill(const render::Path& path, const render::Source& source,
              render::FillRule rule) override;
    void beginGroup(const render::DeviceBox& touched, render::Blend blend) override;
    void endGroup() override;
    void drawText(const render::TextRun& run, const render::FontRequest& font,
                  const render::Matrix& user) override;
    void placeImage(const render::ImageRef& image, const render::Box& box,
                    const render::Matrix& user) override;
    bool placeCompressed(std::span<const uint8_t> data, uint32_t codecType, const render::Box& box,
                         const render::Matrix& user) override;
    void clipTo(std::span<const render::Box> boxes, const render::Matrix& user) override;
    void resetClip() override;

private:
    void put(Command c) { out_->numbers.push_back(static_cast<double>(c)); }
    void put(double v) { out_->numbers.push_back(v); }
    void put(const render::Matrix& m);
    void put(const render::Box& b);
    void put(render::Color c);
    double image(const render::ImageRef& image);
    double string(std::string s);

    CanvasCommands* out_;
    bool clipsAll_ = false;
};

}  // namespace razori::web

#endif
