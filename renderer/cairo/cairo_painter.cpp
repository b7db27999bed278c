#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/cairo/bands.h"
#include "renderer/cairo/page_modes.h"

namespace razori::render {

namespace {

// A repeating image source as the device pixels of the box sample it:
// each pixel takes the source pixel under its centre, as cairo's nearest
// filter does. Placed at whole pixels and unscaled, the copy is composed by
// pixman's plain paths; a scaled tile goes through its general path, which
// clears some hundred kilobytes of scan-line buffers for every call and
// costs several times the shape itself. Null for a source of another form.
cairo_surface_t* SampledTiles(const cairo_matrix_t& toPattern, cairo_surface_t* tile, int left,
                              int top, int width, int height) {
    cairo_format_t format = cairo_image_surface_get_format(tile);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
    const int w = cairo_image_surface_get_width(tile), h = cairo_image_surface_get_height(tile);
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_surface_flush(tile);
    cairo_surface_flush(copy);
    const unsigned char* from = cairo_image_surface_get_data(tile);
    const int fromStride = cairo_image_surface_get_stride(tile);
    unsigned char* to = cairo_image_surface_get_data(copy);
    const int toStride = cairo_image_surface_get_stride(copy);
    // pixman takes a centre that falls on a pixel's edge for the pixel
    // before it.
    constexpr double kEdge = 1.0 / 65536;
    auto wrap = [](double v, int size) {
        long long i = static_cast<long long>(std::floor(v - kEdge)) % size;
        return static_cast<int>(i < 0 ? i + size : i);
    };
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * toStride);
        double cx = left + 0.5, cy = top + y + 0.5;
        double u = toPattern.xx * cx + toPattern.xy * cy + toPattern.x0;
        double v = toPattern.yx * cx + toPattern.yy * cy + toPattern.y0;
        for (int x = 0; x < width; ++x, u += toPattern.xx, v += toPattern.yx) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                from + static_cast<size_t>(wrap(v, h)) * fromStride);
            out[x] = row[wrap(u, w)];
        }
    }
    cairo_surface_mark_dirty(copy);
    return copy;
}

// Tiles of up to this many pixels are not worth keeping for reuse.
constexpr size_t kMaxPixelsOfSmallTile = 32 * 32;
// A clip of more rectangles than this is not recorded with every element
// of a vector surface (cairo_painter.h).
constexpr size_t kManyClipBoxes = 64;
// Glyphs of more device pixels to the em than this are filled as outlines
// rather than rendered as images: an image of a glyph at text size 32767
// is larger than a raster can be, and cairo's own cache keeps hundreds.
constexpr double kMaxGlyphImageEm = 1024;

// How far left and right, in device pixels, cairo's scan converter may take
// the path's edges where it steps whole rows: it follows an edge at the
// middles of its sub-rows (15 to a pixel) and looks at where each would be a
// row on, so that an edge ending at a row's foot reaches half a sub-row
// beyond its end. Edges shorter than a row are never stepped so. A curve is
// flattened to chords within `tolerance` of it, which bounds their length.
// `rectilinear`: whether cairo may take the path for rectangles (it fills
// those as boxes, exactly, in bands as on the whole page): lines only, each
// near enough to upright or level that it may be so in cairo's fixed point.
DeviceBox StepReach(const Path& path, double tolerance, bool* rectilinear) {
    constexpr double kRow = 0.9;  // the least height of an edge stepped by rows
    constexpr double kSubRows = 15, kMargin = 1.0 / 64, kLevel = 1.0 / 128;
    *rectilinear = true;
    const Matrix& m = path.matrix;
    const double norm = std::sqrt(m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy);
    const double det = std::abs(m.xx * m.yy - m.xy * m.yx);
    DeviceBox reach = DeviceBox::None();
    Point start{0, 0}, at{0, 0};
    bool current = false;      // a current point
    Point device{m.x0, m.y0};  // of `at`
    auto line = [&](Point to) {
        const Point a = device, b = m.apply(to);
        device = b;
        const double dy = std::abs(b.y - a.y);
        if (dy >= kLevel && std::abs(b.x - a.x) >= kLevel) *rectilinear = false;
        if (dy >= kRow) {
            const double beyond = std::abs(b.x - a.x) / dy / kSubRows + kMargin;
            reach.add({std::min(a.x, b.x) - beyond, a.y});
            reach.add({std::max(a.x, b.x) + beyond, a.y});
        }
        at = to;
    };
    for (const PathOp& op : path.ops) {
        switch (op.kind) {
        case PathOp::Move:
            start = at = {op.x, op.y};
            device = m.apply(at);
            current = true;
            break;
        case PathOp::Line: line({op.x, op.y}); break;
        case PathOp::Close: line(start); break;
        case PathOp::NewSubPath: current = false; break;
        case PathOp::Rect:
            if (m.xy != 0 || m.yx != 0) *rectilinear = false;
            start = at = {op.x, op.y};
            device = m.apply(at);
            current = true;
            line({op.x + op.rx, op.y});
            line({op.x + op.rx, op.y + op.ry});
            line({op.x, op.y + op.ry});
            line(start);
            break;
        case PathOp::Arc:
        case PathOp::ArcNegative: {
            *rectilinear = false;
            const double cos1 = std::cos(op.a1), sin1 = std::sin(op.a1);
            const double cos2 = std::cos(op.a2), sin2 = std::sin(op.a2);
            const Point from{op.x + op.rx * cos1, op.y + op.ry * sin1};
            if (current) {
                line(from);
            } else {
                start = at = from;
                device = m.apply(at);
            }
            current = true;
            // Past the ellipse's sides its chords are near upright and
            // reach no farther; at an end of the arc a chord reaches as far
            // as the arc's slope there takes it, no more than the longest
            // chord (where the ellipse bends least) would.
            const double a = std::max(std::abs(op.rx), std::abs(op.ry)) * norm;
            const double b = norm > 0 ? std::min(std::abs(op.rx), std::abs(op.ry)) * det / norm : 0;
            const double chord =
                std::min(std::sqrt(8 * tolerance * a * a / std::max(b, 1e-3)), 2 * a + 1);
            auto end = [&](double cos, double sin) {
                const Point t = m.applyDistance({-op.rx * sin, op.ry * cos});
                const double slope = std::abs(t.y) * chord / kRow > std::abs(t.x)
                                         ? std::abs(t.x) / std::abs(t.y)
                                         : chord / kRow;
                const double beyond = slope / kSubRows + kMargin;
                reach.add({device.x - beyond, device.y});
                reach.add({device.x + beyond, device.y});
            };
            end(cos1, sin1);
            at = {op.x + op.rx * cos2, op.y + op.ry * sin2};
            device = m.apply(at);
            end(cos2, sin2);
            break;
        }
        }
    }
    return reach;
}

// cairo's scan converter works on the columns of the polygon it is given,
// and coverage that falls outside them is lost (the antialiasing of a
// sharp vertex can spill into the column past it). Under a band's clip the
// polygon is first cut to the band's rows, and its columns become those of
// the part within them. A pair of opposite upright edges past each side of
// the whole path, over its whole height, keeps them the same in every
// band; the pair encloses nothing in either fill rule. It keeps out of
// reach of the shape's own edges (StepReach), which it would otherwise
// cross or meet as cairo steps the rows, and within the clip, which would
// move it onto the clip's edge; a side where it cannot is left without.
// The columns marked, in device space (none: an empty box).
DeviceBox MarkColumns(cairo_t* cr, const Path& path, bool oneClipBox, bool rowsClipped) {
    DeviceBox marked = DeviceBox::None();
    if (!oneClipBox || cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE) return marked;
    bool rectilinear = false;
    const DeviceBox reach = StepReach(path, cairo_get_tolerance(cr), &rectilinear);
    if (rectilinear) return marked;
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    // In device space the extents are cairo's fixed-point ones, exactly.
    double x1, y1, x2, y2, cx1, cy1, cx2, cy2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    if (x1 < x2 && y1 < y2) {
        // The nearest whole pixels clear of the path and of the edges' reach
        // (the columns widen only where they must).
        const double far1 = std::min(x1, reach.left), far2 = std::max(x2, reach.right);
        const double left = std::floor(x1) < far1 ? std::floor(x1) : std::ceil(far1) - 1;
        const double right = std::ceil(x2) > far2 ? std::ceil(x2) : std::floor(far2) + 1;
        // Marks at the path's own outer pixel edges change nothing the scan
        // converter draws: they are needed only where a band's rows cut the
        // path. Marks farther out give cairo more columns, on the whole
        // page as in every band.
        // cairo covers a row either by sampling its sub-rows or, where no
        // edge begins or ends inside it and the edges keep their order
        // across it, by the edges' areas in one step. Edges that share a
        // cell at a band's top row are ordered there by the rows above on
        // the whole page, but afresh in the band, which begins there: one
        // can take them for crossing and sample while the other steps.
        // An empty pair of edges that begins half a row down in that row
        // has both sample it (the order of edges does not change what
        // sampling covers). The bands are fixed by the page's height alone.
        cairo_surface_t* target = cairo_get_target(cr);
        const double rowsX = left > cx1 ? left : right < cx2 ? right : NAN;
        if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE && !std::isnan(rowsX)) {
            const int rows = BandRows(cairo_image_surface_get_height(target));
            for (double top = std::max(1.0, std::ceil(y1 / rows)) * rows; top < y2 - 0.5;
                 top += rows) {
                if (top <= y1) continue;
                marked.add({rowsX, top});
                cairo_move_to(cr, rowsX, top + 0.5);
                cairo_line_to(cr, rowsX, std::min(top + 1, y2));
                cairo_line_to(cr, rowsX, top + 0.5);
            }
        }
        if (!rowsClipped && left == std::floor(x1) && right == std::ceil(x2)) {
            cairo_set_matrix(cr, &user);
            return marked;
        }
        for (double x : {left > cx1 ? left : NAN, right < cx2 ? right : NAN}) {
            if (std::isnan(x)) continue;
            marked.add({x, y1});
            cairo_move_to(cr, x, y1);
            cairo_line_to(cr, x, y2);
            cairo_line_to(cr, x, y1);
        }
    }
    cairo_set_matrix(cr, &user);
    return marked;
}
}  // namespace

CairoPainter::CairoPainter(cairo_t* cr, bool transparentPage, bool keptGlyphs, bool aliasedShapes)
    : cr_(cr),
      transparentPage_(transparentPage),
      keptGlyphs_(keptGlyphs),
      image_(cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
    // cairo's antialiasing of shapes only: glyphs take theirs from the font.
    if (aliasedShapes) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    // Advances as the font gives them, on every surface: an image surface
    // would have them rounded to whole pixels (hinted metrics), so that a
    // run in a PNG came out narrower or wider than in SVG and PDF. The
    // glyphs themselves stay hinted.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

CairoPainter::~CairoPainter() {
    endClipGroup();
    for (auto& [image, kept] : tiles_) cairo_surface_destroy(kept.second);
}

void CairoPainter::beginClipGroup() {
    if (!manyClipBoxes_ || clipGroup_ || blendGroup_) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    cairo_push_group(cr_);
    clipGroup_ = true;
}

void CairoPainter::endClipGroup() {
    if (!clipGroup_) return;
    clipGroup_ = false;
    // Made in device space; painted in device space, through the clip that
    // the restore brings back.
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source(cr_, group);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(group);
}

cairo_pattern_t* CairoPainter::patternOf(const Source& source) {
    // Small tiles (the 8 x 8 patterns, made anew for each fill) cost the
    // document little each time.
    if (!source.tile || image_ || source.tile->pixels.size() <= kMaxPixelsOfSmallTile)
        return PatternOf(source);
    auto [it, fresh] = tiles_.try_emplace(source.tile.get());
    if (fresh) it->second = {source.tile, SurfaceOf(source.tile)};
    cairo_pattern_t* p = cairo_pattern_create_for_surface(it->second.second);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

void CairoPainter::paintPage(Color color, double alpha) {
    openGroup(nullptr);
    cairo_set_source_rgba(cr_, color.red, color.green, color.blue, alpha);
    cairo_paint(cr_);
}

void SetPath(cairo_t* cr, const Path& path) {
    SetMatrix(cr, path.matrix);
    cairo_new_path(cr);
    for (const PathOp& op : path.ops) {
        switch (op.kind) {
        case PathOp::Move: cairo_move_to(cr, op.x, op.y); break;
        case PathOp::Line: cairo_line_to(cr, op.x, op.y); break;
        case PathOp::Close: cairo_close_path(cr); break;
        case PathOp::NewSubPath: cairo_new_sub_path(cr); break;
        case PathOp::Arc:
        case PathOp::ArcNegative:
            cairo_save(cr);
            cairo_translate(cr, op.x, op.y);
            cairo_scale(cr, op.rx, op.ry);
            if (op.kind == PathOp::Arc)
                cairo_arc(cr, 0, 0, 1, op.a1, op.a2);
            else
                cairo_arc_negative(cr, 0, 0, 1, op.a1, op.a2);
            cairo_restore(cr);
            break;
        case PathOp::Rect: cairo_rectangle(cr, op.x, op.y, op.rx, op.ry); break;
        }
    }
}

void SetMatrix(cairo_t* cr, const Matrix& m) {
    cairo_matrix_t c{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    cairo_set_matrix(cr, &c);
}

cairo_surface_t* SurfaceOf(ImageRef image) {
    static const cairo_user_data_key_t kKept{};
    const cairo_format_t format = image->alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(image->pixels.data())),
        format, image->width, image->height, image->width * 4);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_set_user_data(s, &kKept, new ImageRef(std::move(image)),
                                [](void* kept) { delete static_cast<ImageRef*>(kept); });
    return s;
}

cairo_pattern_t* PatternOf(const Source& source) {
    if (!source.tile)
        return cairo_pattern_create_rgb(source.color.red, source.color.green, source.color.blue);
    cairo_surface_t* s = SurfaceOf(source.tile);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    // Pattern pixels are picture units: sharp squares at any scale.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

cairo_operator_t OperatorOf(Blend blend) {
    switch (blend) {
    case Blend::Over: return CAIRO_OPERATOR_OVER;
    case Blend::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case Blend::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case Blend::Add: return CAIRO_OPERATOR_ADD;
    case Blend::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case Blend::Darken: return CAIRO_OPERATOR_DARKEN;
    }
    return CAIRO_OPERATOR_OVER;
}

namespace {

// Whether every edge of the path is upright or level on the device.
bool Rectilinear(const Path& path) {
    if (path.matrix.xy != 0 || path.matrix.yx != 0) return false;
    Point start{0, 0}, at{0, 0};
    for (const PathOp& op : path.ops) {
        switch (op.kind) {
        case PathOp::Move: start = at = {op.x, op.y}; break;
        case PathOp::Line:
            if (op.x != at.x && op.y != at.y) return false;
            at = {op.x, op.y};
            break;
        case PathOp::Close:
            if (start.x != at.x && start.y != at.y) return false;
            at = start;
            break;
        case PathOp::NewSubPath: break;
        case PathOp::Rect: start = at = {op.x, op.y}; break;
        case PathOp::Arc:
        case PathOp::ArcNegative: return false;
        }
    }
    return true;
}

}  // namespace

void CairoPainter::fill(const Path& path, const Source& source, FillRule rule) {
    // A matrix without an inverse would leave cairo unable to draw anything
    // more; what it maps has no area to fill.
    if (!path.matrix.invertible()) return;
    openGroup(&source);
    beginClipGroup();
    // cairo composes the edge columns of a box between pixels a level
    // apart when a band's rows cut it under a clip: on the whole page such
    // a fill is drawn as the bands draw it, a band's rows at a time, under
    // the same clips (bands.h; the bands are fixed by the page's height).
    cairo_surface_t* target = cairo_get_target(cr_);
    if (image_ && rowsBottom_ < rowsTop_ && !blendGroup_ && !clipGroup_ &&
        cairo_get_antialias(cr_) != CAIRO_ANTIALIAS_NONE && Rectilinear(path)) {
        const int height = cairo_image_surface_get_height(target);
        const int rows = BandRows(height);
        int reachTop = 0, reachBottom = 0;
        RowsOf(Extents(path), &reachTop, &reachBottom);
        const int top = std::max(reachTop, 0), bottom = std::min(reachBottom, height);
        const int first = top / rows, last = (bottom - 1) / rows;
        // A band draws a fill that keeps within its rows without their
        // clip, unless the picture has a clip of its own.
        const bool leaves =
            reachTop < first * rows || reachBottom > std::min(height, (last + 1) * rows);
        if (top < bottom && (first < last || leaves || clipped_)) {
            for (int band = first; band <= last; ++band) {
                cairo_save(cr_);
                cairo_matrix_t user;
                cairo_get_matrix(cr_, &user);
                cairo_identity_matrix(cr_);
                cairo_new_path(cr_);
                cairo_rectangle(cr_, 0, band * rows, cairo_image_surface_get_width(target),
                                std::min(height, (band + 1) * rows) - band * rows);
                cairo_clip(cr_);
                cairo_set_matrix(cr_, &user);
                fillOnce(path, source, rule, true);
                cairo_restore(cr_);
            }
            return;
        }
    }
    fillOnce(path, source, rule, rowsClipped_);
}

void CairoPainter::fillOnce(const Path& path, const Source& source, FillRule rule,
                            bool rowsClipped) {
    SetPath(cr_, path);
    cairo_set_fill_rule(
        cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_pattern_t* pattern = patternOf(source);
    const DeviceBox marked = MarkColumns(cr_, path, oneClipBox_, rowsClipped);
    if (!fillSampled(pattern, marked)) {
        cairo_set_source(cr_, pattern);
        cairo_fill(cr_);
    }
    cairo_pattern_destroy(pattern);
}

bool CairoPainter::fillSampled(cairo_pattern_t* source, const DeviceBox& marked) {
    cairo_surface_t* tile = nullptr;
    if (!image_ || cairo_pattern_get_extend(source) != CAIRO_EXTEND_REPEAT ||
        cairo_pattern_get_filter(source) != CAIRO_FILTER_NEAREST ||
        cairo_pattern_get_surface(source, &tile) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(tile) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    // Device space to the tile's.
    cairo_matrix_t user, toPattern;
    cairo_get_matrix(cr_, &user);
    cairo_pattern_get_matrix(source, &toPattern);
    if (cairo_matrix_invert(&user) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_multiply(&toPattern, &user, &toPattern);
    // Unscaled, cairo and pixman repeat the tile themselves at no extra cost.
    if (toPattern.xx == 1 && toPattern.yy == 1 && toPattern.xy == 0 && toPattern.yx == 0)
        return false;
    double x1, y1, x2, y2, cx1, cy1, cx2, cy2;
    cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_clip_extents(cr_, &cx1, &cy1, &cx2, &cy2);
    DeviceBox box = DeviceBox::None();
    double xs[4] = {std::max(x1, cx1), std::min(x2, cx2), std::max(x1, cx1), std::min(x2, cx2)};
    double ys[4] = {std::max(y1, cy1), std::max(y1, cy1), std::min(y2, cy2), std::min(y2, cy2)};
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr_, &xs[i], &ys[i]);
        box.add({xs[i], ys[i]});
    }
    // A source of fewer columns than the marks would narrow them again.
    if (box.left <= box.right && marked.left <= marked.right) {
        box.left = std::min(box.left, marked.left);
        box.right = std::max(box.right, marked.right);
    }
    // Antialiasing reaches into the pixel an edge ends in.
    double left = std::floor(box.left) - 1, top = std::floor(box.top) - 1;
    double width = std::ceil(box.right) + 1 - left, height = std::ceil(box.bottom) + 1 - top;
    if (!(width > 0 && height > 0)) {
        cairo_new_path(cr_);
        return true;  // nothing to fill
    }
    if (width * height > double(1 << 22)) return false;
    cairo_surface_t* sampled =
        SampledTiles(toPattern, tile, static_cast<int>(left), static_cast<int>(top),
                     static_cast<int>(width), static_cast<int>(height));
    if (!sampled) return false;
    // The path is kept in device space: it is filled as it was built.
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, sampled, left, top);
    cairo_fill(cr_);
    cairo_set_matrix(cr_, &matrix);
    cairo_surface_destroy(sampled);
    return true;
}

// On an image the group is clipped to the whole device pixels it can touch,
// so that it is no larger than the shape. Whole pixels keep the clip's edges out of the
// antialiasing: inside the clip every pixel is composed as without it, and
// outside it the shape left nothing to compose.
void CairoPainter::beginGroup(const DeviceBox& touched, Blend blend) {
    // What reads the page reads it with what was gathered under the clip.
    endClipGroup();
    blendGroup_ = true;
    groupOp_ = OperatorOf(blend);
    cairo_save(cr_);
    // A vector surface records the group as it is; a clip would only add to
    // what it has to write (and cairo's PDF surface is slow with many).
    if (cairo_surface_get_type(cairo_get_target(cr_)) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_push_group(cr_);
        return;
    }
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    // One pixel more each way: antialiasing reaches into the pixel an edge
    // ends in.
    double left = std::floor(touched.left) - 1, top = std::floor(touched.top) - 1;
    cairo_rectangle(cr_, left, top, std::ceil(touched.right) + 1 - left,
                    std::ceil(touched.bottom) + 1 - top);
    cairo_clip(cr_);
    // Our own loops compose the group where the clip is whole pixels (cairo
    // would weigh the group by an antialiased clip once more as it paints).
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
    ownCompose_ = blend != Blend::Over && clip->status == CAIRO_STATUS_SUCCESS;
    cairo_rectangle_list_destroy(clip);
    groupBlend_ = blend;
    cairo_set_matrix(cr_, &user);
    // Ours to compose, the group waits for what is drawn into it to choose
    // its form.
    if (ownCompose_)
        groupPending_ = true;
    else
        cairo_push_group(cr_);
}

namespace {

// The colour as the premultiplied pixel pixman fills with, where it is one
// CoverageColor takes; else 0. Other components would need cairo's exact
// conversion of doubles to bytes.
uint32_t CoveragePixel(const Source& source) {
    if (source.tile) return 0;
    uint32_t pixel = 0xFF000000;
    const std::pair<double, int> components[] = {
        {source.color.red, 16}, {source.color.green, 8}, {source.color.blue, 0}};
    for (auto [value, shift] : components) {
        if (value == 1)
            pixel |= 0xFFu << shift;
        else if (value != 0)
            return 0;
    }
    return CoverageColor(pixel) ? pixel : 0;
}

}  // namespace

void CairoPainter::openGroup(const Source* source) {
    if (!blendGroup_) return;
    const uint32_t pixel = source ? CoveragePixel(*source) : 0;
    if (groupPending_) {
        groupPending_ = false;
        coverageColor_ = pixel;
        if (pixel)
            cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
        else
            cairo_push_group(cr_);
        return;
    }
    if (coverageColor_ == 0 || pixel == coverageColor_) return;
    cairo_pattern_t* coverage = cairo_pop_group(cr_);
    pushArgbOf(coverage);
    cairo_pattern_destroy(coverage);
}

void CairoPainter::pushArgbOf(cairo_pattern_t* coverage) {
    const uint32_t pixel = coverageColor_;
    coverageColor_ = 0;
    cairo_push_group(cr_);
    cairo_surface_t* from = nullptr;
    if (cairo_pattern_get_surface(coverage, &from) == CAIRO_STATUS_SUCCESS &&
        ExpandCoverage(cairo_get_group_target(cr_), from, pixel))
        return;
    cairo_set_source_rgb(cr_, pixel >> 16 & 0xFF ? 1 : 0, pixel >> 8 & 0xFF ? 1 : 0,
                         pixel & 0xFF ? 1 : 0);
    cairo_mask(cr_, coverage);
}

void CairoPainter::endGroup() {
    blendGroup_ = false;
    if (ownCompose_ && groupPending_) {
        // Nothing was drawn: nothing to compose.
        ownCompose_ = groupPending_ = false;
        cairo_restore(cr_);
        return;
    }
    if (ownCompose_ && coverageColor_) {
        cairo_pattern_t* coverage = cairo_pop_group(cr_);
        cairo_surface_t* from = nullptr;
        if (cairo_pattern_get_surface(coverage, &from) == CAIRO_STATUS_SUCCESS &&
            ComposeCoverage(cairo_get_group_target(cr_), from, coverageColor_, groupBlend_,
                            transparentPage_)) {
            ownCompose_ = false;
            coverageColor_ = 0;
            cairo_pattern_destroy(coverage);
            cairo_restore(cr_);
            return;
        }
        pushArgbOf(coverage);
        cairo_pattern_destroy(coverage);
    }
    if (ownCompose_) {
        ownCompose_ = false;
        cairo_pattern_t* drawn = cairo_pop_group(cr_);
        cairo_surface_t* group = nullptr;
        const bool composed =
            cairo_pattern_get_surface(drawn, &group) == CAIRO_STATUS_SUCCESS &&
            ComposeGroup(cairo_get_group_target(cr_), group, groupBlend_, transparentPage_);
        if (composed) {
            cairo_pattern_destroy(drawn);
            cairo_restore(cr_);
            return;
        }
        // Not an image after all: cairo composes it.
        cairo_push_group(cr_);
        cairo_set_source(cr_, drawn);
        cairo_paint(cr_);
        cairo_pattern_destroy(drawn);
    }
    if (!transparentPage_ || groupOp_ == CAIRO_OPERATOR_OVER) {
        cairo_pop_group_to_source(cr_);
        cairo_set_operator(cr_, groupOp_);
        cairo_paint(cr_);
        cairo_restore(cr_);
        return;
    }
    if (!image_) {
        cairo_pattern_t* drawn = cairo_pop_group(cr_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
        cairo_mask(cr_, drawn);
        cairo_set_source(cr_, drawn);
        cairo_set_operator(cr_, groupOp_);
        cairo_paint(cr_);
        cairo_pattern_destroy(drawn);
        cairo_restore(cr_);
        return;
    }
    // On a transparent page: the group is combined with the page laid on
    // white, and the result put back only where the group covers. Patterns
    // are placed by the matrix in force when they are drawn with: the groups
    // by the user space they were made in, the page by device space (the
    // surface's own device offset places it).
    cairo_pattern_t* drawn = cairo_pop_group(cr_);
    cairo_surface_t* page = cairo_get_group_target(cr_);
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_push_group(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_set_source_surface(cr_, page, 0, 0);
    cairo_paint(cr_);
    cairo_set_matrix(cr_, &user);
    cairo_set_source(cr_, drawn);
    cairo_set_operator(cr_, groupOp_);
    cairo_paint(cr_);
    cairo_pattern_t* combined = cairo_pop_group(cr_);
    cairo_set_source(cr_, combined);
    cairo_mask(cr_, drawn);
    cairo_pattern_destroy(combined);
    cairo_pattern_destroy(drawn);
    cairo_restore(cr_);
}

void CairoPainter::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    if (!user.invertible()) return;
    openGroup(nullptr);
    beginClipGroup();
    DrawGlyphRun(cr_, fonts_, font, run, user, *this);
}

bool CairoPainter::prepareText(const TextRun& run, const FontRequest& font, const Matrix& user,
                               int width, int height, PreparedText* prepared) {
    prepared->steps.clear();
    prepared->top = HUGE_VAL;
    prepared->bottom = -HUGE_VAL;
    if (!user.invertible()) return true;  // nothing drawn
    if (!image_) return false;
    preparing_ = prepared;
    preparedWidth_ = width;
    preparedHeight_ = height;
    preparable_ = true;
    DrawGlyphRun(cr_, fonts_, font, run, user, *this);
    preparing_ = nullptr;
    if (!preparable_) prepared->steps.clear();
    return preparable_;
}

void CairoPainter::drawPrepared(const PreparedText& text) {
    beginClipGroup();
    for (const PreparedText::Step& step : text.steps) {
        if (!step.rect) {
            GlyphRaster::Compose(cairo_get_target(cr_), step.glyphs, step.color, rowsTop_,
                                 rowsBottom_);
            continue;
        }
        // As DrawGlyphRun draws the underline.
        cairo_save(cr_);
        cairo_set_matrix(cr_, &step.user);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
        fillRect(step.x, step.y, step.width, step.height, step.color);
        cairo_restore(cr_);
    }
}

std::span<const cairo_glyph_t> CairoPainter::visible(std::span<const cairo_glyph_t> glyphs) {
    if (!image_ || glyphs.empty()) return glyphs;
    DeviceBox clip = pictureClip_;
    if (rowsBottom_ < rowsTop_) {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_clip_extents(cr_, &clip.left, &clip.top, &clip.right, &clip.bottom);
        cairo_restore(cr_);
    }
    return within(glyphs, clip);
}

std::span<const cairo_glyph_t> CairoPainter::within(std::span<const cairo_glyph_t> glyphs,
                                                    const DeviceBox& clip) {
    const double cx1 = clip.left, cy1 = clip.top, cx2 = clip.right, cy2 = clip.bottom;
    // Where the ink of a glyph can reach: its advance and its font's
    // ascent and descent, with as much again all round for what strays
    // past them (italics, outlines, shadows).
    cairo_font_extents_t font;
    cairo_scaled_font_extents(cairo_get_scaled_font(cr_), &font);
    const double margin = font.ascent + font.descent + font.max_x_advance;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    visible_.clear();
    for (const cairo_glyph_t& g : glyphs) {
        const double xs[2] = {g.x - margin, g.x + font.max_x_advance + margin};
        const double ys[2] = {g.y - font.ascent - margin, g.y + font.descent + margin};
        DeviceBox box = DeviceBox::None();
        for (double x : xs)
            for (double y : ys) {
                double dx = x, dy = y;
                cairo_matrix_transform_point(&ctm, &dx, &dy);
                box.add({dx, dy});
            }
        if (box.right >= cx1 && box.left <= cx2 && box.bottom >= cy1 && box.top <= cy2)
            visible_.push_back(g);
    }
    if (visible_.size() == glyphs.size()) return glyphs;
    return visible_;
}

bool CairoPainter::tooLargeForImages() const {
    if (!image_) return false;
    cairo_matrix_t scale;
    cairo_scaled_font_get_scale_matrix(cairo_get_scaled_font(cr_), &scale);
    return std::max(std::hypot(scale.xx, scale.yx), std::hypot(scale.xy, scale.yy)) >
           kMaxGlyphImageEm;
}

void CairoPainter::fillRect(double x, double y, double width, double height, Color color) {
    if (preparing_) {
        PreparedText::Step step;
        step.rect = true;
        step.x = x;
        step.y = y;
        step.width = width;
        step.height = height;
        step.color = color;
        cairo_get_matrix(cr_, &step.user);
        DeviceBox box = DeviceBox::None();
        for (double cx : {x, x + width})
            for (double cy : {y, y + height}) {
                double dx = cx, dy = cy;
                cairo_matrix_transform_point(&step.user, &dx, &dy);
                box.add({dx, dy});
            }
        preparing_->top = std::min(preparing_->top, box.top);
        preparing_->bottom = std::max(preparing_->bottom, box.bottom);
        preparing_->steps.push_back(std::move(step));
        return;
    }
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void CairoPainter::showGlyphs(std::span<const cairo_glyph_t> all, Color color) {
    if (preparing_) {
        // On the whole page, unclipped: the glyphs that can reach it.
        std::span<const cairo_glyph_t> glyphs =
            within(all, {0, 0, double(preparedWidth_), double(preparedHeight_)});
        if (glyphs.empty()) return;
        PreparedText::Step step;
        step.color = color;
        if (!keptGlyphs_ || tooLargeForImages() ||
            !glyphs_.place(cr_, glyphs, preparedWidth_, preparedHeight_, &step.glyphs)) {
            preparable_ = false;
            return;
        }
        if (step.glyphs.glyphs.empty()) return;
        preparing_->top = std::min(preparing_->top, double(step.glyphs.inkTop));
        preparing_->bottom = std::max(preparing_->bottom, double(step.glyphs.inkBottom));
        preparing_->steps.push_back(std::move(step));
        return;
    }
    std::span<const cairo_glyph_t> glyphs = visible(all);
    if (glyphs.empty()) return;
    if (tooLargeForImages()) {
        cairo_new_path(cr_);
        cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
        cairo_fill(cr_);
        return;
    }
    if (keptGlyphs_ && !clipped_ && glyphs_.show(cr_, glyphs, color)) return;
    cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
    cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
}

void CairoPainter::strokeGlyphs(std::span<const cairo_glyph_t> all, Color color, double lineWidth) {
    if (preparing_) {
        preparable_ = false;  // outlines are cairo's
        return;
    }
    std::span<const cairo_glyph_t> glyphs = visible(all);
    if (glyphs.empty()) return;
    cairo_new_path(cr_);
    cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
}

void CairoPainter::placeImage(const ImageRef& picture, const Box& box, const Matrix& user) {
    if (!user.invertible() || box.empty()) return;
    openGroup(nullptr);
    beginClipGroup();
    SetMatrix(cr_, user);
    cairo_surface_t* image = SurfaceOf(picture);
    int w = picture->width, h = picture->height;
    cairo_save(cr_);
    cairo_rectangle(cr_, box.left, box.top, box.width(), box.height());
    cairo_clip(cr_);
    cairo_translate(cr_, box.left, box.top);
    cairo_scale(cr_, box.width() / w, box.height() / h);
    cairo_set_source_surface(cr_, image, 0, 0);
    cairo_pattern_t* source = cairo_get_source(cr_);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    bool enlarged = std::abs(m.xx) >= 1 && std::abs(m.yy) >= 1;
    cairo_pattern_set_filter(source, enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
}

void CairoPainter::clipTo(std::span<const Box> boxes, const Matrix& user) {
    endClipGroup();
    cairo_reset_clip(cr_);
    cairo_new_path(cr_);
    // No box clips everything away, as an empty region does; so does a
    // matrix that maps the boxes onto no area.
    if (user.invertible()) {
        SetMatrix(cr_, user);
        for (const Box& b : boxes) cairo_rectangle(cr_, b.left, b.top, b.width(), b.height());
    }
    cairo_clip(cr_);
    clipToRows();
    clipped_ = true;
    oneClipBox_ = boxes.size() <= 1 && user.xy == 0 && user.yx == 0;
    manyClipBoxes_ = !image_ && boxes.size() > kManyClipBoxes;
}

void CairoPainter::keepToRows(int top, int bottom) {
    rowsTop_ = top;
    rowsBottom_ = bottom;
    glyphs_.keepToRows(top, bottom);
    clipToRows();
}

void CairoPainter::mayLeaveRows(bool leaves) {
    if (rowsBottom_ < rowsTop_ || clipped_ || blendGroup_ || clipGroup_ || leaves == rowsClipped_)
        return;
    if (leaves)
        clipToRows();
    else
        cairo_reset_clip(cr_);
    rowsClipped_ = leaves;
}

void CairoPainter::clipToRows() {
    if (rowsBottom_ < rowsTop_) return;
    rowsClipped_ = true;
    cairo_surface_t* target = cairo_get_target(cr_);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    // The glyphs left out are those that cannot reach the picture's clip,
    // as on the whole page: which glyphs of a run are drawn decides how
    // they are composed (glyph_raster.h).
    cairo_clip_extents(cr_, &pictureClip_.left, &pictureClip_.top, &pictureClip_.right,
                       &pictureClip_.bottom);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, rowsTop_, cairo_image_surface_get_width(target),
                    rowsBottom_ - rowsTop_);
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &user);
}

void CairoPainter::resetClip() {
    endClipGroup();
    cairo_reset_clip(cr_);
    clipToRows();
    clipped_ = false;
    oneClipBox_ = true;
    manyClipBoxes_ = false;
}

}  // namespace razori::render
