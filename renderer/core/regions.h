// Regions as the extended report sends them: VO_REGION_BEGIN, then the
// rectangles the filter made of the region's scan lines in VO_REGION_RECTS
// chunks, then VO_REGION_END. What a region is for comes with it: filled
// (the region verbs), framed (the band the pen draws inside it, filled as
// well), a clip (between VO_PATH_BEGIN and VO_PATH_END), or the mask of the
// graphic placed next.
#ifndef RAZORI_RENDERER_CORE_REGIONS_H
#define RAZORI_RENDERER_CORE_REGIONS_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "razori/razori.h"

namespace razori::render {

struct Region {
    uint32_t use = RAZORI_REGION_FILL;
    VoRect bounds{};
    bool approximated = false;  // the bounding box stands for a region too complex
    std::vector<VoRect> rects;
};

class RegionCollector {
public:
    // Takes a VO_REGION_... object; false for any other code. A region
    // object out of order (rectangles with no begin) is passed over.
    bool take(uint32_t code, std::span<const uint8_t> data);
    // The region that the last VO_REGION_END closed, taken out.
    std::optional<Region> finished();

private:
    std::optional<Region> open_;
    std::optional<Region> done_;
};

}  // namespace razori::render

#endif
