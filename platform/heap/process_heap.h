// The process heap that every allocation of the filter goes through.
//
// On Windows these are HeapAlloc, HeapReAlloc and HeapFree on
// GetProcessHeap(); elsewhere a thin layer over the C allocator with the same
// meaning: a failed allocation returns null, nothing is zeroed, and a failed
// reallocation leaves the old block in place.
//
// Builds made for fault-injection tests (RAZORI_FAULT_INJECTION) can make the
// N-th allocation from now fail; the shipped library has no such state.
#ifndef RAZORI_PLATFORM_PROCESS_HEAP_H
#define RAZORI_PLATFORM_PROCESS_HEAP_H

#include <cstddef>
#include <cstdint>

namespace razori::heap {

void* Allocate(std::size_t size);
void* Reallocate(void* block, std::size_t size);
// Returns non-zero when the block was released, as HeapFree does.
int32_t Release(void* block);

#ifdef RAZORI_FAULT_INJECTION
// Make the n-th allocation or reallocation from now fail (1 = the next);
// 0 turns failing off. Returns the number of allocations made since the last
// call, so a test can first count a run and then fail each call in turn.
uint32_t FailAllocation(uint32_t n);
// Bytes held by live blocks, for leak checks.
std::size_t BytesInUse();
#endif

}  // namespace razori::heap

#endif
