#include "renderer/cairo/page_modes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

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
uint32_t ComposeOne(uint32_t d, uint32_t s) {
    return OnWhite ? CombineOnWhite<B>(d, s) : Combine<B>(d, s);
}

// pixman's MUL_UN8 and DIV_ONE_UN8 in 16 bits, which their sums never
// leave for bytes and sums of products of bytes up to 255 * 255.
inline uint16_t Mul16(uint16_t a, uint16_t b) {
    const auto t = static_cast<uint16_t>(a * b + 0x80);
    return static_cast<uint16_t>(static_cast<uint16_t>((t >> 8) + t) >> 8);
}
inline uint16_t DivOne16(uint16_t x) {
    const auto t = static_cast<uint16_t>(x + 0x80);
    return static_cast<uint16_t>(static_cast<uint16_t>(t + (t >> 8)) >> 8);
}
inline uint16_t Sat16(uint16_t x) { return std::min<uint16_t>(x, 255); }

// On an opaque page every mode's formula above comes down to one per
// component: d the page's, s the group's and a the group's alpha
// (premultiplied, s <= a, so that the separable modes' sums stay within
// 255 * 255). The result is opaque.
template <Blend B>
inline uint16_t OnOpaque(uint16_t d, uint16_t s, uint16_t a) {
    if constexpr (B == Blend::Difference || B == Blend::Lighten || B == Blend::Darken) {
        const auto das = static_cast<uint16_t>(d * a), sad = static_cast<uint16_t>(s * 255);
        uint16_t blend;
        if constexpr (B == Blend::Difference)
            blend = static_cast<uint16_t>(das > sad ? das - sad : sad - das);
        else if constexpr (B == Blend::Lighten)
            blend = std::max(das, sad);
        else
            blend = std::min(das, sad);
        return DivOne16(static_cast<uint16_t>((255 - a) * d + blend));
    }
    if constexpr (B == Blend::Multiply)
        return Sat16(static_cast<uint16_t>(Mul16(d, s) + Mul16(d, static_cast<uint16_t>(255 - a))));
    if constexpr (B == Blend::Add) return Sat16(static_cast<uint16_t>(d + s));
    return Sat16(static_cast<uint16_t>(Mul16(d, static_cast<uint16_t>(255 - a)) + s));
}

// Pixels are taken in runs of this many: a run the group leaves uncovered
// is passed over at once, and one over opaque page pixels is combined
// component by component, in loops the compiler vectorises.
constexpr int kRun = 16;
constexpr int kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;

// Of an opaque page pixel and an opaque group pixel every mode gives an
// opaque pixel whose components depend on the two components alone (on a
// transparent page too: an opaque page laid on white is itself, and the
// opaque result is put back whole).
template <Blend B>
inline uint8_t SharpComponent(uint8_t d, uint8_t s) {
    if constexpr (B == Blend::Difference) return static_cast<uint8_t>(d < s ? s - d : d - s);
    if constexpr (B == Blend::Lighten) return std::max(d, s);
    if constexpr (B == Blend::Darken) return std::min(d, s);
    if constexpr (B == Blend::Multiply) return static_cast<uint8_t>(Mul16(d, s));
    if constexpr (B == Blend::Add) return static_cast<uint8_t>(Sat16(static_cast<uint16_t>(d + s)));
    return s;
}

// A run of opaque page pixels under group pixels each uncovered (0) or
// opaque, as an aliased fill leaves them: the covered ones combined, the
// others kept, by a mask rather than a test a pixel.
template <Blend B>
void SharpRun(uint32_t* d, const uint32_t* s) {
    uint32_t masks[kRun];
    for (int i = 0; i < kRun; ++i) masks[i] = s[i] >> 24 == 255 ? ~0u : 0u;
    uint8_t page[kRun * 4], group[kRun * 4], mask[kRun * 4];
    std::memcpy(page, d, sizeof page);
    std::memcpy(group, s, sizeof group);
    std::memcpy(mask, masks, sizeof mask);
    for (int i = 0; i < kRun * 4; ++i) {
        // The alpha stays the page's: 255.
        const uint8_t m = (i & 3) == kAlphaByte ? 0 : mask[i];
        page[i] = static_cast<uint8_t>((SharpComponent<B>(page[i], group[i]) & m) | (page[i] & ~m));
    }
    std::memcpy(d, page, sizeof page);
}

// Each group pixel's alpha in all four of its bytes, so that the loops over
// bytes that follow read it beside each channel.
void SpreadAlphas(const uint32_t* s, uint8_t* alpha) {
    uint32_t alphas[kRun];
    for (int i = 0; i < kRun; ++i) {
        uint32_t a = s[i] >> 24;
        a |= a << 8;
        alphas[i] = a | a << 16;
    }
    std::memcpy(alpha, alphas, sizeof alphas);
}

// One run of opaque page pixels combined with any group pixels, as
// ComposeOne would combine them; an uncovered pixel (0) comes out as it
// was. On a transparent page an opaque pixel laid on white is itself, and
// the combined pixel is put on it through the group's alpha.
template <Blend B, bool OnWhite>
void OpaquePageRun(uint32_t* d, const uint32_t* s) {
    uint8_t page[kRun * 4], group[kRun * 4], alpha[kRun * 4];
    std::memcpy(page, d, sizeof page);
    std::memcpy(group, s, sizeof group);
    SpreadAlphas(s, alpha);
    for (int i = 0; i < kRun * 4; ++i) {
        const uint16_t p = page[i], a = alpha[i];
        uint16_t c = OnOpaque<B>(p, group[i], a);
        if constexpr (OnWhite)
            c = Sat16(
                static_cast<uint16_t>(Mul16(p, static_cast<uint16_t>(255 - a)) + Mul16(c, a)));
        page[i] = static_cast<uint8_t>(c);
    }
    std::memcpy(d, page, sizeof page);
    for (int i = 0; i < kRun; ++i) d[i] |= 0xFF000000;
}

// One run of group pixels over a transparent page, the page left
// transparent where the group does not cover: the page laid on white is
// white, and the combined pixel is put on nothing through the group's
// alpha, which is its alpha.
template <Blend B>
void ClearPageRun(uint32_t* d, const uint32_t* s) {
    uint8_t group[kRun * 4], alpha[kRun * 4], out[kRun * 4];
    std::memcpy(group, s, sizeof group);
    SpreadAlphas(s, alpha);
    for (int i = 0; i < kRun * 4; ++i) {
        const uint16_t a = alpha[i];
        out[i] = (i & 3) == kAlphaByte
                     ? static_cast<uint8_t>(a)
                     : static_cast<uint8_t>(Mul16(OnOpaque<B>(255, group[i], a), a));
    }
    std::memcpy(d, out, sizeof out);
}

// A run of group pixels over the page: passed over where uncovered, and
// by the run loops above where the page is opaque, or on a transparent
// page where it is still clear.
template <Blend B, bool OnWhite>
void ComposeRun(uint32_t* d, const uint32_t* s) {
    uint32_t any = 0, allPage = ~0u, anyPage = 0, sharp = 1;
    for (int i = 0; i < kRun; ++i) {
        any |= s[i];
        allPage &= d[i];
        anyPage |= d[i];
        sharp &= s[i] == 0 || s[i] >> 24 == 255;
    }
    if (any == 0) return;
    if (allPage >> 24 == 255) {
        if (sharp)
            SharpRun<B>(d, s);
        else
            OpaquePageRun<B, OnWhite>(d, s);
        return;
    }
    if (OnWhite && anyPage == 0) {
        ClearPageRun<B>(d, s);
        return;
    }
    for (int i = 0; i < kRun; ++i)
        if (s[i] != 0) d[i] = ComposeOne<B, OnWhite>(d[i], s[i]);
}

template <Blend B, bool OnWhite>
void ComposeRows(uint8_t* page, int pageStride, const uint8_t* group, int groupStride, int width,
                 int height) {
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<uint32_t*>(page + static_cast<ptrdiff_t>(y) * pageStride);
        const auto* s =
            reinterpret_cast<const uint32_t*>(group + static_cast<ptrdiff_t>(y) * groupStride);
        int x = 0;
        for (; x + kRun <= width; x += kRun) ComposeRun<B, OnWhite>(d + x, s + x);
        for (; x < width; ++x) {
            // An uncovered pixel leaves the page as it is in every mode.
            if (s[x] == 0) continue;
            d[x] = ComposeOne<B, OnWhite>(d[x], s[x]);
        }
    }
}

// The same over a coverage: the group pixel is the colour weighed by it,
// which for components of 0 and 255 is the coverage itself where the
// colour has 255 (pixman's MUL_UN8 of 255 and c is c).
inline uint32_t CoveredPixel(uint32_t coverage, uint32_t color) {
    coverage |= coverage << 8;
    return (coverage | coverage << 16) & color;
}

template <Blend B, bool OnWhite>
void ComposeCoverageRows(uint8_t* page, int pageStride, const uint8_t* coverage, int coverageStride,
                         int width, int height, uint32_t color) {
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<uint32_t*>(page + static_cast<ptrdiff_t>(y) * pageStride);
        const uint8_t* c = coverage + static_cast<ptrdiff_t>(y) * coverageStride;
        int x = 0;
        for (; x + kRun <= width; x += kRun) {
            uint64_t halves[2];
            std::memcpy(halves, c + x, sizeof halves);
            if ((halves[0] | halves[1]) == 0) continue;
            uint32_t group[kRun];
            for (int i = 0; i < kRun; ++i) group[i] = CoveredPixel(c[x + i], color);
            ComposeRun<B, OnWhite>(d + x, group);
        }
        for (; x < width; ++x)
            if (c[x] != 0) d[x] = ComposeOne<B, OnWhite>(d[x], CoveredPixel(c[x], color));
    }
}

using RowsFunction = void (*)(uint8_t*, int, const uint8_t*, int, int, int);
using CoverageRowsFunction = void (*)(uint8_t*, int, const uint8_t*, int, int, int, uint32_t);
using Loops = std::pair<RowsFunction, CoverageRowsFunction>;

// The loops of one blend: those over a group and those over a coverage.
template <Blend B>
Loops LoopsOf(bool onWhite) {
    if (onWhite) return {&ComposeRows<B, true>, &ComposeCoverageRows<B, true>};
    return {&ComposeRows<B, false>, &ComposeCoverageRows<B, false>};
}

Loops LoopsOf(Blend blend, bool onWhite) {
    switch (blend) {
    case Blend::Over: return LoopsOf<Blend::Over>(onWhite);
    case Blend::Multiply: return LoopsOf<Blend::Multiply>(onWhite);
    case Blend::Difference: return LoopsOf<Blend::Difference>(onWhite);
    case Blend::Add: return LoopsOf<Blend::Add>(onWhite);
    case Blend::Lighten: return LoopsOf<Blend::Lighten>(onWhite);
    case Blend::Darken: return LoopsOf<Blend::Darken>(onWhite);
    }
    return LoopsOf<Blend::Over>(onWhite);
}

bool ImageOf(cairo_surface_t* s, cairo_format_t format) {
    return cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(s) == format;
}

// Device offsets of image surfaces are whole pixels here: a group's is the
// negated corner of its extents, a band's its top.
int Offset(double v) { return static_cast<int>(std::lround(v)); }

// Where a group surface (of `pixelBytes` a pixel) and the page overlap in
// device space: the first pixel of each and the size; no width where they
// do not meet.
struct Overlap {
    uint8_t* page = nullptr;
    int pageStride = 0;
    const uint8_t* group = nullptr;
    int groupStride = 0;
    int width = 0, height = 0;
    int pageX = 0, pageY = 0;  // the page pixel of the first
};

Overlap OverlapOf(cairo_surface_t* page, cairo_surface_t* group, int pixelBytes) {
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
    Overlap o;
    if (right <= left || bottom <= top) return o;
    cairo_surface_flush(page);
    cairo_surface_flush(group);
    o.pageStride = cairo_image_surface_get_stride(page);
    o.groupStride = cairo_image_surface_get_stride(group);
    o.page = cairo_image_surface_get_data(page) + static_cast<ptrdiff_t>(top + py) * o.pageStride +
             static_cast<ptrdiff_t>(left + px) * 4;
    o.group = cairo_image_surface_get_data(group) +
              static_cast<ptrdiff_t>(top + gy) * o.groupStride +
              static_cast<ptrdiff_t>(left + gx) * pixelBytes;
    o.width = right - left;
    o.height = bottom - top;
    o.pageX = left + px;
    o.pageY = top + py;
    return o;
}

}  // namespace

uint32_t ComposePixel(uint32_t page, uint32_t group, Blend blend, bool onWhite) {
    if (group == 0) return page;
    uint32_t out = page;
    LoopsOf(blend, onWhite)
        .first(reinterpret_cast<uint8_t*>(&out), 4, reinterpret_cast<const uint8_t*>(&group), 4, 1,
               1);
    return out;
}

bool CoverageColor(uint32_t color) {
    if (color >> 24 != 0xFF) return false;
    for (int shift : {16, 8, 0})
        if (const uint32_t c = Channel(color, shift); c != 0 && c != 0xFF) return false;
    return true;
}

bool ComposeGroup(cairo_surface_t* page, cairo_surface_t* group, Blend blend, bool onWhite) {
    if (!ImageOf(page, CAIRO_FORMAT_ARGB32) || !ImageOf(group, CAIRO_FORMAT_ARGB32)) return false;
    const Overlap o = OverlapOf(page, group, 4);
    if (o.width == 0) return true;
    LoopsOf(blend, onWhite).first(o.page, o.pageStride, o.group, o.groupStride, o.width, o.height);
    cairo_surface_mark_dirty_rectangle(page, o.pageX, o.pageY, o.width, o.height);
    return true;
}

bool ComposeCoverage(cairo_surface_t* page, cairo_surface_t* coverage, uint32_t color, Blend blend,
                     bool onWhite) {
    if (!CoverageColor(color) || !ImageOf(page, CAIRO_FORMAT_ARGB32) ||
        !ImageOf(coverage, CAIRO_FORMAT_A8))
        return false;
    const Overlap o = OverlapOf(page, coverage, 1);
    if (o.width == 0) return true;
    LoopsOf(blend, onWhite)
        .second(o.page, o.pageStride, o.group, o.groupStride, o.width, o.height, color);
    cairo_surface_mark_dirty_rectangle(page, o.pageX, o.pageY, o.width, o.height);
    return true;
}

bool ExpandCoverage(cairo_surface_t* group, cairo_surface_t* coverage, uint32_t color) {
    if (!CoverageColor(color) || !ImageOf(group, CAIRO_FORMAT_ARGB32) ||
        !ImageOf(coverage, CAIRO_FORMAT_A8))
        return false;
    const Overlap o = OverlapOf(group, coverage, 1);
    for (int y = 0; y < o.height; ++y) {
        auto* to = reinterpret_cast<uint32_t*>(o.page + static_cast<ptrdiff_t>(y) * o.pageStride);
        const uint8_t* from = o.group + static_cast<ptrdiff_t>(y) * o.groupStride;
        for (int x = 0; x < o.width; ++x) to[x] = CoveredPixel(from[x], color);
    }
    if (o.width) cairo_surface_mark_dirty_rectangle(group, o.pageX, o.pageY, o.width, o.height);
    return true;
}

}  // namespace razori::render
