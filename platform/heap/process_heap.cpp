/*
 * Passes allocation requests to the Windows process heap or, elsewhere, to the C allocator,
 * through three raw helpers. The public functions add the null handling: reallocating null
 * allocates, and releasing null returns 0. With RAZORI_FAULT_INJECTION defined, a second set puts
 * a size header before each block and can fail one chosen call, so blocks must be resized and
 * released here, not directly through the platform.
 */
#include "platform/heap/process_heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

#ifdef RAZORI_FAULT_INJECTION
#include <cstring>
#endif

namespace razori::heap {

#ifdef RAZORI_FAULT_INJECTION
// Test builds only: the fault counter and the live-byte count. Each block
// carries its size in a header so that the count can be kept exactly.
namespace {
uint32_t gCalls = 0;
uint32_t gFailAt = 0;
std::size_t gInUse = 0;
constexpr std::size_t kHeader = 16;

bool ShouldFail() {
    ++gCalls;
    // Fires once: after FailAllocation(3) two calls pass, the third fails and the fourth passes,
    // as the counter has moved beyond gFailAt.
    return gFailAt != 0 && gCalls == gFailAt;
}
}  // namespace

uint32_t FailAllocation(uint32_t n) {
    uint32_t made = gCalls;
    gCalls = 0;
    gFailAt = n;
    return made;
}

std::size_t BytesInUse() { return gInUse; }
#endif

namespace {
void* RawAllocate(std::size_t size) {
#if defined(_WIN32)
    return HeapAlloc(GetProcessHeap(), 0, size);
#else
    // malloc(0) may return null, which would read as a failed allocation.
    return std::malloc(size == 0 ? 1 : size);
#endif
}

void* RawReallocate(void* block, std::size_t size) {
#if defined(_WIN32)
    return HeapReAlloc(GetProcessHeap(), 0, block, size);
#else
    // A realloc to 0 may free the block and return null, which would look like a failure that kept
    // it.
    return std::realloc(block, size == 0 ? 1 : size);
#endif
}

int32_t RawRelease(void* block) {
#if defined(_WIN32)
    return HeapFree(GetProcessHeap(), 0, block) ? 1 : 0;
#else
    std::free(block);
    return 1;
#endif
}
}  // namespace

#ifndef RAZORI_FAULT_INJECTION

void* Allocate(std::size_t size) { return RawAllocate(size); }
void* Reallocate(void* block, std::size_t size) {
    return block == nullptr ? RawAllocate(size) : RawReallocate(block, size);
}
int32_t Release(void* block) { return block == nullptr ? 0 : RawRelease(block); }

#else

void* Allocate(std::size_t size) {
    if (ShouldFail()) return nullptr;
    auto* raw = static_cast<unsigned char*>(RawAllocate(size + kHeader));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    gInUse += size;
    return raw + kHeader;
}

void* Reallocate(void* block, std::size_t size) {
    if (block == nullptr) return Allocate(size);
    if (ShouldFail()) return nullptr;
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    std::size_t old;
    // The old size is read before the resize, which may free this header.
    std::memcpy(&old, raw, sizeof old);
    auto* moved = static_cast<unsigned char*>(RawReallocate(raw, size + kHeader));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    gInUse = gInUse - old + size;
    return moved + kHeader;
}

int32_t Release(void* block) {
    if (block == nullptr) return 0;
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    std::size_t old;
    std::memcpy(&old, raw, sizeof old);
    gInUse -= old;
    return RawRelease(raw);
}

#endif

}  // namespace razori::heap
