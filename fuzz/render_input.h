// The render target's input: one byte of choices, then the picture file,
// drawn as `razori convert` draws it (missing bytes count as 0):
//
//   [choice] ...
//
// [choice]: bits 0-2 the output (kRenderOutputs: PNG at 72, 144, 36 and 300
//   dpi, PNG with cairo's own glyph drawing, SVG with text as text or as
//   cairo's glyph outlines, PDF); bits 3-4 the page colour (none, white,
//   black, #3366CC); bit 5 draws from the plain report (the extended one
//   is off); bits 6-7 the file id: 3 opens the file as a bitmap stream
//   (5015), anything else lets DetectFileId choose as the command does.
// Everything else is RenderOptions' default, its Limits above all, but
// the threads (one).
#ifndef RAZORI_FUZZ_RENDER_INPUT_H
#define RAZORI_FUZZ_RENDER_INPUT_H

#include <cstdint>
#include <optional>
#include <span>

#include "renderer/cairo/render.h"
#include "razori/razori.h"

namespace razori::fuzz {

struct RenderOutput {
    render::Format format;
    double dpi;
    bool cairoGlyphs;
    render::SvgText svgText;
};

inline constexpr RenderOutput kRenderOutputs[8] = {
    {render::Format::Png, 72, false, render::SvgText::Text},
    {render::Format::Png, 144, false, render::SvgText::Text},
    {render::Format::Png, 36, false, render::SvgText::Text},  // half a pixel a unit
    {render::Format::Png, 300, false, render::SvgText::Text},
    {render::Format::Png, 72, true, render::SvgText::Text},
    {render::Format::Svg, 72, false, render::SvgText::Text},
    {render::Format::Svg, 72, false, render::SvgText::Glyphs},
    {render::Format::Pdf, 72, false, render::SvgText::Text},
};

// Indices into kRenderOutputs, for the seeds.
enum RenderOutputIndex : uint8_t {
    kPng72,
    kPng144,
    kPng36,
    kPng300,
    kPngCairoGlyphs,
    kSvgText,
    kSvgGlyphs,
    kPdf,
};

inline constexpr uint8_t kRenderPageColourShift = 3;  // 2 bits
inline constexpr uint8_t kRenderPlainReport = 0x20;
inline constexpr uint8_t kRenderAsBitmapStream = 0xC0;

struct RenderInput {
    render::RenderOptions options;
    std::optional<uint16_t> fileId;  // none: DetectFileId's
    std::span<const uint8_t> picture;
};

inline RenderInput ReadRenderInput(std::span<const uint8_t> input) {
    static constexpr std::optional<render::Background> kPageColours[4] = {
        std::nullopt, render::Background{0xFFFFFF}, render::Background{0x000000},
        render::Background{0x3366CC}};
    uint8_t choice = input.empty() ? 0 : input[0];
    RenderInput r;
    const RenderOutput& output = kRenderOutputs[choice & 7];
    r.options.format = output.format;
    r.options.dpi = output.dpi;
    r.options.cairoGlyphs = output.cairoGlyphs;
    r.options.svgText = output.svgText;
    r.options.background = kPageColours[(choice >> kRenderPageColourShift) & 3];
    r.options.extended = (choice & kRenderPlainReport) == 0;
    // One thread: the coverage counters every thread increments make drawing
    // and PNG slices on several dozens of times slower under the fuzzer; the
    // tests draw the bands and slices on threads.
    r.options.threads = 1;
    if ((choice & kRenderAsBitmapStream) == kRenderAsBitmapStream) r.fileId = RAZORI_FILE_EMBEDDED;
    r.picture = input.empty() ? input : input.subspan(1);
    return r;
}

}  // namespace razori::fuzz

#endif
