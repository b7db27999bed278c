// What one conversion may still spend (render.h's Limits): its clock, the
// image pixels it may still decode, and what it left out of the drawing
// because of a limit or of damage. Every part of the drawing asks it before
// it takes memory for something the picture asked for, and reports here
// what it did not draw; a conversion that left anything out fails, with the
// first of them as its reason.
#ifndef RAZORI_RENDERER_CORE_BUDGET_H
#define RAZORI_RENDERER_CORE_BUDGET_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "renderer/core/options.h"

namespace razori::render {

class Budget {
public:
    explicit Budget(const Limits& limits);

    const Limits& limits() const { return limits_; }

    // Why a raster of width x height pixels (`what`: "the glyph", "the
    // pattern") cannot be made, or nullopt when it fits.
    std::optional<std::string> rasterProblem(uint64_t width, uint64_t height,
                                             const std::string& what) const;
    // Takes `pixels` from what the picture's images may decode in all;
    // false (nothing taken) when they would pass it.
    bool takeDecoded(uint64_t pixels);
    uint64_t decodedPixels() const { return decoded_; }

    // The time limit has passed.
    bool expired();
    double elapsedSeconds() const;

    // Something the picture holds was not drawn (damage, a limit): noted
    // once each, the first few in full and the rest counted.
    void leaveOut(const std::string& what);
    const std::vector<std::string>& leftOut() const { return leftOut_; }
    size_t unnoted() const { return unnoted_; }

private:
    Limits limits_;
    std::chrono::steady_clock::time_point start_;
    uint64_t decoded_ = 0;
    bool expired_ = false;
    std::vector<std::string> leftOut_;
    size_t unnoted_ = 0;
};

// "16000 x 16000"
std::string SizeText(uint64_t width, uint64_t height);

}  // namespace razori::render

#endif
