#include "host/render/brushes.h"

#include <algorithm>

namespace razori::render {

namespace {

uint32_t Pixel(Color c) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    return 0xFF000000u | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

void Note(const BrushContext& context, const std::string& text) {
    // Without a list the note is dropped. The search keeps a brush used many times from repeating
    // its message.
    if (!context.problems) return;
    if (std::find(context.problems->begin(), context.problems->end(), text) ==
        context.problems->end())
        context.problems->push_back(text);
}

cairo_pattern_t* Tiled(cairo_surface_t* surface) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    // Pattern pixels are picture units: sharp squares at any scale.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

// A copy of an opaque image with every component inverted.
cairo_surface_t* InvertedCopy(cairo_surface_t* image) {
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(image);
    cairo_surface_flush(copy);
    const unsigned char* from = cairo_image_surface_get_data(image);
    unsigned char* to = cairo_image_surface_get_data(copy);
    int fromStride = cairo_image_surface_get_stride(image);
    int toStride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y) * fromStride);
        auto* out = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * toStride);
        for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | (~in[x] & 0x00FFFFFFu);
    }
    cairo_surface_mark_dirty(copy);
    return copy;
}

}  // namespace

// The pointer refers to the table's own entry; defining the same id again changes the record
// behind it.
const PatternRecord* PatternTable::find(uint32_t id) const {
    auto it = patterns_.find(id);
    return it == patterns_.end() ? nullptr : &it->second;
}

cairo_surface_t* PatternSurface(const PatternRecord& record, Color ink, Color paper) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    uint32_t inkPixel = Pixel(ink), paperPixel = Pixel(paper);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t bits = record.rows[y][0];
        for (int x = 0; x < 8; ++x) row[x] = (bits >> (7 - x)) & 1 ? paperPixel : inkPixel;
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_pattern_t* SolidSource(Color color, SourceColor mapping, Color back) {
    if (mapping == SourceColor::BackOnPaper) return nullptr;
    Color c = mapping == SourceColor::BackOnInk ? back : ApplySource(mapping, color);
    return cairo_pattern_create_rgb(c.red, c.green, c.blue);
}

// The background colour on the set or the clear pixels of a one-bit
// pattern, the others transparent (patBic, notPatBic).
cairo_pattern_t* BackOnPattern(const PatternRecord& record, Color back, bool onInk) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    uint32_t backPixel = Pixel(back);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t bits = record.rows[y][0];
        // Record bits 0 are QuickDraw's set bits (ink).
        for (int x = 0; x < 8; ++x)
            row[x] = (((bits >> (7 - x)) & 1) == 0) == onInk ? backPixel : 0;
    }
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* p = Tiled(s);
    cairo_surface_destroy(s);
    return p;
}

cairo_pattern_t* BrushSource(const BrushRecord& brush, const BrushContext& context) {
    Color color = ColorOf(brush.color);
    const bool backOnInk = context.mapping == SourceColor::BackOnInk;
    // patBic and notPatBic put the background colour through the pattern;
    // a pixel pattern is taken for solid ink.
    if (backOnInk || context.mapping == SourceColor::BackOnPaper) {
        if (brush.style == RAZORI_BS_HOLLOW) return nullptr;
        if (brush.style == RAZORI_BS_PATTERN && context.patterns) {
            if (const PatternRecord* record = context.patterns->find(brush.pattern))
                return BackOnPattern(*record, context.backColor, backOnInk);
        }
        return SolidSource(color, context.mapping, context.backColor);
    }
    switch (brush.style) {
    case RAZORI_BS_HOLLOW: return nullptr;
    case RAZORI_BS_PATTERN: {
        const PatternRecord* record =
            context.patterns ? context.patterns->find(brush.pattern) : nullptr;
        if (!record) {
            Note(context, "pattern " + std::to_string(brush.pattern) +
                              " was never defined; its brush is drawn solid");
            break;
        }
        Color ink = ApplySource(context.mapping, color);
        Color paper = ApplySource(context.mapping, context.backColor);
        cairo_surface_t* s = PatternSurface(*record, ink, paper);
        cairo_pattern_t* p = Tiled(s);
        cairo_surface_destroy(s);
        return p;
    }
    case RAZORI_BS_DIBPATTERN8X8: {
        cairo_surface_t* image = context.images ? context.images->get(brush.pattern) : nullptr;
        if (!image) {
            Note(context, "the pixel pattern of graphic " + std::to_string(brush.pattern) +
                              " is not available; its brush is drawn solid");
            break;
        }
        if (context.mapping == SourceColor::Inverted) {
            cairo_surface_t* inverted = InvertedCopy(image);
            cairo_pattern_t* p = Tiled(inverted);
            cairo_surface_destroy(inverted);
            return p;
        }
        return Tiled(image);
    }
    default: break;
    }
    return SolidSource(color, context.mapping, context.backColor);
}

}  // namespace razori::render
