#include "host/render/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string_view>

namespace razori::render {

namespace {

struct Kind {
    std::string_view key; // lower case, no spaces; found anywhere in the name
    const char* generic;  // family fontconfig knows by kind
    bool symbol;
};

constexpr std::array<Kind, 14> kKinds{{
    {"helvetica", "sans-serif", false},
    {"geneva", "sans-serif", false},
    {"chicago", "sans-serif", false},
    {"charcoal", "sans-serif", false},
    {"arial", "sans-serif", false},
    {"applfont", "sans-serif", false}, // the application font, Geneva on most systems
    {"times", "serif", false},
    {"newyork", "serif", false},
    {"palatino", "serif", false},
    {"courier", "monospace", false},
    {"monaco", "monospace", false},
    {"symbol", "Standard Symbols PS", true},
    {"dingbats", "D050000L", true},
    {"zapfdingbats", "D050000L", true},
}};

std::string Squeezed(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::once_flag gFontsReady;
// fontconfig's matching is meant to be thread-safe, but its lazily made
// locks are not on every version; the few matches of a picture take turns.
std::mutex gMatching;

} // namespace

void InitFonts() {
    std::call_once(gFontsReady, [] { FcInit(); });
}

FamilyPlan PlanFamilies(const std::string& name) {
    FamilyPlan plan;
    if (!name.empty()) plan.families.push_back(name);
    std::string key = Squeezed(name);
    for (const Kind& k : kKinds) {
        if (key.find(k.key) == std::string::npos) continue;
        plan.families.push_back(k.generic);
        plan.symbol = k.symbol;
        break;
    }
    // Behind everything, as QuickDraw falls back on the system font.
    plan.families.push_back("sans-serif");
    return plan;
}

FontCatalog::~FontCatalog() {
    for (cairo_scaled_font_t* scaled : kept_) cairo_scaled_font_destroy(scaled);
    for (auto& [key, choice] : faces_) cairo_font_face_destroy(choice.face);
}

// The insert succeeds only the first time a font is seen, so each font gets one reference, matched
// by the one destroy in the destructor.
void FontCatalog::keep(cairo_scaled_font_t* scaled) {
    if (kept_.insert(scaled).second) cairo_scaled_font_reference(scaled);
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
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(request.language.c_str()));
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
        choice.face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                                 request.bold ? CAIRO_FONT_WEIGHT_BOLD
                                                              : CAIRO_FONT_WEIGHT_NORMAL);
        choice.slant = request.italic;
    }
    return faces_.emplace(key, std::move(choice)).first->second;
}

} // namespace razori::render
