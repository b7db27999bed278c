#include "renderer/cairo/bands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <variant>

namespace razori::render {

namespace {

// Bands of fewer rows are not worth their replay; more bands than this
// would replay every text run too often.
constexpr int kMinBandRows = 128;
constexpr int kMaxBands = 8;
// Threads when the caller leaves it to the processors.
constexpr unsigned kMaxChosenThreads = 8;
// The time limit is looked at every this many calls of a band.
constexpr size_t kCallsBetweenClockReads = 256;

struct FillCall {
    Path path;
    Source source;
    FillRule rule;
};
struct PageCall {
    Color color;
    double alpha;
};
struct GroupCall {
    DeviceBox touched;
    Blend blend;
    size_t end = 0;  // the index of its endGroup
};
struct EndGroupCall {};
struct ImageCall {
    ImageRef image;
    Box box;
    Matrix user;
};
struct ClipCall {
    std::vector<Box> boxes;
    Matrix user;
};
struct ResetClipCall {};

// Rows a device box can reach: antialiasing and the pixel an edge ends in
// take one more each way; a margin of two keeps clear of rounding.
void RowsOf(const DeviceBox& box, int* top, int* bottom) {
    constexpr double kMargin = 2;
    const double t = std::floor(box.top) - kMargin, b = std::ceil(box.bottom) + kMargin;
    *top = std::isfinite(t) ? static_cast<int>(std::clamp(t, -1e9, 1e9)) : -(1 << 30);
    *bottom = std::isfinite(b) ? static_cast<int>(std::clamp(b, -1e9, 1e9)) : 1 << 30;
    if (!(box.top <= box.bottom)) *top = *bottom = 0;  // an empty box reaches nothing
}

constexpr int kAllTop = -(1 << 30), kAllBottom = 1 << 30;

}  // namespace

struct BandedDrawing::Call {
    std::variant<FillCall, PageCall, GroupCall, EndGroupCall, ImageCall, ClipCall, ResetClipCall>
        what;
    int top = kAllTop, bottom = kAllBottom;  // device rows it can reach
};

bool BandsFit(int width, int height, uint64_t maxMemory) {
    // The page, its bands' groups (at most a page more) and the record.
    const double pageBytes = 4.0 * std::max(0, width) * std::max(0, height);
    return 2 * pageBytes + double(maxMemory) / 4 <= double(maxMemory);
}

int BandRows(int height) { return std::max(kMinBandRows, (height + kMaxBands - 1) / kMaxBands); }

int BandThreads(int asked) {
    if (asked > 0) return asked;
    return static_cast<int>(
        std::min<unsigned>(kMaxChosenThreads, std::max(1u, std::thread::hardware_concurrency())));
}

BandedDrawing::BandedDrawing(cairo_surface_t* page, int threads, PainterMaker maker,
                             const Limits& limits)
    : page_(page),
      threads_(BandThreads(threads)),
      maker_(std::move(maker)),
      maxBytes_(limits.maxMemory / 4) {}

BandedDrawing::~BandedDrawing() {
    direct_.reset();
    if (cr_) cairo_destroy(cr_);
}

Painter* BandedDrawing::target() { return direct_.get(); }

size_t BandedDrawing::recorded() const { return calls_.size(); }

void BandedDrawing::record(Call call, size_t bytes) {
    if (direct_) return;
    bytes_ += bytes + sizeof(Call);
    calls_.push_back(std::move(call));
    if (bytes_ > maxBytes_) drawDirectly();
}

void BandedDrawing::drawDirectly() {
    if (direct_) return;
    cr_ = cairo_create(page_);
    direct_ = maker_(cr_);
    // A group left open in the record is open on the page now, and closed
    // there when its end comes.
    replay(*direct_, nullptr, kAllTop, kAllBottom, nullptr);
    openGroups_.clear();
    calls_.clear();
    calls_.shrink_to_fit();
}

void BandedDrawing::paintPage(Color color, double alpha) {
    if (Painter* p = target()) return p->paintPage(color, alpha);
    record({PageCall{color, alpha}}, 0);
}

void BandedDrawing::fill(const Path& path, const Source& source, FillRule rule) {
    if (Painter* p = target()) return p->fill(path, source, rule);
    Call call{FillCall{path, source, rule}};
    RowsOf(Extents(path), &call.top, &call.bottom);
    size_t bytes = path.ops.size() * sizeof(PathOp);
    if (source.tile) bytes += source.tile->pixels.size() * sizeof(uint32_t);
    record(std::move(call), bytes);
}

void BandedDrawing::beginGroup(const DeviceBox& touched, Blend blend) {
    if (Painter* p = target()) return p->beginGroup(touched, blend);
    Call call{GroupCall{touched, blend}};
    RowsOf(touched, &call.top, &call.bottom);
    openGroups_.push_back(calls_.size());
    record(std::move(call), 0);
}

void BandedDrawing::endGroup() {
    if (Painter* p = target()) return p->endGroup();
    if (openGroups_.empty()) return;
    std::get<GroupCall>(calls_[openGroups_.back()].what).end = calls_.size();
    openGroups_.pop_back();
    record({EndGroupCall{}}, 0);
}

void BandedDrawing::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    // Text is drawn on the whole page: each band's painter would lay out
    // and render its glyphs anew in caches of its own, and cairo's scaled
    // fonts, shared by every context that asks for the same font, do not
    // stand their glyph caches being filled from several threads at once.
    drawDirectly();
    target()->drawText(run, font, user);
}

void BandedDrawing::placeImage(const ImageRef& image, const Box& box, const Matrix& user) {
    // An image scaled or placed between pixels is sampled by pixman in a
    // fixed-point transform that cairo fits to the area drawn, which a band
    // narrows: it could come out a little different in bands. Such a page
    // is drawn whole.
    const double sx = image->width > 0 ? box.width() / image->width : 0;
    const double sy = image->height > 0 ? box.height() / image->height : 0;
    const Point origin = user.apply({box.left, box.top});
    const bool copied = user.xx * sx == 1 && user.yy * sy == 1 && user.xy == 0 && user.yx == 0 &&
                        origin.x == std::floor(origin.x) && origin.y == std::floor(origin.y);
    if (!copied) drawDirectly();
    if (Painter* p = target()) return p->placeImage(image, box, user);
    Call call{ImageCall{image, box, user}};
    DeviceBox reach = DeviceBox::None();
    for (Point c : {Point{box.left, box.top}, Point{box.right, box.top},
                    Point{box.left, box.bottom}, Point{box.right, box.bottom}})
        reach.add(user.apply(c));
    RowsOf(reach, &call.top, &call.bottom);
    record(std::move(call), image->pixels.size() * sizeof(uint32_t));
}

void BandedDrawing::clipTo(std::span<const Box> boxes, const Matrix& user) {
    if (Painter* p = target()) return p->clipTo(boxes, user);
    record({ClipCall{{boxes.begin(), boxes.end()}, user}}, boxes.size() * sizeof(Box));
}

void BandedDrawing::resetClip() {
    if (Painter* p = target()) return p->resetClip();
    record({ResetClipCall{}}, 0);
}

void BandedDrawing::replay(Painter& painter, CairoPainter* band, int top, int bottom,
                           const Budget* budget) const {
    const bool timed = budget && budget->limits().seconds > 0;
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (timed && i % kCallsBetweenClockReads == 0 &&
            budget->elapsedSeconds() > budget->limits().seconds)
            return;
        const Call& call = calls_[i];
        const bool reaches = call.top < bottom && call.bottom > top;
        if (band && reaches) band->mayLeaveRows(call.top < top || call.bottom > bottom);
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, FillCall>) {
                    if (reaches) painter.fill(c.path, c.source, c.rule);
                } else if constexpr (std::is_same_v<T, PageCall>) {
                    painter.paintPage(c.color, c.alpha);
                } else if constexpr (std::is_same_v<T, GroupCall>) {
                    // A group that cannot reach the band is left out whole.
                    if (!reaches && c.end > i)
                        i = c.end;
                    else
                        painter.beginGroup(c.touched, c.blend);
                } else if constexpr (std::is_same_v<T, EndGroupCall>) {
                    painter.endGroup();
                } else if constexpr (std::is_same_v<T, ImageCall>) {
                    if (reaches) painter.placeImage(c.image, c.box, c.user);
                } else if constexpr (std::is_same_v<T, ClipCall>) {
                    painter.clipTo(c.boxes, c.user);
                } else {
                    painter.resetClip();
                }
            },
            call.what);
    }
}

cairo_status_t BandedDrawing::finish(Budget& budget) {
    // A group left open at the end is closed as the painter would be.
    while (!openGroups_.empty()) endGroup();
    if (direct_) {
        direct_.reset();
        cairo_status_t status = cairo_status(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        return status;
    }
    const int width = cairo_image_surface_get_width(page_);
    const int height = cairo_image_surface_get_height(page_);
    const int stride = cairo_image_surface_get_stride(page_);
    cairo_surface_flush(page_);
    unsigned char* data = cairo_image_surface_get_data(page_);
    const int rows = bandRows_ > 0 ? bandRows_ : BandRows(height);
    const int bands = (height + rows - 1) / rows;
    std::vector<cairo_status_t> status(static_cast<size_t>(bands), CAIRO_STATUS_SUCCESS);
    auto drawBand = [&](int band) {
        const int top = band * rows, bottom = std::min(height, top + rows);
        cairo_surface_t* view =
            cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
        cairo_t* cr = cairo_create(view);
        cairo_status_t drawn = CAIRO_STATUS_SUCCESS;
        // No exception may leave a thread: a band that runs out of memory
        // fails the page as cairo's own failures do.
        try {
            std::unique_ptr<CairoPainter> painter = maker_(cr);
            painter->keepToRows(top, bottom);
            replay(*painter, painter.get(), top, bottom, &budget);
        } catch (const std::bad_alloc&) {
            drawn = CAIRO_STATUS_NO_MEMORY;
        }
        status[static_cast<size_t>(band)] =
            drawn != CAIRO_STATUS_SUCCESS ? drawn : cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_finish(view);
        cairo_surface_destroy(view);
    };
    std::atomic<int> next{0};
    auto work = [&] {
        for (int band = next++; band < bands; band = next++) drawBand(band);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads_, bands); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    cairo_surface_mark_dirty(page_);
    if (budget.limits().seconds > 0 && budget.elapsedSeconds() > budget.limits().seconds)
        budget.leaveOut("the drawing took longer than " + std::to_string(budget.limits().seconds) +
                        " s and stops there; the rest of the picture is not drawn");
    for (cairo_status_t s : status)
        if (s != CAIRO_STATUS_SUCCESS) return s;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace razori::render
