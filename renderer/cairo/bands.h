// Raster pages drawn in horizontal bands on threads. The picture is read
// once and its painter calls recorded, each with the device rows it can
// reach; then every band replays, on a surface of its own (a view of the
// page's pixels kept to the band's rows by a clip), the calls that reach
// it, and all state calls; threads take the bands in turn. The view is the
// whole page, not the band's rows
// placed by a device offset: cairo hands pixman its transforms in fixed
// point, and an image scaled by a factor that is not a multiple of 1/65536
// would be sampled a little elsewhere from another origin. So each pixel
// is drawn as on the whole page, the same byte for byte in any number of
// bands.
//
// The record counts against the conversion's memory: past a quarter of it
// the recording gives up, replays what it holds on the whole page and draws
// the rest there directly, on one thread. So does a picture that places an
// image scaled or between pixels (see placeImage), or draws text (see
// drawText), from there on. Each band's groups take at most
// its own rows, all bands together at most one page more.
#ifndef RAZORI_RENDERER_CAIRO_BANDS_H
#define RAZORI_RENDERER_CAIRO_BANDS_H

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/core/budget.h"
#include "renderer/core/painter.h"

namespace razori::render {

// Whether a page of width x height pixels, its bands' groups and the
// record fit the memory limit (else it is drawn whole, directly).
bool BandsFit(int width, int height, uint64_t maxMemory);
// The rows of each band of a page `height` rows high. They depend on the
// page alone, never on the threads: should cairo draw an edge pixel of a
// shape a band's edge cuts, under a clip between pixels, a shade apart
// from the uncut shape, the page is still the same in any number of
// threads. (A shape within its band is drawn without the band's clip,
// exactly as on the whole page.)
int BandRows(int height);
// Threads to draw with: `asked`, or by the processors (at most 8) for 0.
int BandThreads(int asked);

// How each band's painter is made on its context.
using PainterMaker = std::function<std::unique_ptr<CairoPainter>(cairo_t* cr)>;

// Records the calls of one picture and draws them on `page` (an ARGB32
// image) in `bands` bands.
class BandedDrawing final : public Painter {
public:
    // `threads`: as BandThreads takes it.
    BandedDrawing(cairo_surface_t* page, int threads, PainterMaker maker, const Limits& limits);
    ~BandedDrawing() override;

    void paintPage(Color color, double alpha) override;
    void fill(const Path& path, const Source& source, FillRule rule) override;
    void beginGroup(const DeviceBox& touched, Blend blend) override;
    void endGroup() override;
    void drawText(const TextRun& run, const FontRequest& font, const Matrix& user) override;
    void placeImage(const ImageRef& image, const Box& box, const Matrix& user) override;
    void clipTo(std::span<const Box> boxes, const Matrix& user) override;
    void resetClip() override;

    // Draws what was recorded, the bands on threads; the time limit of
    // `budget` stops every band (noted in it). The first cairo failure of
    // any band, or CAIRO_STATUS_SUCCESS.
    cairo_status_t finish(Budget& budget);

    // Bands of `rows` rows each rather than BandRows' (for tests; 0: BandRows).
    void setBandRows(int rows) { bandRows_ = rows; }

    // Recorded calls, and whether the recording gave up (for tests).
    size_t recorded() const;
    bool direct() const { return direct_ != nullptr; }

    struct Call;

private:
    void record(Call call, size_t bytes);
    // The calls that reach the rows top to bottom; `band`, the same painter
    // when it draws a band (null on the whole page).
    void replay(Painter& painter, CairoPainter* band, int top, int bottom,
                const Budget* budget) const;
    Painter* target();
    // Gives up the record: what it holds is drawn on the whole page now,
    // and the rest as it comes.
    void drawDirectly();

    cairo_surface_t* page_;
    int threads_;
    int bandRows_ = 0;
    PainterMaker maker_;
    uint64_t maxBytes_;
    uint64_t bytes_ = 0;
    std::vector<Call> calls_;
    std::vector<size_t> openGroups_;
    // Once the record is too large: the whole page's context and painter.
    cairo_t* cr_ = nullptr;
    std::unique_ptr<Painter> direct_;
};

}  // namespace razori::render

#endif
