#include "razori/picture/region_rects.h"

#include <algorithm>

#include "razori/input/input_buffer.h"
#include "razori/input/record_sizes.h"

namespace razori {

namespace {

constexpr int32_t kEndMark = 0x7FFF;

// Inversion points (and spans) a region of `length` bytes can hold at most,
// with room to spare for a span closed by the box's right edge.
uint32_t MaxPoints(uint32_t length) {
    return (length > kRectBytes ? (length - kRectBytes) / 2 : 0) + 2;
}

// Hands out pieces of the caller's work area.
struct Work {
    int32_t* next;
    int32_t* take(uint32_t words) {
        int32_t* piece = next;
        next += words;
        return piece;
    }
};

// A row: spans [left, right) in increasing order, not touching.
struct Row {
    int32_t* spans;  // left, right, left, right ...
    uint32_t count = 0;
    int32_t left(uint32_t i) const { return spans[2 * i]; }
    int32_t right(uint32_t i) const { return spans[2 * i + 1]; }
    void add(int32_t l, int32_t r) {
        if (l >= r) return;
        // A span that meets the last one continues it.
        if (count > 0 && spans[2 * count - 1] >= l) {
            spans[2 * count - 1] = std::max(spans[2 * count - 1], r);
            return;
        }
        spans[2 * count] = l;
        spans[2 * count + 1] = r;
        ++count;
    }
};

// Carries each span down while the rows below have it too, and sends the
// rectangle once it ends.
class Coalescer {
public:
    Coalescer(Work& work, uint32_t capacity, uint32_t maxRects, RectSink sink)
        : open_(work.take(3 * capacity)),
          next_(work.take(3 * capacity)),
          maxRects_(maxRects),
          sink_(sink) {}

    // The rows from y0 to y1 are `row`.
    void band(int32_t y0, int32_t y1, const Row& row) {
        if (y0 >= y1) return;
        if (y0 != bottom_) closeAll();
        uint32_t kept = 0, i = 0;
        for (uint32_t j = 0; j < row.count; ++j) {
            while (i < count_ && open_[3 * i] < row.left(j)) close(i++);
            if (i < count_ && open_[3 * i] == row.left(j) && open_[3 * i + 1] == row.right(j)) {
                keep(kept++, open_[3 * i], open_[3 * i + 1], open_[3 * i + 2]);
                ++i;
            } else {
                keep(kept++, row.left(j), row.right(j), y0);
            }
        }
        while (i < count_) close(i++);
        std::swap(open_, next_);
        count_ = kept;
        bottom_ = y1;
    }

    RegionRectsResult finish() {
        closeAll();
        return {sent_, tooMany_};
    }

private:
    void keep(uint32_t at, int32_t l, int32_t r, int32_t top) {
        next_[3 * at] = l;
        next_[3 * at + 1] = r;
        next_[3 * at + 2] = top;
    }
    void close(uint32_t i) {
        if (sent_ == maxRects_) {
            tooMany_ = true;
            return;
        }
        ++sent_;
        sink_.take(sink_.context,
                   VoRect{open_[3 * i], open_[3 * i + 2], open_[3 * i + 1], bottom_});
    }
    void closeAll() {
        for (uint32_t i = 0; i < count_; ++i) close(i);
        count_ = 0;
    }

    int32_t* open_;  // left, right, top of each span being carried down
    int32_t* next_;
    uint32_t count_ = 0;
    int32_t bottom_ = 0;
    uint32_t maxRects_;
    RectSink sink_;
    uint32_t sent_ = 0;
    bool tooMany_ = false;
};

uint32_t CoalescerWords(uint32_t spans) { return 6 * spans; }

// Reads the scan lines and calls band(y0, y1, row) for every run of rows,
// top to bottom, cut to the bounding box; rows outside the region are not
// reported.
class LineReader {
public:
    LineReader(const uint8_t* data, uint32_t length, Work& work)
        : data_(data),
          length_(length),
          points_(MaxPoints(length)),
          active_(work.take(points_)),
          merged_(work.take(points_)),
          line_(work.take(points_)),
          row_{work.take(2 * points_)} {
        box_ = RegionBounds(data, length);
    }

    // The reading stopped because the region takes more work than its size
    // allows (see RegionWorkLimit).
    bool overWork() const { return steps_ > RegionWorkLimit(length_); }

    static uint32_t Words(uint32_t length) { return 5 * MaxPoints(length); }

    template <typename Band>
    void read(Band&& band) {
        if (box_.right <= box_.left || box_.bottom <= box_.top) return;
        if (length_ <= kRectBytes + 1) {  // a rectangular region
            row_.count = 0;
            row_.add(box_.left, box_.right);
            band(box_.top, box_.bottom, row_);
            return;
        }
        uint32_t at = kRectBytes;
        int32_t y = box_.top;  // rows above the first line are empty
        while (at + 2 <= length_ && y < box_.bottom && !overWork()) {
            int32_t lineY = SignedWordOf(data_ + at);
            at += 2;
            if (lineY == kEndMark) break;
            uint32_t n = 0;
            while (at + 2 <= length_) {
                int32_t x = SignedWordOf(data_ + at);
                at += 2;
                if (x == kEndMark) break;
                if (n < points_) line_[n++] = std::clamp(x, box_.left, box_.right);
            }
            // The rows down to this line keep the spans so far. A line above
            // the previous one changes the rows from the previous one on.
            lineY = std::max(lineY, y);
            emit(band, y, std::min(lineY, box_.bottom));
            y = lineY;
            apply(n);
        }
        // Well-formed data end with no span left; what is left of others
        // runs to the bottom of the box.
        emit(band, y, box_.bottom);
    }

private:
    template <typename Band>
    void emit(Band& band, int32_t y0, int32_t y1) {
        steps_ += row_.count;
        y0 = std::max(y0, box_.top);
        if (y0 < y1 && row_.count > 0) band(y0, y1, row_);
    }

    // Inverts the line's points in the set in force (a point met twice
    // cancels) and makes the row they give.
    void apply(uint32_t n) {
        // Well-formed lines are in order already: the sort then only looks.
        if (!std::is_sorted(line_, line_ + n)) std::sort(line_, line_ + n);
        steps_ += count_ + n;
        uint32_t i = 0, j = 0, m = 0;
        while (i < count_ || j < n) {
            int32_t x;
            if (j == n || (i < count_ && active_[i] < line_[j])) {
                x = active_[i++];
            } else if (i == count_ || line_[j] < active_[i]) {
                x = line_[j++];
            } else {  // in both: inverted back out
                ++i;
                ++j;
                continue;
            }
            // A point met twice within the line cancels too.
            if (m > 0 && merged_[m - 1] == x)
                --m;
            else if (m < points_)
                merged_[m++] = x;
        }
        std::swap(active_, merged_);
        count_ = m;
        row_.count = 0;
        for (uint32_t k = 0; k < count_; k += 2)
            row_.add(active_[k], k + 1 < count_ ? active_[k + 1] : box_.right);
    }

    const uint8_t* data_;
    uint32_t length_;
    uint32_t points_;
    int32_t* active_;
    int32_t* merged_;
    int32_t* line_;
    uint32_t count_ = 0;
    Row row_;
    VoRect box_{};
    uint64_t steps_ = 0;
};

// ------------------------------------------------------------- framing

// The region's rows as kept for framing: bands of rows with their spans.
struct Bands {
    struct Band {
        int32_t y0, y1;
        uint32_t first, count;  // spans[first .. first + count)
    };
    Band* bands;
    uint32_t bandCount = 0;
    uint32_t maxBands;
    int32_t* spans;
    uint32_t spanCount = 0;
    bool full = false;

    void add(int32_t y0, int32_t y1, const Row& row) {
        if (bandCount == maxBands || spanCount + row.count > kFrameRowSpans) {
            full = true;
            return;
        }
        bands[bandCount++] = {y0, y1, spanCount, row.count};
        for (uint32_t i = 0; i < 2 * row.count; ++i) spans[2 * spanCount + i] = row.spans[i];
        spanCount += row.count;
    }
    Row rowOf(uint32_t b) const {
        Row row{spans + 2 * bands[b].first};
        row.count = bands[b].count;
        return row;
    }
};

// Band records are four words.
uint32_t BandWords(uint32_t length) { return 4 * MaxPoints(length); }

// Of a and b, what both hold.
void Intersect(const Row& a, const Row& b, Row* out) {
    out->count = 0;
    uint32_t i = 0, j = 0;
    while (i < a.count && j < b.count) {
        int32_t l = std::max(a.left(i), b.left(j));
        int32_t r = std::min(a.right(i), b.right(j));
        out->add(l, r);
        if (a.right(i) < b.right(j))
            ++i;
        else
            ++j;
    }
}

// Of a, what b does not hold.
void Subtract(const Row& a, const Row& b, Row* out) {
    out->count = 0;
    uint32_t j = 0;
    for (uint32_t i = 0; i < a.count; ++i) {
        int32_t l = a.left(i);
        const int32_t r = a.right(i);
        while (j < b.count && b.right(j) <= l) ++j;
        uint32_t k = j;
        while (k < b.count && b.left(k) < r) {
            out->add(l, b.left(k));
            l = std::max(l, b.right(k));
            ++k;
        }
        out->add(l, r);
    }
}

}  // namespace

VoRect RegionBounds(const uint8_t* data, uint32_t length) {
    if (length < kRectBytes) return VoRect{0, 0, 0, 0};
    return RectOf(data);
}

uint32_t RegionWorkWords(uint32_t length) {
    return LineReader::Words(length) + CoalescerWords(MaxPoints(length));
}

RegionRectsResult RegionRects(const uint8_t* data, uint32_t length, int32_t* work,
                              uint32_t maxRects, RectSink sink) {
    Work w{work};
    LineReader reader(data, length, w);
    Coalescer rects(w, MaxPoints(length), maxRects, sink);
    reader.read([&](int32_t y0, int32_t y1, const Row& row) { rects.band(y0, y1, row); });
    RegionRectsResult result = rects.finish();
    if (reader.overWork()) result.tooMany = true;
    return result;
}

uint32_t RegionFrameWorkWords(uint32_t length) {
    const uint32_t points = MaxPoints(length);
    // The reader, the bands and their spans, three rows of work and a
    // coalescer for rows of up to twice the spans of a band.
    return LineReader::Words(length) + BandWords(length) + 2 * kFrameRowSpans + 3 * 4 * points +
           CoalescerWords(2 * points);
}

RegionRectsResult RegionFrameRects(const uint8_t* data, uint32_t length, int32_t penWidth,
                                   int32_t penHeight, int32_t* work, uint32_t maxRects,
                                   RectSink sink) {
    Work w{work};
    const uint32_t points = MaxPoints(length);
    LineReader reader(data, length, w);
    Bands kept{reinterpret_cast<Bands::Band*>(w.take(BandWords(length))), 0, points,
               w.take(2 * kFrameRowSpans)};
    static_assert(sizeof(Bands::Band) == 4 * sizeof(int32_t));
    reader.read([&](int32_t y0, int32_t y1, const Row& row) { kept.add(y0, y1, row); });
    if (kept.full || reader.overWork()) return {0, true};

    Row window{w.take(4 * points)}, inner{w.take(4 * points)}, frame{w.take(4 * points)};
    Coalescer rects(w, 2 * points, maxRects, sink);
    const int32_t dx = std::max(penWidth, 0), dy = std::max(penHeight, 0);
    const uint32_t n = kept.bandCount;

    // A pen as wide or as tall as the region leaves nothing inset: the frame
    // is the whole region.
    const VoRect box = RegionBounds(data, length);
    if (int64_t{2} * dx >= int64_t{box.right} - box.left ||
        int64_t{2} * dy >= int64_t{box.bottom} - box.top) {
        for (uint32_t b = 0; b < n; ++b)
            rects.band(kept.bands[b].y0, kept.bands[b].y1, kept.rowOf(b));
        return rects.finish();
    }

    // Each band is compared with the bands within the pen's height of it.
    if (static_cast<uint64_t>(n) * std::min<uint64_t>(n, 2u * static_cast<uint64_t>(dy) + 1) >
        RegionWorkLimit(length))
        return {0, true};

    // The inset region changes only where a band edge is dy rows away, so
    // each band is cut at those rows, and each piece is compared with the
    // bands within dy rows of it. Rows outside every band are outside the
    // region, so a piece near one has nothing inset.
    uint32_t lo = 0;  // bands before lo end dy rows or more above the piece
    for (uint32_t b = 0; b < n; ++b) {
        const Bands::Band& band = kept.bands[b];
        const Row rows = kept.rowOf(b);
        int32_t y = band.y0;
        while (y < band.y1) {
            while (lo < n && int64_t{kept.bands[lo].y1} + dy <= y) ++lo;
            // The next row at which the window [y - dy, y + dy] takes in or
            // lets go of a band, or runs past one's end, within this band.
            int64_t next = band.y1;
            for (uint32_t k = lo; k < n; ++k) {
                const int64_t edges[4] = {
                    int64_t{kept.bands[k].y0} - dy, int64_t{kept.bands[k].y0} + dy,
                    int64_t{kept.bands[k].y1} - dy, int64_t{kept.bands[k].y1} + dy};
                for (int64_t e : edges)
                    if (e > y && e < next) next = e;
                if (int64_t{kept.bands[k].y0} - dy > band.y1) break;
            }
            // The window's rows, all of which must be in bands without gaps.
            const int64_t top = int64_t{y} - dy, bottom = int64_t{y} + dy + 1;
            bool covered = true;
            int64_t reached = top;
            window.count = 0;
            bool first = true;
            for (uint32_t k = lo; k < n && covered; ++k) {
                const Bands::Band& other = kept.bands[k];
                if (other.y1 <= top) continue;
                if (other.y0 >= bottom) break;
                if (other.y0 > reached) covered = false;
                reached = other.y1;
                if (first) {
                    Row src = kept.rowOf(k);
                    window.count = 0;
                    for (uint32_t i = 0; i < src.count; ++i) window.add(src.left(i), src.right(i));
                    first = false;
                } else {
                    Intersect(window, kept.rowOf(k), &inner);
                    std::swap(window.spans, inner.spans);
                    window.count = inner.count;
                }
            }
            if (reached < bottom) covered = false;
            inner.count = 0;
            if (covered) {
                for (uint32_t i = 0; i < window.count; ++i) {
                    int64_t l = int64_t{window.left(i)} + dx, r = int64_t{window.right(i)} - dx;
                    if (l < r) inner.add(static_cast<int32_t>(l), static_cast<int32_t>(r));
                }
            }
            Subtract(rows, inner, &frame);
            rects.band(y, static_cast<int32_t>(next), frame);
            y = static_cast<int32_t>(next);
        }
    }
    return rects.finish();
}

}  // namespace razori
