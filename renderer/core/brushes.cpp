#include "renderer/core/brushes.h"

#include <algorithm>

namespace razori::render {

namespace {

uint32_t Pixel(Color c) { return 0xFF000000u | Rgb24(c); }

void Note(const BrushContext& context, const std::string& text) {
    if (!context.problems) return;
    if (std::find(context.problems->begin(), context.problems->end(), text) ==
        context.problems->end())
        context.problems->push_back(text);
}

// A copy of an opaque image with every component inverted.
ImageRef InvertedCopy(const Image& image) {
    auto copy = std::make_shared<Image>(image.width, image.height, false);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        copy->pixels[i] = 0xFF000000u | (~image.pixels[i] & 0x00FFFFFFu);
    return copy;
}

}  // namespace

const PatternRecord* PatternTable::find(uint32_t id) const {
    auto it = patterns_.find(id);
    return it == patterns_.end() ? nullptr : &it->second;
}

std::optional<Color> PatternTable::ditherColor(uint32_t id) const {
    auto it = dithers_.find(id);
    if (it == dithers_.end()) return std::nullopt;
    return it->second;
}

Image PatternImage(const PatternRecord& record, Color ink, Color paper) {
    Image image(8, 8, false);
    uint32_t inkPixel = Pixel(ink), paperPixel = Pixel(paper);
    for (int y = 0; y < 8; ++y) {
        uint32_t* row = image.row(y);
        uint8_t bits = record.rows[y][0];
        for (int x = 0; x < 8; ++x) row[x] = (bits >> (7 - x)) & 1 ? paperPixel : inkPixel;
    }
    return image;
}

std::optional<Source> SolidSource(Color color, SourceColor mapping, Color back) {
    if (mapping == SourceColor::BackOnPaper) return std::nullopt;
    return Source::Solid(mapping == SourceColor::BackOnInk ? back : ApplySource(mapping, color));
}

// The background colour on the set or the clear pixels of a one-bit
// pattern, the others transparent (patBic, notPatBic).
Source BackOnPattern(const PatternRecord& record, Color back, bool onInk) {
    auto image = std::make_shared<Image>(8, 8, true);
    uint32_t backPixel = Pixel(back);
    for (int y = 0; y < 8; ++y) {
        uint32_t* row = image->row(y);
        uint8_t bits = record.rows[y][0];
        // Record bits 0 are QuickDraw's set bits (ink).
        for (int x = 0; x < 8; ++x)
            row[x] = (((bits >> (7 - x)) & 1) == 0) == onInk ? backPixel : 0;
    }
    return Source::Tiled(std::move(image));
}

std::optional<Source> BrushSource(const BrushRecord& brush, const BrushContext& context) {
    Color color = ColorOf(brush.color);
    if (brush.style == RAZORI_BS_PATTERN && context.patterns) {
        if (std::optional<Color> dither = context.patterns->ditherColor(brush.pattern))
            return SolidSource(*dither, context.mapping, context.backColor);
    }
    const bool backOnInk = context.mapping == SourceColor::BackOnInk;
    // patBic and notPatBic put the background colour through the pattern;
    // a pixel pattern is taken for solid ink.
    if (backOnInk || context.mapping == SourceColor::BackOnPaper) {
        if (brush.style == RAZORI_BS_HOLLOW) return std::nullopt;
        if (brush.style == RAZORI_BS_PATTERN && context.patterns) {
            if (const PatternRecord* record = context.patterns->find(brush.pattern))
                return BackOnPattern(*record, context.backColor, backOnInk);
        }
        return SolidSource(color, context.mapping, context.backColor);
    }
    switch (brush.style) {
    case RAZORI_BS_HOLLOW: return std::nullopt;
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
        return Source::Tiled(std::make_shared<Image>(PatternImage(*record, ink, paper)));
    }
    case RAZORI_BS_DIBPATTERN8X8: {
        ImageRef image = context.images ? context.images->get(brush.pattern) : nullptr;
        if (!image) {
            Note(context, "the pixel pattern of graphic " + std::to_string(brush.pattern) +
                              " is not available; its brush is drawn solid");
            break;
        }
        if (context.mapping == SourceColor::Inverted) return Source::Tiled(InvertedCopy(*image));
        return Source::Tiled(std::move(image));
    }
    default: break;
    }
    return SolidSource(color, context.mapping, context.backColor);
}

}  // namespace razori::render
