// The 148 colour names of CSS Color Module Level 4 (grey spelled both
// ways), for the page colours people give by name.
#ifndef RAZORI_RENDERER_CORE_CSS_COLORS_H
#define RAZORI_RENDERER_CORE_CSS_COLORS_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace razori::render {

// 0xRRGGBB of a lower-case colour name; nullopt for a name CSS has not.
std::optional<uint32_t> NamedColor(std::string_view name);

}  // namespace razori::render

#endif
