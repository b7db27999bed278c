// The families of a font request (font_plan.h) as faces found through
// fontconfig. Bold and italic are asked for by weight and slant; a family
// without them gets cairo's synthetic bold and a slant of the glyphs here.
#ifndef RAZORI_RENDERER_CAIRO_FONTS_H
#define RAZORI_RENDERER_CAIRO_FONTS_H

#include <cairo.h>

#include "renderer/core/font_plan.h"

#include <map>
#include <mutex>
#include <string>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <vector>

namespace razori::render {

// cairo 1.16's FreeType fonts are not safe to use from several threads at
// once: conversions of a batch drawing text with many faces on threads of
// one process crash in FT_Load_Glyph under cairo. Whatever lays glyphs
// out, renders them, reads a font's tables or lets go of its fonts holds
// this lock (text laid out in bands is laid out on one thread already), so
// the files of a batch take turns at their text.
std::unique_lock<std::recursive_mutex> LockFonts();

// A context of a 1 x 1 surface whose fonts give outlines and advances as
// the font has them (no hinting), for writers of vector files that lay
// text out and take its outlines; `antialias`, the fonts' antialiasing.
cairo_t* UnhintedContext(cairo_antialias_t antialias);

struct FontChoice {
    cairo_font_face_t* face = nullptr;  // owned by the catalog
    bool slant = false;                 // italic asked for, the face is upright
    bool symbol = false;                // text bytes are the font's own codes
    std::string family;                 // what fontconfig found
};

// Faces by request, made once per catalog.
class FontCatalog {
public:
    FontCatalog() = default;
    ~FontCatalog();
    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;

    const FontChoice& choose(const FontRequest& request);

    // Keeps a scaled font the picture drew with alive for the catalog's
    // life. cairo holds on to only a few hundred unused scaled fonts; a
    // picture of many faces and sizes would otherwise have its fonts, their
    // open font files and their rendered glyphs made anew run after run.
    void keep(cairo_scaled_font_t* scaled);

    // The glyphs of the text from (x, y) in a kept scaled font, as
    // cairo_scaled_font_text_to_glyphs lays them out: a glyph a character,
    // each one the advance of the one before further on, and in *lastAdvance
    // the advance of the last. The glyph and advance of a character are
    // asked of cairo once. False, with nothing laid out, for text that is
    // not UTF-8 (cairo refuses it too).
    bool layout(cairo_scaled_font_t* scaled, std::string_view utf8, double x, double y,
                std::vector<cairo_glyph_t>* glyphs, double* lastAdvance);

private:
    using Key = std::tuple<std::string, bool, bool, std::string>;
    std::map<Key, FontChoice> faces_;
    std::unordered_set<cairo_scaled_font_t*> kept_;
    struct Advance {
        unsigned long index;
        double x, y;
    };
    struct CharKey {
        cairo_scaled_font_t* font;
        uint32_t code;
        bool operator==(const CharKey&) const = default;
    };
    struct CharHash {
        size_t operator()(const CharKey& k) const {
            return std::hash<const void*>()(k.font) * 31 + k.code;
        }
    };
    std::unordered_map<CharKey, Advance, CharHash> chars_;
};

// Loads fontconfig's configuration (once).
void InitFonts();

}  // namespace razori::render

#endif
