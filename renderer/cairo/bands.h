// Raster pages drawn in horizontal bands on threads. The picture's painter
// calls are recorded, each with the device rows it can reach, and the bands
// start while the picture is still read: every band replays, on a surface
// of its own (a view of the page's pixels kept to the band's rows by a
// clip), the calls that reach it, and all state calls, as they are
// recorded. A page has up to 16 bands, the same whatever the threads, so
// that the rows where a picture draws most are spread over several; each
// thread takes the band furthest behind for a slice of its calls, and
// again. The view is the whole page, not the band's rows
// placed by a device offset: cairo hands pixman its transforms in fixed
// point, and an image scaled by a factor that is not a multiple of 1/65536
// would be sampled a little elsewhere from another origin. So each pixel
// is drawn as on the whole page, the same byte for byte in any number of
// bands.
//
// The record counts against the conversion's memory: past a quarter of it
// the recording gives up; the bands draw what they were given, and the rest
// is drawn on the whole page, directly, on one thread. So does a picture
// that places an image scaled or between pixels (see placeImage), or draws
// text that only cairo's own glyphs can draw (see drawText), from there on. Each band's groups take
// at most its own rows, all bands together at most one page more. The calls are freed by the last
// band to pass them.
#ifndef RAZORI_RENDERER_CAIRO_BANDS_H
#define RAZORI_RENDERER_CAIRO_BANDS_H

#include <cairo.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/core/budget.h"
#include "renderer/core/painter.h"

namespace razori::render {

// Whether a page of width x height pixels, its bands' groups and the
// record fit the memory limit (else it is drawn whole, directly).
bool BandsFit(int width, int height, uint64_t maxMemory);
// The rows of each band of a page `height` rows high. They depend on the
// page alone, never on the threads: the painter draws the top rows of
// these bands as cairo would draw them in a band on the whole page too
// (MarkColumns in cairo_painter.cpp), and should cairo still draw an
// edge pixel of a shape a band's edge cuts a shade apart from the uncut
// shape (under a clip of several rectangles, say), the page is the same
// in any number of threads. (A shape within its band is drawn without the
// band's clip, exactly as on the whole page.)
int BandRows(int height);
// The device rows [top, bottom) a device box can reach: antialiasing and
// the pixel an edge ends in take one more each way; a margin of two keeps
// clear of rounding.
void RowsOf(const DeviceBox& box, int* top, int* bottom);
// Threads to draw with: `asked`, or by the processors (at most 8) for 0.
int BandThreads(int asked);

// How each band's painter is made on its context.
using PainterMaker = std::function<std::unique_ptr<CairoPainter>(cairo_t* cr)>;

// Records the calls of one picture and draws them on `page` (an ARGB32
// image) in bands of BandRows rows.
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

    // Draws what is left to draw, the bands on threads, this one with
    // them; the time limit of `budget` stops every band (noted in it). The
    // first cairo failure of any band, or CAIRO_STATUS_SUCCESS.
    cairo_status_t finish(Budget& budget);

    // Bands of `rows` rows each rather than BandRows' (for tests; 0:
    // BandRows); before the first call only.
    void setBandRows(int rows);

    // Recorded calls, and whether the recording gave up (for tests).
    size_t recorded() const;
    bool direct() const { return direct_ != nullptr; }

    struct Call;

private:
    struct Chunk;
    struct Band;

    void record(Call call, size_t bytes);
    // Lets the bands have the calls recorded so far, up to the first group
    // still open (its end is not known yet); starts the bands' threads once
    // there is enough to draw.
    void publish();
    void startBands();
    // No more calls come: the bands draw what is published, this thread
    // with them, and their threads end. Their first cairo failure is kept.
    void stopBands();
    // A thread of the bands: takes the band furthest behind, replays a
    // slice of its calls, and again, until every band has drawn all there
    // is to draw.
    void drawBands();
    void drawSlice(Band& band, size_t limit);
    // Replays, on the whole page, the clip in force at call `drawnBefore`
    // and every call from there on.
    void replayWhole(CairoPainter& painter, size_t drawnBefore);
    Painter* target();
    // Gives up the record: the bands draw what they were given, the rest is
    // drawn on the whole page now, and what follows as it comes.
    void drawDirectly();

    cairo_surface_t* page_;
    int threads_;
    PainterMaker maker_;
    uint64_t maxBytes_;
    uint64_t bytes_ = 0;
    // The record: chunks of calls that never move once written, so that the
    // bands read them while more are recorded.
    std::vector<std::unique_ptr<Chunk>> chunks_;
    size_t size_ = 0;
    std::vector<size_t> openGroups_;
    // The last clip set, for the chunks' entry (null: none).
    std::shared_ptr<const Call> clip_;
    // The bands and their threads.
    std::vector<Band> bands_;
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable more_;
    std::atomic<size_t> published_{0};
    std::atomic<int> idle_{0};
    std::atomic<const Budget*> budget_{nullptr};
    size_t notified_ = 0;
    bool started_ = false, closed_ = false;  // closed_: under mutex_
    cairo_status_t bandStatus_ = CAIRO_STATUS_SUCCESS;
    // Once the record is given up: the whole page's context and painter.
    cairo_t* cr_ = nullptr;
    std::unique_ptr<CairoPainter> direct_;
    // Text is laid out by a painter of its own on this thread, on a
    // surface of a pixel of the page's format.
    cairo_t* layoutCr_ = nullptr;
    std::unique_ptr<CairoPainter> layout_;
};

}  // namespace razori::render

#endif
