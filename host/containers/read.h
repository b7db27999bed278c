// Fixed-size reads at checked offsets, big-endian as the Mac wrote them.
#ifndef RAZORI_HOST_CONTAINERS_READ_H
#define RAZORI_HOST_CONTAINERS_READ_H

#include <cstdint>

#include "host/host_file.h"

namespace razori::host::containers {

// The n bytes (at most 256) at offset into out; false unless all are there.
inline bool Get(ByteSource& source, uint64_t offset, uint32_t n, uint8_t* out) {
    if (n > 256 || offset > source.size() || source.size() - offset < n) return false;
    uint32_t got = 0;
    return source.readAt(offset, out, n, &got) && got == n;
}

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Be24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
inline uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | Be24(p + 1); }

// Whether [offset, offset + length) lies within size, without overflow.
inline bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

constexpr uint32_t kAppleSingleMagic = 0x00051600;
constexpr uint32_t kAppleDoubleMagic = 0x00051607;

// The detector's looks at each format, as its reader takes them.
bool LooksLikeMacBinary(ByteSource& bytes);
// Where BinHex's first line starts, within its first kBinHexSearch bytes.
constexpr uint32_t kBinHexSearch = 4096;
bool FindBinHex(ByteSource& bytes, uint64_t* lineStart);

}  // namespace razori::host::containers

#endif
