#include "renderer/core/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "renderer/core/draw_modes.h"

namespace razori::render {

namespace {

// QuickDraw's size 0 means the system font's size.
constexpr uint32_t kDefaultTextSize = 12;
// The largest glyph drawn, in surface units to the em.
constexpr double kMaxTextEm = 32768;

template <typename R>
std::optional<R> As(std::span<const uint8_t> data) {
    if (data.size() < sizeof(R)) return std::nullopt;
    R r;
    std::memcpy(&r, data.data(), sizeof r);
    return r;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

Shape BoxShape(ShapeKind kind, const VoRect& r) {
    Shape s;
    s.kind = kind;
    s.box = Box::Of(r);
    return s;
}

// The device box that the shape's area (when filled) and outline band (when
// drawn) lie in.
DeviceBox PaintExtents(const Matrix& user, const Shape& shape, bool fill,
                       std::optional<PenBand> outline) {
    Path path;
    path.matrix = user;
    if (fill) AddArea(path, shape);
    if (outline) AddOutline(path, shape, *outline);
    return Extents(path);
}

}  // namespace

Canvas::Canvas(Painter& painter, const Matrix& page, EmbeddedImages* images, Budget* budget)
    : painter_(painter), page_(page), images_(images), budget_(budget) {}

void Canvas::note(const std::string& text) {
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end())
        problems_.push_back(text);
}

std::optional<Source> Canvas::penSource(const PenRecord& pen, SourceColor mapping) {
    if (const std::optional<BrushRecord>& b = penPattern_.brush()) {
        BrushRecord brush = *b;
        brush.color = pen.color;
        if (std::optional<Source> source = BrushSource(brush, brushContext(mapping))) return source;
    }
    return SolidSource(ColorOf(pen.color), mapping, ColorOf(state_.backColor));
}

BrushContext Canvas::brushContext(SourceColor mapping) {
    BrushContext c;
    c.patterns = &patterns_;
    c.images = images_;
    c.backColor = ColorOf(state_.backColor);
    c.mapping = mapping;
    c.problems = &problems_;
    return c;
}

void Canvas::apply(const host::Event& e) {
    if (e.type != host::EventType::Call) return;
    penPattern_.see(e);
    std::span<const uint8_t> data(e.record);
    switch (e.routine) {
    case SO_EMIT_VECTOR_OBJECT: object(e.arg(0), data); break;
    case SO_EMIT_VECTOR_ATTRIBUTE: attribute(e.arg(0), data); break;
    case SO_FONT_TABLE_ENTRY: fontNames_[e.arg(0)] = e.text; break;
    case SO_DEFINE_PATTERN:
        if (auto r = e.recordAs<PatternRecord>())
            patterns_.define(static_cast<uint32_t>(e.answer), *r);
        break;
    case SO_SELECT_FONT:
        text_.font = e.arg(0);
        text_.charSet = 0;
        break;
    case SO_SELECT_CHAR_SET: text_.charSet = e.arg(0); break;
    case SO_SET_TEXT_ATTRIBUTE: textAttribute(e.arg(0), e.arg(1), e.arg(2)); break;
    case SO_EMIT_CHAR:
        if (run_) run_->codes.push_back(e.arg(0));
        break;
    case SO_EMBED_BEGIN:
    case SO_EMBED_DESCRIBE:
        if (images_) images_->note(e);
        break;
    case SO_EMBED_PLACE:
        if (auto p = e.recordAs<EmbedPlacement>()) place(e.arg(1), *p);
        break;
    default: break;  // breaks, the section kind, embedding reports, 13 ending a run
    }
}

// Every run sends its whole text state: what a run does not name (a font
// missing from the table, a size of 0) is QuickDraw's default, not what the
// run before had.
void Canvas::startRun() {
    run_ = OpenRun{};
    text_.font.reset();
    text_.charSet = 0;
    text_.face = TextFace{};
}

void Canvas::textAttribute(uint32_t selector, uint32_t a, uint32_t b) {
    switch (selector) {
    case TEXT_ATTR_STYLE: {
        bool on = b != 0;
        switch (a) {
        case TEXT_STYLE_BOLD: text_.face.bold = on; break;
        case TEXT_STYLE_ITALIC: text_.face.italic = on; break;
        case TEXT_STYLE_UNDERLINE: text_.face.underline = on; break;
        case TEXT_STYLE_OUTLINE: text_.face.outline = on; break;
        case TEXT_STYLE_SHADOW: text_.face.shadow = on; break;
        default: break;
        }
        break;
    }
    case TEXT_ATTR_SIZE:
        if (run_) run_->sizeSent = static_cast<int16_t>(a);
        break;
    case TEXT_ATTR_SPACE_EXTRA:
        // The integer part of QuickDraw's space extra, a signed value.
        if (a == 1) text_.spaceExtra = static_cast<int16_t>(b);
        break;
    default: break;
    }
}

void Canvas::attribute(uint32_t code, std::span<const uint8_t> data) {
    switch (code) {
    case VA_PEN:
        if (auto p = As<PenRecord>(data)) state_.pen = *p;
        break;
    case VA_BRUSH:
        if (auto b = As<BrushRecord>(data)) state_.brush = *b;
        break;
    case VA_DRAW_MODE:
        if (auto m = As<uint32_t>(data)) state_.drawMode = *m;
        break;
    case VA_FORE_COLOR:
        if (auto c = As<ColorValue>(data)) state_.foreColor = *c;
        break;
    case VA_BACK_COLOR:
        if (auto c = As<ColorValue>(data)) state_.backColor = *c;
        break;
    case VA_TRANSFORM:
        if (auto t = As<VaTransform>(data)) {
            state_.offsetX = t->offsetX;
            state_.offsetY = t->offsetY;
        }
        break;
    case VA_CLIP: clip(); break;
    case VA_BITMAP_SOURCE:
        bitmapSource_ = As<VaBitmapSource>(data);
        mask_.reset();
        break;
    case VA_QUICKTIME:
        quickTime_ = As<VaQuickTime>(data);
        mask_.reset();
        break;
    case VA_RESOLUTION: break;  // the page's size (page.h)
    case VA_DITHER_PATTERN:
        if (auto d = As<VaDitherPattern>(data)) patterns_.markDither(d->pattern, ColorOf(d->color));
        break;
    default: note("attribute " + Hex(code) + " is not drawn"); break;
    }
}

void Canvas::object(uint32_t code, std::span<const uint8_t> data) {
    switch (code) {
    case VO_RECT:
        if (auto r = As<VoRect>(data)) {
            if (inPath_)
                pathRects_.push_back(*r);
            else
                drawShape(BoxShape(ShapeKind::Rect, *r), state_.pen, state_.brush, state_.drawMode);
        }
        break;
    case VO_ROUNDRECT:
        if (auto r = As<VoRoundRect>(data)) {
            Shape s = BoxShape(ShapeKind::RoundRect, r->rect);
            s.ovalWidth = r->ovalWidth;
            s.ovalHeight = r->ovalHeight;
            drawShape(s, state_.pen, state_.brush, state_.drawMode);
        }
        break;
    case VO_ELLIPSE:
        if (auto r = As<VoRect>(data))
            drawShape(BoxShape(ShapeKind::Ellipse, *r), state_.pen, state_.brush, state_.drawMode);
        break;
    case VO_ARC:
    case VO_PIE:
        if (auto a = As<VoArc>(data)) {
            Shape s = BoxShape(code == VO_ARC ? ShapeKind::Arc : ShapeKind::Pie, a->rect);
            s.firstAngle = a->firstAngle;
            s.secondAngle = a->secondAngle;
            drawShape(s, state_.pen, state_.brush, state_.drawMode);
        }
        break;
    case VO_LINE:
        if (auto l = As<VoLine>(data)) {
            drawLine({l->x1, l->y1}, {l->x2, l->y2});
            state_.current = {l->x2, l->y2};
        }
        break;
    case VO_MOVE_TO:
        if (auto p = As<VoPoint>(data)) state_.current = *p;
        break;
    case VO_LINE_TO:
        if (auto p = As<VoPoint>(data)) {
            drawLine(state_.current, *p);
            state_.current = *p;
        }
        break;
    case VO_POLY_BEGIN:
        if (auto b = As<VoPolyBegin>(data)) {
            OpenPolygon p;
            p.shape.kind =
                b->kind == RAZORI_POLY_OPEN ? ShapeKind::OpenPolygon : ShapeKind::ClosedPolygon;
            p.shape.points.reserve(std::min<uint32_t>(b->pointCount, 1u << 16));
            p.pen = state_.pen;
            p.brush = state_.brush;
            p.rop = state_.drawMode;
            polygon_ = std::move(p);
        }
        break;
    case VO_POLY_POINTS:
        if (polygon_) {
            for (size_t at = 0; at + sizeof(VoPoint) <= data.size(); at += sizeof(VoPoint))
                polygon_->shape.points.push_back(*As<VoPoint>(data.subspan(at)));
        }
        break;
    case VO_POLY_END:
        if (polygon_) drawShape(polygon_->shape, polygon_->pen, polygon_->brush, polygon_->rop);
        polygon_.reset();
        break;
    case VO_PATH_BEGIN:
        inPath_ = true;
        pathRects_.clear();
        break;
    case VO_PATH_END: inPath_ = false; break;
    case VO_TEXT_FRAME:
        if (auto f = As<VoTextFrame>(data)) {
            startRun();
            run_->frame = *f;
        }
        break;
    case VO_TEXT_BEGIN:
        if (!run_) startRun();
        break;
    case VO_TEXT_END:
        drawRun();
        run_.reset();
        break;
    case VO_REGION_BEGIN:
    case VO_REGION_RECTS:
    case VO_REGION_END:
        regions_.take(code, data);
        if (std::optional<Region> r = regions_.finished()) region(*r);
        break;
    default: note("object " + Hex(code) + " is not drawn"); break;
    }
}

void Canvas::drawShape(const Shape& shape, const PenRecord& pen, const BrushRecord& brush,
                       uint32_t rop) {
    DrawMode mode = DrawModeOf(rop);
    bool fill = Fillable(shape.kind) && brush.style != RAZORI_BS_HOLLOW;
    // A solid pen of width 0 around a filled shape is the host's one-pixel
    // pen that completes the right and bottom edge of its own fills (paint
    // and fill rectangles send it); cairo's fill covers the shape exactly,
    // so drawing it would only add a border QuickDraw never drew.
    bool fillEdge = fill && pen.style == RAZORI_PS_SOLID && pen.width <= 0;
    bool outline =
        pen.style != RAZORI_PS_NULL && mode.outline && !fillEdge && shape.kind != ShapeKind::Region;
    if (!fill && !outline) return;
    if (isPlaceholder(Drawing::Shape, shape.box)) return;
    const Matrix user = this->user();
    // A mode that reads what is there applies to the shape as a whole: fill
    // and outline are composed first, then combined with the page once,
    // within the pixels the shape can touch.
    if (mode.readsDestination)
        painter_.beginGroup(
            PaintExtents(user, shape, fill, outline ? std::optional(PenBandOf(pen)) : std::nullopt),
            mode.op);
    Path path;
    path.matrix = user;
    if (fill && AddArea(path, shape)) {
        if (std::optional<Source> source = BrushSource(brush, brushContext(mode.source)))
            painter_.fill(path, *source, AreaRule(shape.kind));
    }
    path.clear();
    if (outline && AddOutline(path, shape, PenBandOf(pen))) {
        if (std::optional<Source> source = penSource(pen, mode.source))
            painter_.fill(path, *source, OutlineRule(shape.kind));
    }
    if (mode.readsDestination) painter_.endGroup();
}

void Canvas::drawLine(VoPoint from, VoPoint to) {
    const PenRecord& pen = state_.pen;
    if (pen.style == RAZORI_PS_NULL) return;
    if (isPlaceholder(Drawing::Shape,
                      Box{double(std::min(from.x, to.x)), double(std::min(from.y, to.y)),
                          double(std::max(from.x, to.x)) + 1, double(std::max(from.y, to.y)) + 1}))
        return;
    DrawMode mode = DrawModeOf(state_.drawMode);
    Path path;
    path.matrix = user();
    AddSweep(path, from, to, PenBandOf(pen));
    // A mode that reads the page combines the line with it as one group, so
    // that a page left transparent is read as paper (cairo_painter.h).
    if (mode.readsDestination) painter_.beginGroup(Extents(path), mode.op);
    if (std::optional<Source> source = penSource(pen, mode.source))
        painter_.fill(path, *source, FillRule::Winding);
    if (mode.readsDestination) painter_.endGroup();
}

void Canvas::drawRun() {
    if (!run_ || run_->codes.empty()) return;
    static constexpr char kQuickTime[] = "QuickTime";
    bool quickTimeText =
        run_->codes.size() >= 9 && std::equal(kQuickTime, kQuickTime + 9, run_->codes.begin());
    // The run is placed by its baseline: a placeholder's lines are centred
    // in the image's rectangle, and in a rectangle lower than the text the
    // first line's top lies above it while its baseline lies inside.
    const double baseline = double(run_->frame.top) + run_->sizeSent;
    if (isPlaceholder(
            Drawing::Text,
            Box{double(run_->frame.left), baseline, double(run_->frame.left) + 1, baseline + 1},
            quickTimeText))
        return;
    FontRequest request;
    if (text_.font) {
        auto it = fontNames_.find(*text_.font);
        if (it != fontNames_.end()) request.name = it->second;
    }
    request.bold = text_.face.bold;
    request.italic = text_.face.italic;
    request.language = CodePageLanguage(text_.charSet);
    const bool symbol = PlanFamilies(request.name).symbol;

    TextRun run;
    run.size = run_->sizeSent != 0 ? std::abs(run_->sizeSent) : kDefaultTextSize;
    run.x = run_->frame.left;
    // The frame's top is the baseline less the size the run announced.
    run.baseline = baseline;
    run.face = text_.face;
    run.spaceExtra = text_.spaceExtra;
    run.color = ColorOf(state_.foreColor);
    run.backColor = ColorOf(state_.backColor);
    run.utf8 = codes_.toUtf8(run_->codes, text_.charSet, symbol);
    // Glyphs larger than this on the surface are more than FreeType makes
    // (a font asked for at that size fails, and cairo keeps the failed font
    // for good); larger than any page, too.
    const Matrix m = user();
    const double em = run.size * std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
    if (em > kMaxTextEm) {
        budget_->leaveOut("a text run at size " + std::to_string(run.size) +
                          " is not drawn: its glyphs would be larger than " +
                          std::to_string(static_cast<int>(kMaxTextEm)) + " units to the em");
        return;
    }
    painter_.drawText(run, request, m);
}

void Canvas::place(uint32_t index, const EmbedPlacement& placement) {
    std::optional<VaBitmapSource> bitmapSource = std::exchange(bitmapSource_, std::nullopt);
    if (images_ && images_->typeOf(index) == static_cast<uint32_t>(EMBED_QUICKTIME)) {
        std::optional<VaQuickTime> record = std::exchange(quickTime_, std::nullopt);
        if (record && record->index == index) placeQuickTime(index, placement, *record);
        mask_.reset();
        return;
    }
    if (bitmapSource && bitmapSource->index == index) {
        placeBitmap(index, *bitmapSource);
        mask_.reset();
        return;
    }
    if (placement.width <= 0 || placement.height <= 0) return;
    if (isPlaceholder(Drawing::Bitmap, Box{double(placement.left), double(placement.top),
                                           double(placement.left) + placement.width,
                                           double(placement.top) + placement.height}))
        return;
    ImageRef image = images_ ? images_->get(index) : nullptr;
    if (!image || image->width <= 0 || image->height <= 0) return;
    Box box{double(placement.left), double(placement.top), double(placement.left) + placement.width,
            double(placement.top) + placement.height};
    painter_.placeImage(image, box, user());
    images_->release(index);
}

void Canvas::clip() {
    painter_.resetClip();
    clipBoxes_.reset();
    if (pathRects_.empty()) return;
    std::vector<Box> boxes;
    for (const VoRect& r : pathRects_) {
        Box b = Box::Of(r);
        if (!b.empty()) boxes.push_back(b);
    }
    // An empty rectangle clips everything away, as an empty region does.
    painter_.clipTo(boxes, user());
    // Kept in page units, for the masks that narrow it (canvas_extended.cpp).
    for (Box& b : boxes) b = b.moved(state_.offsetX, state_.offsetY);
    clipBoxes_ = std::move(boxes);
}

}  // namespace razori::render
