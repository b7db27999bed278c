// MacBinary: a 128-byte header (the file's name, type, creator, Finder
// flags and the two forks' lengths; from version II a CRC of its first 124
// bytes, from version III 'mBIN' at 102), an optional secondary header, then
// the data fork and the resource fork, each padded to 128 bytes.
#include <string>

#include "host/containers/container.h"
#include "host/containers/read.h"

namespace razori::host {
namespace {

using containers::Be16;
using containers::Be32;
using containers::Get;
using containers::Within;

constexpr uint32_t kHeaderBytes = 128;
// Forks above this are not a MacBinary header's but chance bytes.
constexpr uint32_t kMaxFork = 0x7FFFFFFF;

uint64_t Padded(uint64_t n) { return (n + 127) / 128 * 128; }

struct Header {
    uint64_t dataStart, dataLength, resourceLength;
    bool crcMatches;   // a version II or III header
    bool crcExpected;  // the header says it is version II or III
};

// The header when the bytes hold one: the fixed zero bytes, a name of 1 to
// 63 bytes, fork lengths a Mac could have. A header without a matching CRC
// (version I) must also account for the file's size exactly, give or take
// the last fork's padding.
bool ReadHeader(ByteSource& bytes, Header* out) {
    uint8_t h[kHeaderBytes];
    if (!Get(bytes, 0, kHeaderBytes, h)) return false;
    if (h[0] != 0 || h[74] != 0 || h[1] < 1 || h[1] > 63) return false;
    const uint32_t data = Be32(h + 83), resource = Be32(h + 87);
    if (data > kMaxFork || resource > kMaxFork) return false;
    const bool crc = Crc16(h, 124) == Be16(h + 124);
    const uint64_t secondary = crc ? Be16(h + 120) : 0;
    Header hd{kHeaderBytes + Padded(secondary), data, resource, crc, h[122] >= 129};
    const uint64_t size = bytes.size();
    if (!crc) {
        if (h[82] != 0) return false;
        for (uint32_t i = 2; i <= h[1]; ++i)
            if (h[i] < 0x20) return false;  // a name has no control characters
        const uint64_t exact = hd.dataStart + (resource ? Padded(data) + resource : data);
        if (size < exact || size > exact + 127 + kHeaderBytes) return false;
    }
    *out = hd;
    return true;
}

}  // namespace

bool ReadMacBinary(const std::shared_ptr<ByteSource>& bytes, Forks* forks) {
    Header h{};
    if (!bytes || !ReadHeader(*bytes, &h)) return false;
    if (h.crcExpected && !h.crcMatches)
        forks->warnings.push_back("its MacBinary header's CRC does not match");
    const uint64_t size = bytes->size();
    const uint64_t resourceStart = h.dataStart + Padded(h.dataLength);
    if (!Within(h.dataStart, h.dataLength, size))
        forks->damage = "its data fork runs past the end of the file";
    else if (h.resourceLength && !Within(resourceStart, h.resourceLength, size))
        forks->damage = "its resource fork runs past the end of the file";
    if (h.dataLength) forks->data = WindowSource(bytes, h.dataStart, h.dataLength);
    if (h.resourceLength) forks->resource = WindowSource(bytes, resourceStart, h.resourceLength);
    return true;
}

namespace containers {
bool LooksLikeMacBinary(ByteSource& bytes) {
    Header h{};
    return ReadHeader(bytes, &h);
}
}  // namespace containers

}  // namespace razori::host
