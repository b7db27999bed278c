#include "host/render/painter.h"

#include <cmath>

namespace razori::render {

namespace {

// Moves a repeating image source by whole tiles so that the tile it starts
// from lies at the path. pixman brings a coordinate into the tile by
// subtracting the tile's size as often as it takes, which far from the
// origin costs more than the fill; whole tiles leave every pixel as it was.
void MoveTilesToPath(cairo_t* cr, cairo_pattern_t* source) {
    cairo_surface_t* image = nullptr;
    if (cairo_pattern_get_extend(source) != CAIRO_EXTEND_REPEAT ||
        cairo_pattern_get_surface(source, &image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const double w = cairo_image_surface_get_width(image);
    const double h = cairo_image_surface_get_height(image);
    if (w <= 0 || h <= 0) return;
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_matrix_t toPattern;
    cairo_pattern_get_matrix(source, &toPattern);
    cairo_matrix_transform_point(&toPattern, &x1, &y1);
    toPattern.x0 -= w * std::floor(x1 / w);
    toPattern.y0 -= h * std::floor(y1 / h);
    cairo_pattern_set_matrix(source, &toPattern);
}

}  // namespace

CairoPainter::CairoPainter(cairo_t* cr, bool transparentPage, bool keptGlyphs, bool aliasedShapes)
    : Painter(cr), transparentPage_(transparentPage), keptGlyphs_(keptGlyphs) {
    // cairo's antialiasing of shapes only: glyphs take theirs from the font.
    if (aliasedShapes) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

void CairoPainter::paintPage(Color color) {
    cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
    cairo_paint(cr_);
}

void CairoPainter::fill(cairo_pattern_t* source, cairo_fill_rule_t rule, cairo_operator_t op) {
    MoveTilesToPath(cr_, source);
    cairo_set_source(cr_, source);
    if (op != CAIRO_OPERATOR_OVER) cairo_set_operator(cr_, op);
    cairo_set_fill_rule(cr_, rule);
    cairo_fill(cr_);
    if (op != CAIRO_OPERATOR_OVER) cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// On an image the group is clipped to the whole device pixels it can touch,
// so that it is no larger than the shape. Whole pixels keep the clip's edges out of the
// antialiasing: inside the clip every pixel is composed as without it, and
// outside it the shape left nothing to compose.
void CairoPainter::beginGroup(const DeviceBox& touched, cairo_operator_t op) {
    groupOp_ = op;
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
    cairo_set_matrix(cr_, &user);
    cairo_push_group(cr_);
}

void CairoPainter::endGroup() {
    if (!transparentPage_ || groupOp_ == CAIRO_OPERATOR_OVER) {
        cairo_pop_group_to_source(cr_);
        cairo_set_operator(cr_, groupOp_);
        cairo_paint(cr_);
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

void CairoPainter::showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) {
    if (keptGlyphs_ && !clipped_ && glyphs_.show(cr_, glyphs, color)) return;
    cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
    cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
}

void CairoPainter::strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                                double lineWidth) {
    cairo_new_path(cr_);
    cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_set_source_rgb(cr_, color.red, color.green, color.blue);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
}

void CairoPainter::placeImage(cairo_surface_t* image, const Box& box) {
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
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
}

void CairoPainter::clipTo(std::span<const Box> boxes) {
    cairo_reset_clip(cr_);
    cairo_new_path(cr_);
    for (const Box& b : boxes) cairo_rectangle(cr_, b.left, b.top, b.width(), b.height());
    // No box clips everything away, as an empty region does.
    cairo_clip(cr_);
    clipped_ = true;
}

void CairoPainter::resetClip() {
    cairo_reset_clip(cr_);
    clipped_ = false;
}

}  // namespace razori::render
