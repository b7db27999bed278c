#include "renderer/core/budget.h"

#include <algorithm>

namespace razori::render {

namespace {

// What is left out is said this many times at most; then only counted.
constexpr size_t kMaxNoted = 10;

}  // namespace

std::string SizeText(uint64_t width, uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

Budget::Budget(const Limits& limits) : limits_(limits), start_(std::chrono::steady_clock::now()) {}

std::optional<std::string> Budget::rasterProblem(uint64_t width, uint64_t height,
                                                 const std::string& what) const {
    // Both sides are checked first, so that the product cannot wrap.
    constexpr uint64_t kMaxSide = uint64_t{1} << 31;
    if (width <= kMaxSide && height <= kMaxSide && width * height <= limits_.maxPixels)
        return std::nullopt;
    return what + " would be " + SizeText(width, height) + " pixels, more than the limit of " +
           std::to_string(limits_.maxPixels);
}

bool Budget::takeDecoded(uint64_t pixels) {
    if (pixels > limits_.maxDecodedPixels() - std::min(decoded_, limits_.maxDecodedPixels()))
        return false;
    decoded_ += pixels;
    return true;
}

bool Budget::expired() {
    if (expired_) return true;
    if (limits_.seconds <= 0) return false;
    expired_ = elapsedSeconds() > limits_.seconds;
    return expired_;
}

double Budget::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Budget::leaveOut(const std::string& what) {
    if (std::find(leftOut_.begin(), leftOut_.end(), what) != leftOut_.end()) return;
    if (leftOut_.size() < kMaxNoted)
        leftOut_.push_back(what);
    else
        ++unnoted_;
}

}  // namespace razori::render
