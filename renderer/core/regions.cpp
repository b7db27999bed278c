#include "renderer/core/regions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace razori::render {

bool RegionCollector::take(uint32_t code, std::span<const uint8_t> data) {
    switch (code) {
    case VO_REGION_BEGIN: {
        VoRegionBegin b{};
        std::memcpy(&b, data.data(), std::min(data.size(), sizeof b));
        Region r;
        r.use = b.use;
        r.bounds = b.bounds;
        r.approximated = (b.flags & RAZORI_REGION_APPROXIMATED) != 0;
        r.rects.reserve(std::min<uint32_t>(b.rectCount, RAZORI_REGION_MAX_RECTS));
        open_ = std::move(r);
        return true;
    }
    case VO_REGION_RECTS:
        if (open_) {
            for (size_t at = 0; at + sizeof(VoRect) <= data.size(); at += sizeof(VoRect)) {
                VoRect r;
                std::memcpy(&r, data.data() + at, sizeof r);
                open_->rects.push_back(r);
            }
        }
        return true;
    case VO_REGION_END:
        if (open_) done_ = std::move(open_);
        open_.reset();
        return true;
    default: return false;
    }
}

std::optional<Region> RegionCollector::finished() {
    std::optional<Region> r = std::move(done_);
    done_.reset();
    return r;
}

}  // namespace razori::render
