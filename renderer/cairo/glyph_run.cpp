#include "renderer/cairo/glyph_run.h"

#include <algorithm>
#include <vector>

#include "renderer/cairo/cairo_painter.h"

namespace razori::render {

namespace {

void ShiftGlyphs(cairo_glyph_t* glyphs, int count, double dx, double dy) {
    for (int i = 0; i < count; ++i) {
        glyphs[i].x += dx;
        glyphs[i].y += dy;
    }
}

}  // namespace

void DrawGlyphRun(cairo_t* cr, FontCatalog& fonts, const FontRequest& request, const TextRun& run,
                  const Matrix& user, GlyphSink& sink) {
    if (run.utf8.empty() || run.size <= 0) return;
    auto lock = LockFonts();
    const FontChoice& font = fonts.choose(request);
    cairo_save(cr);
    SetMatrix(cr, user);
    // Outlines and underlines are text, antialiased as the glyphs are, also
    // where shapes are not (cairo_painter.h).
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_font_face(cr, font.face);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, run.size, run.size);
    // Leaning right: x grows as y goes up (negative).
    if (font.slant) m.xy = -kSyntheticSlant * run.size;
    cairo_set_font_matrix(cr, &m);

    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
    fonts.keep(scaled);
    std::vector<cairo_glyph_t> laidOut;
    double lastAdvance = 0;
    if (!fonts.layout(scaled, run.utf8, run.x, run.baseline, &laidOut, &lastAdvance) ||
        laidOut.empty()) {
        cairo_restore(cr);
        return;
    }
    cairo_glyph_t* glyphs = laidOut.data();
    int count = static_cast<int>(laidOut.size());
    // One glyph per character (cairo does not shape): every space pushes the
    // glyphs after it right by the space extra.
    if (run.spaceExtra != 0) {
        double shift = 0;
        size_t g = 0;
        for (size_t i = 0; i < run.utf8.size() && g < static_cast<size_t>(count); ++i) {
            unsigned char c = static_cast<unsigned char>(run.utf8[i]);
            if ((c & 0xC0) == 0x80) continue;  // continuation byte
            glyphs[g].x += shift;
            if (c == ' ') shift += run.spaceExtra;
            ++g;
        }
    }
    // The run's end as cairo measures the last glyph's advance from where
    // it stands.
    double last = glyphs[count - 1].x;
    double end = last + ((last + lastAdvance) - last);

    double stroke = OutlineWidth(run.size);
    std::span<const cairo_glyph_t> all(glyphs, static_cast<size_t>(count));
    if (run.face.shadow) {
        double depth = ShadowDepth(run.size);
        ShiftGlyphs(glyphs, count, depth, depth);
        sink.showGlyphs(all, run.color);
        ShiftGlyphs(glyphs, count, -depth, -depth);
        sink.showGlyphs(all, run.backColor);
    }
    if (run.face.outline || run.face.shadow)
        sink.strokeGlyphs(all, run.color, stroke);
    else
        sink.showGlyphs(all, run.color);
    if (run.face.underline) {
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(scaled, &fe);
        double y = run.baseline + std::max(1.0, fe.descent * 0.4);
        double thickness = std::max(run.size / 16, 0.5);
        sink.fillRect(run.x, y, end - run.x, thickness, run.color);
    }
    cairo_restore(cr);
}

}  // namespace razori::render
