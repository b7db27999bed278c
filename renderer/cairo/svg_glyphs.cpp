#include "renderer/cairo/svg_glyphs.h"

#include <cmath>

namespace razori::render {

namespace {

Matrix MatrixOf(const cairo_matrix_t& m) { return Matrix{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

}  // namespace

SvgGlyphWriter::SvgGlyphWriter(Output& output, SvgImages& images, double width, double height)
    : SvgWriter(output, images, width, height), cr_(UnhintedContext(CAIRO_ANTIALIAS_GRAY)) {}

SvgGlyphWriter::~SvgGlyphWriter() { cairo_destroy(cr_); }

void SvgGlyphWriter::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    if (clipsAll()) return;
    DrawGlyphRun(cr_, fonts_, font, run, user, *this);
}

void SvgGlyphWriter::cairoPathData() {
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_set_matrix(cr_, &user);
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        int next = i + d->header.length;
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            // cairo starts a new subpath after every close; one that draws
            // nothing is left out.
            if (next >= path->num_data || path->data[next].header.type == CAIRO_PATH_MOVE_TO)
                continue;
            put("M");
            break;
        case CAIRO_PATH_LINE_TO: put("L"); break;
        case CAIRO_PATH_CURVE_TO: put("C"); break;
        case CAIRO_PATH_CLOSE_PATH: put("Z"); continue;
        }
        for (int p = 1; p < d->header.length; ++p) {
            if (p > 1) put(" ");
            number(d[p].point.x);
            put(" ");
            number(d[p].point.y);
        }
    }
    cairo_path_destroy(path);
}

int SvgGlyphWriter::glyphOf(cairo_scaled_font_t* font, unsigned long index) {
    auto [it, fresh] = glyphs_.try_emplace({font, index}, 0);
    if (!fresh) return it->second;
    // The outline at the page's scale about the glyph's origin: the same
    // scaled font (cairo keys them without the translation) with the origin
    // at the page's.
    cairo_matrix_t user, linear;
    cairo_get_matrix(cr_, &user);
    linear = user;
    linear.x0 = linear.y0 = 0;
    cairo_set_matrix(cr_, &linear);
    cairo_new_path(cr_);
    cairo_glyph_t glyph{index, 0, 0};
    cairo_glyph_path(cr_, &glyph, 1);
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    if (x2 > x1 || y2 > y1) {
        it->second = newId();
        put("<defs><path id=\"g");
        put(std::to_string(it->second));
        put("\" d=\"");
        cairoPathData();
        put("\"/></defs>\n");
    }
    cairo_new_path(cr_);
    cairo_set_matrix(cr_, &user);
    return it->second;
}

void SvgGlyphWriter::uses(std::span<const cairo_glyph_t> glyphs) {
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (const cairo_glyph_t& g : glyphs) {
        int id = glyphOf(font, g.index);
        if (!id) continue;
        double x = g.x, y = g.y;
        cairo_user_to_device(cr_, &x, &y);
        put("<use xlink:href=\"#g");
        put(std::to_string(id));
        put("\" x=\"");
        number(x);
        put("\" y=\"");
        number(y);
        put("\"/>");
    }
}

void SvgGlyphWriter::showGlyphs(std::span<const cairo_glyph_t> glyphs, Color c) {
    if (glyphs.empty()) return;
    // Outlines come first: a <defs> inside the run's group would do as well,
    // but this keeps the group to its uses.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (const cairo_glyph_t& g : glyphs) glyphOf(font, g.index);
    put("<g fill=\"");
    color(c);
    put("\"");
    clipAttribute();
    put(">");
    uses(glyphs);
    put("</g>\n");
    flushIfFull();
}

void SvgGlyphWriter::strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color c,
                                  double lineWidth) {
    if (glyphs.empty()) return;
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (const cairo_glyph_t& g : glyphs) glyphOf(font, g.index);
    double dx = lineWidth, dy = 0;
    cairo_user_to_device_distance(cr_, &dx, &dy);
    put("<g fill=\"none\" stroke=\"");
    color(c);
    put("\" stroke-width=\"");
    number(std::hypot(dx, dy));
    put("\" stroke-linejoin=\"round\"");
    clipAttribute();
    put(">");
    uses(glyphs);
    put("</g>\n");
    flushIfFull();
}

void SvgGlyphWriter::fillRect(double x, double y, double width, double height, Color color) {
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    Path path;
    path.matrix = MatrixOf(user);
    path.rectangle(x, y, width, height);
    fill(path, Source::Solid(color), FillRule::Winding);
}

}  // namespace razori::render
