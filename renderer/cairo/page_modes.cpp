#include "renderer/cairo/page_modes.h"

#include <algorithm>
#include <cmath>

namespace razori::render {

namespace {

// pixman's rounded x / 255 of a product of two bytes (MUL_UN8) and of a
// sum of such products (DIV_ONE_UN8).
inline uint32_t Mul(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}
inline uint32_t DivOne(uint32_t x) { return (x + 0x80 + ((x + 0x80) >> 8)) >> 8; }
inline uint32_t Sat(uint32_t x) { return std::min<uint32_t>(x, 255); }
inline uint32_t Channel(uint32_t px, int shift) { return px >> shift & 0xFF; }

constexpr int kShifts[4] = {24, 16, 8, 0};  // alpha, red, green, blue

// The separable blend functions of PDF's modes, as pixman scales them:
// d and s premultiplied, da and sa their alphas.
struct DifferenceOf {
    static uint32_t blend(uint32_t d, uint32_t da, uint32_t s, uint32_t sa) {
        uint32_t das = d * sa, sad = s * da;
        return sad < das ? das - sad : sad - das;
    }
    static uint32_t opaque(uint32_t d, uint32_t s) { return d < s ? s - d : d - s; }
};
struct LightenOf {
    static uint32_t blend(uint32_t d, uint32_t da, uint32_t s, uint32_t sa) {
        return std::max(s * da, d * sa);
    }
    static uint32_t opaque(uint32_t d, uint32_t s) { return std::max(d, s); }
};
struct DarkenOf {
    static uint32_t blend(uint32_t d, uint32_t da, uint32_t s, uint32_t sa) {
        return std::min(s * da, d * sa);
    }
    static uint32_t opaque(uint32_t d, uint32_t s) { return std::min(d, s); }
};

template <class Mode>
uint32_t Separable(uint32_t d, uint32_t s) {
    const uint32_t sa = s >> 24, da = d >> 24, isa = 255 - sa, ida = 255 - da;
    if ((sa & da) == 255) {
        // Both opaque (an invert on paper): the sums above are 255 times
        // the blend of the components, which DivOne gives back exactly.
        uint32_t out = 0xFF000000;
        for (int shift : {16, 8, 0})
            out |= Mode::opaque(Channel(d, shift), Channel(s, shift)) << shift;
        return out;
    }
    uint32_t out = DivOne(std::min<uint32_t>(da * 255 + sa * 255 - sa * da, 255 * 255)) << 24;
    for (int shift : {16, 8, 0}) {
        const uint32_t dc = Channel(d, shift), sc = Channel(s, shift);
        uint32_t c = isa * dc + ida * sc + Mode::blend(dc, da, sc, sa);
        out |= DivOne(std::min<uint32_t>(c, 255 * 255)) << shift;
    }
    return out;
}

uint32_t MultiplyPixel(uint32_t d, uint32_t s) {
    const uint32_t sia = 255 - (s >> 24), dia = 255 - (d >> 24);
    uint32_t out = 0;
    for (int shift : kShifts) {
        const uint32_t dc = Channel(d, shift), sc = Channel(s, shift);
        out |= Sat(Mul(dc, sc) + Sat(Mul(sc, dia) + Mul(dc, sia))) << shift;
    }
    return out;
}

uint32_t AddPixel(uint32_t d, uint32_t s) {
    uint32_t out = 0;
    for (int shift : kShifts) out |= Sat(Channel(d, shift) + Channel(s, shift)) << shift;
    return out;
}

uint32_t OverPixel(uint32_t d, uint32_t s) {
    const uint32_t isa = 255 - (s >> 24);
    uint32_t out = 0;
    for (int shift : kShifts) out |= Sat(Mul(Channel(d, shift), isa) + Channel(s, shift)) << shift;
    return out;
}

template <Blend B>
uint32_t Combine(uint32_t d, uint32_t s) {
    if constexpr (B == Blend::Difference) return Separable<DifferenceOf>(d, s);
    if constexpr (B == Blend::Lighten) return Separable<LightenOf>(d, s);
    if constexpr (B == Blend::Darken) return Separable<DarkenOf>(d, s);
    if constexpr (B == Blend::Multiply) return MultiplyPixel(d, s);
    if constexpr (B == Blend::Add) return AddPixel(d, s);
    return OverPixel(d, s);
}

// The page laid on white (page OVER white), the group combined with it,
// and that put on the page through the group's coverage (OVER with the
// group's alpha as mask), each step rounded as cairo's groups round it.
template <Blend B>
uint32_t CombineOnWhite(uint32_t p, uint32_t s) {
    const uint32_t ipa = 255 - (p >> 24);
    uint32_t white = 0xFF000000;
    for (int shift : {16, 8, 0}) white |= Sat(Channel(p, shift) + ipa) << shift;
    const uint32_t combined = Combine<B>(white, s), sa = s >> 24;
    uint32_t masked = 0;
    for (int shift : kShifts) masked |= Mul(Channel(combined, shift), sa) << shift;
    return OverPixel(p, masked);
}

template <Blend B, bool OnWhite>
void ComposeRows(uint8_t* page, int pageStride, const uint8_t* group, int groupStride, int width,
                 int height) {
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<uint32_t*>(page + static_cast<ptrdiff_t>(y) * pageStride);
        const auto* s =
            reinterpret_cast<const uint32_t*>(group + static_cast<ptrdiff_t>(y) * groupStride);
        for (int x = 0; x < width; ++x) {
            // An uncovered pixel leaves the page as it is in every mode.
            if (s[x] == 0) continue;
            d[x] = OnWhite ? CombineOnWhite<B>(d[x], s[x]) : Combine<B>(d[x], s[x]);
        }
    }
}

using RowsFunction = void (*)(uint8_t*, int, const uint8_t*, int, int, int);

template <Blend B>
constexpr RowsFunction kRows[2] = {&ComposeRows<B, false>, &ComposeRows<B, true>};

RowsFunction RowsOf(Blend blend, bool onWhite) {
    switch (blend) {
    case Blend::Over: return kRows<Blend::Over>[onWhite];
    case Blend::Multiply: return kRows<Blend::Multiply>[onWhite];
    case Blend::Difference: return kRows<Blend::Difference>[onWhite];
    case Blend::Add: return kRows<Blend::Add>[onWhite];
    case Blend::Lighten: return kRows<Blend::Lighten>[onWhite];
    case Blend::Darken: return kRows<Blend::Darken>[onWhite];
    }
    return kRows<Blend::Over>[onWhite];
}

bool Argb(cairo_surface_t* s) {
    return cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
}

// Device offsets of image surfaces are whole pixels here: a group's is the
// negated corner of its extents, a band's its top.
int Offset(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

uint32_t ComposePixel(uint32_t page, uint32_t group, Blend blend, bool onWhite) {
    if (group == 0) return page;
    uint32_t out = page;
    RowsOf(blend, onWhite)(reinterpret_cast<uint8_t*>(&out), 4,
                           reinterpret_cast<const uint8_t*>(&group), 4, 1, 1);
    return out;
}

bool ComposeGroup(cairo_surface_t* page, cairo_surface_t* group, Blend blend, bool onWhite) {
    if (!Argb(page) || !Argb(group)) return false;
    double pdx, pdy, gdx, gdy;
    cairo_surface_get_device_offset(page, &pdx, &pdy);
    cairo_surface_get_device_offset(group, &gdx, &gdy);
    // Device space to each surface's pixels: pixel = device + offset.
    const int px = Offset(pdx), py = Offset(pdy), gx = Offset(gdx), gy = Offset(gdy);
    const int left = std::max(-px, -gx), top = std::max(-py, -gy);
    const int right = std::min(cairo_image_surface_get_width(page) - px,
                               cairo_image_surface_get_width(group) - gx);
    const int bottom = std::min(cairo_image_surface_get_height(page) - py,
                                cairo_image_surface_get_height(group) - gy);
    if (right <= left || bottom <= top) return true;
    cairo_surface_flush(page);
    cairo_surface_flush(group);
    const int pageStride = cairo_image_surface_get_stride(page);
    const int groupStride = cairo_image_surface_get_stride(group);
    uint8_t* to = cairo_image_surface_get_data(page) +
                  static_cast<ptrdiff_t>(top + py) * pageStride +
                  static_cast<ptrdiff_t>(left + px) * 4;
    const uint8_t* from = cairo_image_surface_get_data(group) +
                          static_cast<ptrdiff_t>(top + gy) * groupStride +
                          static_cast<ptrdiff_t>(left + gx) * 4;
    RowsOf(blend, onWhite)(to, pageStride, from, groupStride, right - left, bottom - top);
    cairo_surface_mark_dirty_rectangle(page, left + px, top + py, right - left, bottom - top);
    return true;
}

}  // namespace razori::render
