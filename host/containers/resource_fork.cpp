// A resource fork: a 16-byte header (where the data and the map are), the
// resources' data (each a 4-byte length and its bytes), and the map: a copy
// of the header, the type list (a count, then type, count and the offset of
// its reference list, 8 bytes a type) and the reference lists (id, name
// offset, attributes and a 3-byte data offset, 12 bytes a resource), then
// the names (a length byte and Mac Roman bytes).
#include <set>
#include <string>

#include "host/containers/container.h"
#include "host/containers/read.h"

namespace razori::host {
namespace {

using containers::Be16;
using containers::Be24;
using containers::Be32;
using containers::Get;
using containers::Within;

constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kMapHeaderBytes = 28;  // the header's copy, handle, ref, attributes, offsets
constexpr uint32_t kTypeBytes = 8;
constexpr uint32_t kReferenceBytes = 12;
constexpr uint32_t kPict = 0x50494354;  // 'PICT'

struct Layout {
    uint64_t dataOffset, mapOffset, dataLength, mapLength;
    uint64_t typeList, nameList;  // within the map
};

// The header and the map's two offsets, each within the fork.
bool ReadLayout(ByteSource& fork, Layout* out) {
    uint8_t h[kHeaderBytes];
    if (!Get(fork, 0, kHeaderBytes, h)) return false;
    Layout l{Be32(h), Be32(h + 4), Be32(h + 8), Be32(h + 12), 0, 0};
    const uint64_t size = fork.size();
    if (l.dataOffset < kHeaderBytes || l.mapOffset < kHeaderBytes ||
        !Within(l.dataOffset, l.dataLength, size) || !Within(l.mapOffset, l.mapLength, size) ||
        l.mapLength < kMapHeaderBytes + 2)
        return false;
    // The data and the map do not overlap.
    if (l.dataOffset < l.mapOffset + l.mapLength && l.mapOffset < l.dataOffset + l.dataLength)
        return false;
    uint8_t offsets[4];
    if (!Get(fork, l.mapOffset + 24, 4, offsets)) return false;
    l.typeList = Be16(offsets);
    l.nameList = Be16(offsets + 2);
    if (l.typeList + 2 > l.mapLength || l.nameList > l.mapLength) return false;
    *out = l;
    return true;
}

// "PICT 128: ", for the damage of one resource.
std::string Named(int16_t id) { return "PICT " + std::to_string(id) + ": "; }

void AddDamage(Container* out, const std::string& what) {
    if (out->damage.empty()) out->damage = what;
}

}  // namespace

bool ReadResourcePictures(const std::shared_ptr<ByteSource>& fork, Container* out) {
    Layout l{};
    if (!fork || !ReadLayout(*fork, &l)) return false;
    ByteSource& f = *fork;
    const uint64_t typeList = l.mapOffset + l.typeList;
    uint8_t word[2];
    if (!Get(f, typeList, 2, word)) return false;
    // The count is one less than the types; 0xFFFF is an empty list.
    const uint32_t types = (Be16(word) + 1u) & 0xFFFF;
    const uint64_t typeRoom = (l.mapLength - l.typeList - 2) / kTypeBytes;
    uint32_t readTypes = types;
    if (types > typeRoom) {
        AddDamage(out, "the resource map lists " + std::to_string(types) +
                           " types, and has room for " + std::to_string(typeRoom));
        readTypes = static_cast<uint32_t>(typeRoom);
    }
    // Every reference takes 12 bytes of the map: a map whose lists overlap
    // or repeat one another is read no further than its bytes would hold.
    uint64_t referenceBudget = l.mapLength / kReferenceBytes;
    std::set<uint64_t> listsSeen;
    for (uint32_t t = 0; t < readTypes; ++t) {
        uint8_t e[kTypeBytes];
        if (!Get(f, typeList + 2 + uint64_t{t} * kTypeBytes, kTypeBytes, e)) break;
        if (Be32(e) != kPict) continue;
        const uint32_t count = Be16(e + 4) + 1u;
        const uint64_t list = l.typeList + Be16(e + 6);  // within the map
        if (!listsSeen.insert(list).second) {
            AddDamage(out, "the resource map lists the 'PICT' resources twice");
            continue;
        }
        if (list > l.mapLength) {
            AddDamage(out, "the 'PICT' reference list lies past the end of the map");
            continue;
        }
        uint64_t room = (l.mapLength - list) / kReferenceBytes;
        uint64_t n = count;
        if (n > room || n > referenceBudget) {
            AddDamage(out, "the resource map lists " + std::to_string(count) +
                               " 'PICT' resources, and has room for " +
                               std::to_string(std::min(room, referenceBudget)));
            n = std::min(room, referenceBudget);
        }
        referenceBudget -= n;
        for (uint64_t r = 0; r < n; ++r) {
            uint8_t ref[kReferenceBytes];
            if (!Get(f, l.mapOffset + list + r * kReferenceBytes, kReferenceBytes, ref)) break;
            ContainedPicture p;
            p.resource = true;
            p.id = static_cast<int16_t>(Be16(ref));
            const uint16_t nameOffset = Be16(ref + 2);
            if (nameOffset != 0xFFFF) {
                const uint64_t at = l.mapOffset + l.nameList + nameOffset;
                uint8_t length = 0;
                uint8_t text[256];
                if (l.nameList + nameOffset < l.mapLength && Get(f, at, 1, &length) &&
                    Within(l.nameList + nameOffset + 1, length, l.mapLength) &&
                    Get(f, at + 1, length, text))
                    p.name.assign(reinterpret_cast<const char*>(text), length);
                else
                    AddDamage(out, Named(p.id) + "its name lies past the end of the map");
            }
            const uint64_t data = Be24(ref + 5);
            uint8_t lengthBytes[4];
            if (!Within(data, 4, l.dataLength) || !Get(f, l.dataOffset + data, 4, lengthBytes)) {
                AddDamage(out, Named(p.id) + "its data lie past the end of the fork");
                continue;
            }
            const uint64_t length = Be32(lengthBytes);
            if (!Within(data + 4, length, l.dataLength)) {
                AddDamage(out, Named(p.id) + "its data run past the end of the fork");
                continue;
            }
            p.bytes = WindowSource(fork, l.dataOffset + data + 4, length);
            out->pictures.push_back(std::move(p));
        }
    }
    return true;
}

}  // namespace razori::host
