#include "support/container_writer.h"

#include <cstring>
#include <map>

#include "host/containers/container.h"

namespace razori::test {
namespace {

void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void Append(Bytes& b, const Bytes& s) {
    // Grown first and then filled: GCC 12 at -O3 misreads an insert at the
    // end of a vector copied from a fixed-size header as out of bounds.
    const size_t at = b.size();
    b.resize(at + s.size());
    if (!s.empty()) std::memcpy(b.data() + at, s.data(), s.size());
}

}  // namespace

Bytes ResourceFork(const std::vector<Resource>& resources) {
    constexpr uint32_t kDataStart = 256;
    Bytes data;
    std::vector<uint32_t> dataOffsets;
    for (const Resource& r : resources) {
        dataOffsets.push_back(static_cast<uint32_t>(data.size()));
        Put32(data, static_cast<uint32_t>(r.data.size()));
        Append(data, r.data);
    }
    // Types in order of first appearance, with the indexes of their resources.
    std::vector<std::string> types;
    std::map<std::string, std::vector<size_t>> byType;
    for (size_t i = 0; i < resources.size(); ++i) {
        if (!byType.count(resources[i].type)) types.push_back(resources[i].type);
        byType[resources[i].type].push_back(i);
    }
    Bytes names;
    std::vector<uint16_t> nameOffsets;
    for (const Resource& r : resources) {
        if (r.name.empty()) {
            nameOffsets.push_back(0xFFFF);
            continue;
        }
        nameOffsets.push_back(static_cast<uint16_t>(names.size()));
        names.push_back(static_cast<uint8_t>(r.name.size()));
        Append(names, r.name);
    }
    const uint32_t typeListOffset = 28;
    const uint32_t typeListBytes = 2 + 8 * static_cast<uint32_t>(types.size());
    Bytes typeList, references;
    Put16(typeList, static_cast<uint32_t>(types.size()) - 1u);
    for (const std::string& t : types) {
        Append(typeList, t);
        Put16(typeList, static_cast<uint32_t>(byType[t].size()) - 1u);
        Put16(typeList, typeListBytes + static_cast<uint32_t>(references.size()));
        for (size_t i : byType[t]) {
            Put16(references, static_cast<uint16_t>(resources[i].id));
            Put16(references, nameOffsets[i]);
            references.push_back(0);  // attributes
            references.push_back(static_cast<uint8_t>(dataOffsets[i] >> 16));
            Put16(references, dataOffsets[i] & 0xFFFF);
            Put32(references, 0);  // handle
        }
    }
    const uint32_t nameListOffset =
        typeListOffset + static_cast<uint32_t>(typeList.size() + references.size());
    const uint32_t mapOffset = kDataStart + static_cast<uint32_t>(data.size());
    const uint32_t mapLength = nameListOffset + static_cast<uint32_t>(names.size());
    Bytes header;
    Put32(header, kDataStart);
    Put32(header, mapOffset);
    Put32(header, static_cast<uint32_t>(data.size()));
    Put32(header, mapLength);
    Bytes fork = header;
    fork.resize(kDataStart);
    Append(fork, data);
    Append(fork, header);  // the map's copy of the header
    Put32(fork, 0);        // next map's handle
    Put16(fork, 0);        // file reference
    Put16(fork, 0);        // attributes
    Put16(fork, typeListOffset);
    Put16(fork, nameListOffset);
    Append(fork, typeList);
    Append(fork, references);
    Append(fork, names);
    return fork;
}

namespace {

Bytes AppleFile(const MacFile& file, uint32_t magic, bool withData) {
    struct Entry {
        uint32_t id;
        const Bytes* bytes;
    };
    const Bytes name(file.name.begin(), file.name.end());
    std::vector<Entry> entries = {{3, &name}, {2, &file.resource}};
    if (withData) entries.push_back({1, &file.data});
    Bytes b;
    Put32(b, magic);
    Put32(b, 0x00020000);
    b.resize(b.size() + 16);
    Put16(b, static_cast<uint32_t>(entries.size()));
    uint32_t offset = 26 + 12 * static_cast<uint32_t>(entries.size());
    for (const Entry& e : entries) {
        Put32(b, e.id);
        Put32(b, offset);
        Put32(b, static_cast<uint32_t>(e.bytes->size()));
        offset += static_cast<uint32_t>(e.bytes->size());
    }
    for (const Entry& e : entries) Append(b, *e.bytes);
    return b;
}

void Pad128(Bytes& b) { b.resize((b.size() + 127) / 128 * 128); }

}  // namespace

Bytes AppleSingle(const MacFile& file) { return AppleFile(file, 0x00051600, true); }
Bytes AppleDouble(const MacFile& file) { return AppleFile(file, 0x00051607, false); }

Bytes MacBinary(const MacFile& file, int version) {
    Bytes h(128, 0);
    h[1] = static_cast<uint8_t>(file.name.size());
    std::copy(file.name.begin(), file.name.end(), h.begin() + 2);
    std::copy(file.type.begin(), file.type.end(), h.begin() + 65);
    std::copy(file.creator.begin(), file.creator.end(), h.begin() + 69);
    Set32(h, 83, static_cast<uint32_t>(file.data.size()));
    Set32(h, 87, static_cast<uint32_t>(file.resource.size()));
    if (version >= 2) {
        if (version >= 3) std::copy_n("mBIN", 4, h.begin() + 102);
        h[122] = version >= 3 ? 130 : 129;  // the version that wrote it
        h[123] = 129;                       // the version needed to read it
        const uint16_t crc = host::Crc16(h.data(), 124);
        h[124] = static_cast<uint8_t>(crc >> 8);
        h[125] = static_cast<uint8_t>(crc);
    }
    Bytes b = h;
    Append(b, file.data);
    Pad128(b);
    Append(b, file.resource);
    Pad128(b);
    return b;
}

Bytes BinHex(const MacFile& file, int wrongCrc) {
    // The stream: header, data fork, its CRC, resource fork, its CRC.
    Bytes stream;
    int part = 0;
    auto crcOf = [&](size_t from) {
        const uint16_t crc = host::Crc16(stream.data() + from, stream.size() - from);
        Put16(stream, part++ == wrongCrc ? crc ^ 0x0101u : crc);
    };
    stream.push_back(static_cast<uint8_t>(file.name.size()));
    Append(stream, file.name);
    stream.push_back(0);
    Append(stream, file.type);
    Append(stream, file.creator);
    Put16(stream, 0);
    Put32(stream, static_cast<uint32_t>(file.data.size()));
    Put32(stream, static_cast<uint32_t>(file.resource.size()));
    crcOf(0);
    size_t from = stream.size();
    Append(stream, file.data);
    crcOf(from);
    from = stream.size();
    Append(stream, file.resource);
    crcOf(from);
    // Runs of four or more as byte, 0x90, count; 0x90 itself as 0x90 0x00.
    Bytes coded;
    for (size_t i = 0; i < stream.size();) {
        const uint8_t b = stream[i];
        size_t run = 1;
        while (i + run < stream.size() && stream[i + run] == b && run < 255) ++run;
        auto one = [&] {
            coded.push_back(b);
            if (b == 0x90) coded.push_back(0);
        };
        one();
        if (run >= 4) {
            coded.push_back(0x90);
            coded.push_back(static_cast<uint8_t>(run));
        } else {
            for (size_t k = 1; k < run; ++k) one();
        }
        i += run;
    }
    static const char kAlphabet[] =
        "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string text = "(This file must be converted with BinHex 4.0)\n:";
    size_t column = 1;
    auto put = [&](uint32_t six) {
        text += kAlphabet[six & 63];
        if (++column == 64) {
            text += '\n';
            column = 0;
        }
    };
    for (size_t i = 0; i < coded.size(); i += 3) {
        const uint32_t n = i + 2 < coded.size() ? 3u : static_cast<uint32_t>(coded.size() - i);
        uint32_t v = uint32_t{coded[i]} << 16;
        if (n > 1) v |= uint32_t{coded[i + 1]} << 8;
        if (n > 2) v |= coded[i + 2];
        put(v >> 18);
        put(v >> 12);
        if (n > 1) put(v >> 6);
        if (n > 2) put(v);
    }
    text += ":\n";
    return Bytes(text.begin(), text.end());
}

}  // namespace razori::test
