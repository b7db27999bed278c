#include "renderer/cairo/bands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <variant>

namespace razori::render {

namespace {

// Bands of fewer rows are not worth their replay of every state call; more
// bands than threads keep the threads busy to the end when some rows hold
// more of the picture than others.
constexpr int kMinBandRows = 48;
constexpr int kMaxBands = 16;
// Threads when the caller leaves it to the processors.
constexpr unsigned kMaxChosenThreads = 8;
// The time limit is looked at every this many calls of a band.
constexpr size_t kCallsBetweenClockReads = 256;
// The record's chunks, in calls.
constexpr size_t kChunkCalls = 1024;
// The bands start once this many calls are recorded: a picture that gives
// up the record at once (text) starts no thread.
constexpr size_t kCallsBeforeBands = 256;
// A band is taken for at most this many calls, so that the threads go
// round every band; and for no fewer than this many while the picture is
// read, so that they do not wake for every call.
constexpr size_t kSliceCalls = 2048;
constexpr size_t kLeastSliceCalls = 64;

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
struct TextCall {
    PreparedText text;
};

}  // namespace

void RowsOf(const DeviceBox& box, int* top, int* bottom) {
    constexpr double kMargin = 2;
    const double t = std::floor(box.top) - kMargin, b = std::ceil(box.bottom) + kMargin;
    *top = std::isfinite(t) ? static_cast<int>(std::clamp(t, -1e9, 1e9)) : -(1 << 30);
    *bottom = std::isfinite(b) ? static_cast<int>(std::clamp(b, -1e9, 1e9)) : 1 << 30;
    if (!(box.top <= box.bottom)) *top = *bottom = 0;  // an empty box reaches nothing
}

namespace {

constexpr int kAllTop = -(1 << 30), kAllBottom = 1 << 30;

}  // namespace

struct BandedDrawing::Call {
    std::variant<FillCall, PageCall, GroupCall, EndGroupCall, ImageCall, ClipCall, ResetClipCall,
                 TextCall>
        what;
    int top = kAllTop, bottom = kAllBottom;  // device rows it can reach
};

struct BandedDrawing::Chunk {
    Chunk(size_t at, std::shared_ptr<const Call> clip, int bands)
        : first(at), entryClip(std::move(clip)), bandsLeft(bands) {
        calls.reserve(kChunkCalls);
    }
    // Written by the recording thread only below the published count's
    // reach, read by the bands only below it; never reallocated.
    std::vector<Call> calls;
    const size_t first;                           // the index of its first call
    const std::shared_ptr<const Call> entryClip;  // the clip in force at `first`
    Chunk* next = nullptr;
    // Bands yet to pass it: the last frees its calls.
    std::atomic<int> bandsLeft;
    bool freed = false;  // by that band; read once the bands' threads end
};

struct BandedDrawing::Band {
    int top = 0, bottom = 0;
    // Its own view of the page and painter, made by the first thread to
    // take it. Owned by whichever thread has taken it (under mutex_).
    cairo_surface_t* view = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<CairoPainter> painter;
    Chunk* chunk = nullptr;  // the chunk of call `next`
    size_t next = 0;         // the next call to replay
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    bool taken = false, stopped = false;  // under mutex_
};

bool BandsFit(int width, int height, uint64_t maxMemory) {
    // The page, its bands' groups (at most a page more) and the record.
    const double pageBytes = 4.0 * std::max(0, width) * std::max(0, height);
    return 2 * pageBytes + double(maxMemory) / 4 <= double(maxMemory);
}

int BandRows(int height) {
    // Bands of the same rows, each at least the least.
    const int bands = std::clamp(height / kMinBandRows, 1, kMaxBands);
    return std::max(1, (height + bands - 1) / bands);
}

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
      maxBytes_(limits.maxMemory / 4) {
    setBandRows(0);
}

void BandedDrawing::setBandRows(int rows) {
    if (size_ > 0 || direct_) return;  // the bands are laid out before the first call
    const int height = std::max(0, cairo_image_surface_get_height(page_));
    if (rows <= 0) rows = BandRows(height);
    bands_.clear();
    bands_.resize(static_cast<size_t>((height + rows - 1) / rows));
    for (size_t b = 0; b < bands_.size(); ++b) {
        bands_[b].top = static_cast<int>(b) * rows;
        bands_[b].bottom = std::min(height, bands_[b].top + rows);
    }
}

BandedDrawing::~BandedDrawing() {
    stopBands();
    direct_.reset();
    if (cr_) cairo_destroy(cr_);
    // The record's text holds the layout's glyph images.
    chunks_.clear();
    layout_.reset();
    if (layoutCr_) cairo_destroy(layoutCr_);
}

Painter* BandedDrawing::target() { return direct_.get(); }

size_t BandedDrawing::recorded() const { return size_; }

void BandedDrawing::record(Call call, size_t bytes) {
    if (direct_) return;
    bytes_ += bytes;
    if (chunks_.empty() || chunks_.back()->calls.size() == kChunkCalls) {
        // A chunk's calls count from the start, the last chunk's too.
        bytes_ += kChunkCalls * sizeof(Call);
        auto chunk = std::make_unique<Chunk>(size_, clip_, static_cast<int>(bands_.size()));
        // Published with the calls that reach into it.
        if (!chunks_.empty()) chunks_.back()->next = chunk.get();
        chunks_.push_back(std::move(chunk));
    }
    chunks_.back()->calls.push_back(std::move(call));
    ++size_;
    if (bytes_ > maxBytes_) return drawDirectly();
    publish();
}

void BandedDrawing::publish() {
    const size_t limit = openGroups_.empty() ? size_ : openGroups_.front();
    if (limit == published_.load(std::memory_order_relaxed)) return;
    published_.store(limit);
    if (!started_) {
        if (limit >= kCallsBeforeBands) startBands();
        return;
    }
    // A thread that waits counts itself idle before it looks at the count
    // again, and waits under the lock: it sees this count or is woken.
    if (limit >= notified_ + kLeastSliceCalls && idle_.load() > 0) {
        notified_ = limit;
        { std::lock_guard lock(mutex_); }
        more_.notify_all();
    }
}

void BandedDrawing::startBands() {
    started_ = true;
    cairo_surface_flush(page_);
    for (Band& band : bands_) band.chunk = chunks_.front().get();
    // This thread reads the picture meanwhile, and joins the bands at the
    // end.
    const int workers = std::min(threads_, static_cast<int>(bands_.size())) - 1;
    try {
        for (int t = 0; t < workers; ++t) pool_.emplace_back([this] { drawBands(); });
    } catch (const std::system_error&) {
        // Fewer threads draw the bands.
    }
}

void BandedDrawing::stopBands() {
    if (!started_) return;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    more_.notify_all();
    drawBands();
    for (std::thread& t : pool_) t.join();
    pool_.clear();
    for (Band& band : bands_) {
        if (band.cr) {
            band.painter.reset();
            if (band.status == CAIRO_STATUS_SUCCESS) band.status = cairo_status(band.cr);
            cairo_destroy(band.cr);
            band.cr = nullptr;
        }
        if (band.view) {
            cairo_surface_finish(band.view);
            cairo_surface_destroy(band.view);
            band.view = nullptr;
        }
        if (bandStatus_ == CAIRO_STATUS_SUCCESS) bandStatus_ = band.status;
    }
    cairo_surface_mark_dirty(page_);
    started_ = false;
}

void BandedDrawing::drawBands() {
    std::unique_lock lock(mutex_);
    bool idle = false;
    for (;;) {
        const size_t limit = published_.load();
        const size_t least = closed_ ? 1 : kLeastSliceCalls;
        Band* pick = nullptr;
        for (Band& band : bands_)
            if (!band.taken && !band.stopped && band.next + least <= limit &&
                (!pick || band.next < pick->next))
                pick = &band;
        if (!pick) {
            if (closed_) break;
            if (idle) {
                more_.wait(lock);
            } else {
                idle = true;
                ++idle_;
            }
            continue;
        }
        if (idle) {
            idle = false;
            --idle_;
        }
        pick->taken = true;
        lock.unlock();
        drawSlice(*pick, limit);
        lock.lock();
        pick->taken = false;
    }
    if (idle) --idle_;
}

void BandedDrawing::drawSlice(Band& band, size_t limit) {
    // No exception may leave a thread: a band that runs out of memory
    // fails the page as cairo's own failures do.
    try {
        if (!band.cr) {
            const int width = cairo_image_surface_get_width(page_);
            const int height = cairo_image_surface_get_height(page_);
            band.view = cairo_image_surface_create_for_data(cairo_image_surface_get_data(page_),
                                                            CAIRO_FORMAT_ARGB32, width, height,
                                                            cairo_image_surface_get_stride(page_));
            band.cr = cairo_create(band.view);
            band.painter = maker_(band.cr);
            band.painter->keepToRows(band.top, band.bottom);
        }
    } catch (const std::bad_alloc&) {
        band.status = CAIRO_STATUS_NO_MEMORY;
    }
    if (band.status != CAIRO_STATUS_SUCCESS) {
        std::lock_guard lock(mutex_);
        band.stopped = true;
        return;
    }
    const Budget* budget = budget_.load();
    const bool timed = budget && budget->limits().seconds > 0;
    CairoPainter& painter = *band.painter;
    const int top = band.top, bottom = band.bottom;
    const size_t end = std::min(limit, band.next + kSliceCalls);
    bool stop = false;
    try {
        for (size_t i = band.next; i < end; ++i) {
            if (timed && i % kCallsBetweenClockReads == 0 &&
                budget->elapsedSeconds() > budget->limits().seconds) {
                stop = true;
                break;
            }
            // A chunk all bands have passed is freed by the last of them.
            while (i >= band.chunk->first + kChunkCalls) {
                Chunk* passed = band.chunk;
                band.chunk = passed->next;
                if (passed->bandsLeft.fetch_sub(1) == 1) {
                    std::vector<Call>().swap(passed->calls);
                    passed->freed = true;
                }
            }
            const Call& call = band.chunk->calls.data()[i - band.chunk->first];
            const bool reaches = call.top < bottom && call.bottom > top;
            if (reaches) painter.mayLeaveRows(call.top < top || call.bottom > bottom);
            std::visit(
                [&](const auto& c) {
                    using T = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<T, FillCall>) {
                        if (reaches) painter.fill(c.path, c.source, c.rule);
                    } else if constexpr (std::is_same_v<T, PageCall>) {
                        painter.paintPage(c.color, c.alpha);
                    } else if constexpr (std::is_same_v<T, GroupCall>) {
                        // A group that cannot reach the band is left out
                        // whole (its end is published with it).
                        if (!reaches && c.end > i)
                            i = c.end;
                        else
                            painter.beginGroup(c.touched, c.blend);
                    } else if constexpr (std::is_same_v<T, EndGroupCall>) {
                        painter.endGroup();
                    } else if constexpr (std::is_same_v<T, ImageCall>) {
                        if (reaches) painter.placeImage(c.image, c.box, c.user);
                    } else if constexpr (std::is_same_v<T, TextCall>) {
                        if (reaches) painter.drawPrepared(c.text);
                    } else if constexpr (std::is_same_v<T, ClipCall>) {
                        painter.clipTo(c.boxes, c.user);
                    } else {
                        painter.resetClip();
                    }
                },
                call.what);
            band.next = i + 1;
        }
    } catch (const std::bad_alloc&) {
        band.status = CAIRO_STATUS_NO_MEMORY;
        stop = true;
    }
    if (stop) {
        std::lock_guard lock(mutex_);
        band.stopped = true;
    }
}

void BandedDrawing::replayWhole(CairoPainter& painter, size_t drawnBefore) {
    bool entered = false;
    for (const std::unique_ptr<Chunk>& chunk : chunks_) {
        if (chunk->freed) continue;
        if (!entered) {
            entered = true;
            if (chunk->entryClip)
                painter.clipTo(std::get<ClipCall>(chunk->entryClip->what).boxes,
                               std::get<ClipCall>(chunk->entryClip->what).user);
        }
        for (size_t k = 0; k < chunk->calls.size(); ++k) {
            const bool drawn = chunk->first + k < drawnBefore;
            std::visit(
                [&](const auto& c) {
                    using T = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<T, FillCall>) {
                        if (!drawn) painter.fill(c.path, c.source, c.rule);
                    } else if constexpr (std::is_same_v<T, PageCall>) {
                        if (!drawn) painter.paintPage(c.color, c.alpha);
                    } else if constexpr (std::is_same_v<T, GroupCall>) {
                        if (!drawn) painter.beginGroup(c.touched, c.blend);
                    } else if constexpr (std::is_same_v<T, EndGroupCall>) {
                        if (!drawn) painter.endGroup();
                    } else if constexpr (std::is_same_v<T, ImageCall>) {
                        if (!drawn) painter.placeImage(c.image, c.box, c.user);
                    } else if constexpr (std::is_same_v<T, TextCall>) {
                        if (!drawn) painter.drawPrepared(c.text);
                    } else if constexpr (std::is_same_v<T, ClipCall>) {
                        painter.clipTo(c.boxes, c.user);
                    } else {
                        painter.resetClip();
                    }
                },
                chunk->calls[k].what);
        }
    }
}

void BandedDrawing::drawDirectly() {
    if (direct_) return;
    // The bands draw what they have; groups left open are not theirs.
    const size_t drawn = started_ ? published_.load() : 0;
    stopBands();
    cr_ = cairo_create(page_);
    direct_ = maker_(cr_);
    // A group left open in the record is open on the page now, and closed
    // there when its end comes.
    replayWhole(*direct_, drawn);
    openGroups_.clear();
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
    clip_.reset();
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
    openGroups_.push_back(size_);
    record(std::move(call), 0);
}

void BandedDrawing::endGroup() {
    if (Painter* p = target()) return p->endGroup();
    if (openGroups_.empty()) return;
    const size_t begin = openGroups_.back();
    // Not yet published: the bands wait for its end.
    for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk)
        if (begin >= (*chunk)->first) {
            std::get<GroupCall>((*chunk)->calls[begin - (*chunk)->first].what).end = size_;
            break;
        }
    openGroups_.pop_back();
    record({EndGroupCall{}}, 0);
}
void BandedDrawing::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    if (Painter* p = target()) return p->drawText(run, font, user);
    // The run is laid out and its glyphs rendered here, once, and the bands
    // compose the glyph images it holds: cairo's scaled fonts, shared by
    // every context that asks for the same font, do not stand their glyph
    // caches being filled from several threads at once. Text that only
    // cairo's glyphs draw (under a clip of the picture's, in a group,
    // outlined) is drawn on the whole page.
    const int width = cairo_image_surface_get_width(page_);
    const int height = cairo_image_surface_get_height(page_);
    const bool clipped = clip_ != nullptr;
    if (!layout_ && !clipped && openGroups_.empty()) {
        cairo_surface_t* pixel =
            cairo_image_surface_create(cairo_image_surface_get_format(page_), 1, 1);
        layoutCr_ = cairo_create(pixel);
        cairo_surface_destroy(pixel);
        layout_ = maker_(layoutCr_);
    }
    Call call{TextCall{}};
    PreparedText& text = std::get<TextCall>(call.what).text;
    const size_t madeBefore = layout_ ? layout_->madeGlyphBytes() : 0;
    if (clipped || !openGroups_.empty() ||
        !layout_->prepareText(run, font, user, width, height, &text)) {
        drawDirectly();
        return target()->drawText(run, font, user);
    }
    if (text.steps.empty()) return;
    RowsOf({0, text.top, double(width), text.bottom}, &call.top, &call.bottom);
    size_t bytes = layout_->madeGlyphBytes() - madeBefore;
    for (const PreparedText::Step& step : text.steps)
        bytes += sizeof(step) + step.glyphs.glyphs.size() * sizeof(step.glyphs.glyphs[0]);
    record(std::move(call), bytes);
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
    Call call{ClipCall{{boxes.begin(), boxes.end()}, user}};
    clip_ = std::make_shared<const Call>(call);
    record(std::move(call), boxes.size() * sizeof(Box));
}

void BandedDrawing::resetClip() {
    if (Painter* p = target()) return p->resetClip();
    clip_.reset();
    record({ResetClipCall{}}, 0);
}

cairo_status_t BandedDrawing::finish(Budget& budget) {
    // A group left open at the end is closed as the painter would be.
    while (!openGroups_.empty()) endGroup();
    if (direct_) {
        direct_.reset();
        cairo_status_t status = cairo_status(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        return bandStatus_ != CAIRO_STATUS_SUCCESS ? bandStatus_ : status;
    }
    budget_.store(&budget);
    if (!started_ && size_ > 0) startBands();
    stopBands();
    if (budget.limits().seconds > 0 && budget.elapsedSeconds() > budget.limits().seconds)
        budget.leaveOut("the drawing took longer than " + std::to_string(budget.limits().seconds) +
                        " s and stops there; the rest of the picture is not drawn");
    return bandStatus_;
}

}  // namespace razori::render
