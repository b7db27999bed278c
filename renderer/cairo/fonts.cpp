#include "renderer/cairo/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string_view>

namespace razori::render {

namespace {

std::once_flag gFontsReady;
// fontconfig's matching is meant to be thread-safe, but its lazily made
// locks are not on every version; the few matches of a picture take turns.
std::mutex gMatching;
std::recursive_mutex gFonts;

}  // namespace

std::unique_lock<std::recursive_mutex> LockFonts() { return std::unique_lock(gFonts); }

cairo_t* UnhintedContext(cairo_antialias_t antialias) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_destroy(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, antialias);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return cr;
}

void InitFonts() {
    std::call_once(gFontsReady, [] { FcInit(); });
}

FontCatalog::~FontCatalog() {
    auto lock = LockFonts();
    for (cairo_scaled_font_t* scaled : kept_) cairo_scaled_font_destroy(scaled);
    for (auto& [key, choice] : faces_) cairo_font_face_destroy(choice.face);
}

void FontCatalog::keep(cairo_scaled_font_t* scaled) {
    if (kept_.insert(scaled).second) cairo_scaled_font_reference(scaled);
}

namespace {

// The next character of UTF-8 text and its length in bytes; 0 for bytes
// that are not one (cut short, over long, a surrogate, past U+10FFFF or a
// non-character), which cairo refuses as well.
size_t NextChar(std::string_view text, uint32_t* code) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || length > text.size()) return 0;
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(i) & 0x3F);
    }
    size_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    bool valid = c < 0x110000 && (c & 0xFFFFF800) != 0xD800 && (c < 0xFDD0 || c > 0xFDEF) &&
                 (c & 0xFFFE) != 0xFFFE;
    if (shortest != length || !valid) return 0;
    *code = c;
    return length;
}

}  // namespace

bool FontCatalog::layout(cairo_scaled_font_t* scaled, std::string_view utf8, double x, double y,
                         std::vector<cairo_glyph_t>* glyphs, double* lastAdvance) {
    glyphs->clear();
    *lastAdvance = 0;
    while (!utf8.empty()) {
        uint32_t code = 0;
        size_t length = NextChar(utf8, &code);
        if (length == 0) {
            glyphs->clear();
            return false;
        }
        auto [it, fresh] = chars_.try_emplace(CharKey{scaled, code});
        if (fresh) {
            cairo_glyph_t* one = nullptr;
            int count = 0;
            cairo_status_t status = cairo_scaled_font_text_to_glyphs(
                scaled, 0, 0, utf8.data(), static_cast<int>(length), &one, &count, nullptr, nullptr,
                nullptr);
            if (status != CAIRO_STATUS_SUCCESS || count != 1) {
                if (one) cairo_glyph_free(one);
                chars_.erase(it);
                glyphs->clear();
                return false;
            }
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(scaled, one, 1, &extents);
            it->second = Advance{one[0].index, extents.x_advance, extents.y_advance};
            cairo_glyph_free(one);
        }
        glyphs->push_back(cairo_glyph_t{it->second.index, x, y});
        x += it->second.x;
        y += it->second.y;
        *lastAdvance = it->second.x;
        utf8.remove_prefix(length);
    }
    return true;
}

const FontChoice& FontCatalog::choose(const FontRequest& request) {
    Key key{request.name, request.bold, request.italic, request.language};
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;

    InitFonts();
    std::lock_guard<std::mutex> lock(gMatching);
    FamilyPlan plan = PlanFamilies(request.name);
    FcPattern* pattern = FcPatternCreate();
    for (const std::string& f : plan.families)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!request.language.empty())
        FcPatternAddString(pattern, FC_LANG,
                           reinterpret_cast<const FcChar8*>(request.language.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);

    FontChoice choice;
    choice.symbol = plan.symbol;
    if (match) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            choice.family = reinterpret_cast<const char*>(family);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        // fontconfig asks for a slant of an upright face through a matrix,
        // which not every cairo applies: the slant is made here instead, the
        // same everywhere.
        FcMatrix* matrix = nullptr;
        bool slantedByConfig = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch &&
                               matrix && matrix->xy != 0;
        FcPatternDel(match, FC_MATRIX);
        choice.slant = request.italic && (slant == FC_SLANT_ROMAN || slantedByConfig);
        choice.face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
    } else {
        choice.face = cairo_toy_font_face_create(
            "sans-serif", CAIRO_FONT_SLANT_NORMAL,
            request.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        choice.slant = request.italic;
    }
    return faces_.emplace(key, std::move(choice)).first->second;
}

}  // namespace razori::render
