// AppleSingle and AppleDouble: a magic number, a version, 16 bytes of
// filler, a count of entries and the entries (id, offset, length, 12 bytes
// each). AppleSingle holds both forks; AppleDouble (the "._name" beside a
// file, "__MACOSX/" in zip archives) the resource fork and the Finder's
// information, the data fork being the file beside it.
#include <string>

#include "host/containers/container.h"
#include "host/containers/read.h"

namespace razori::host {
namespace {

using containers::Be32;
using containers::Get;
using containers::kAppleDoubleMagic;
using containers::kAppleSingleMagic;
using containers::Within;

constexpr uint32_t kHeaderBytes = 26;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kDataFork = 1;
constexpr uint32_t kResourceFork = 2;

}  // namespace

bool ReadAppleSingle(const std::shared_ptr<ByteSource>& bytes, Forks* forks) {
    uint8_t h[kHeaderBytes];
    if (!bytes || !Get(*bytes, 0, kHeaderBytes, h)) return false;
    const uint32_t magic = Be32(h);
    const uint32_t version = Be32(h + 4);
    if ((magic != kAppleSingleMagic && magic != kAppleDoubleMagic) ||
        (version != 0x00010000 && version != 0x00020000))
        return false;
    const uint64_t size = bytes->size();
    const uint32_t count = uint32_t{h[24]} << 8 | h[25];
    const uint64_t room = (size - kHeaderBytes) / kEntryBytes;
    uint64_t n = count;
    if (n > room) {
        forks->damage = "it lists " + std::to_string(count) + " entries, and has room for " +
                        std::to_string(room);
        n = room;
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t e[kEntryBytes];
        if (!Get(*bytes, kHeaderBytes + i * kEntryBytes, kEntryBytes, e)) break;
        const uint32_t id = Be32(e);
        if (id != kDataFork && id != kResourceFork) continue;
        const uint64_t offset = Be32(e + 4), length = Be32(e + 8);
        const char* fork = id == kDataFork ? "data" : "resource";
        if (!Within(offset, length, size) && forks->damage.empty())
            forks->damage = std::string("its ") + fork + " fork runs past the end of the file";
        std::shared_ptr<ByteSource>& slot = id == kDataFork ? forks->data : forks->resource;
        if (!slot) slot = WindowSource(bytes, offset, length);  // clipped to the file
    }
    return true;
}

}  // namespace razori::host
