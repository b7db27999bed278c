// Where Mac files keep their pictures: 'PICT' resources in a resource fork,
// and the forks inside the wrappers that carry them to other systems
// (AppleSingle, AppleDouble, MacBinary I/II/III, BinHex 4.0), or a raw
// resource fork copied out. Told by content, never by name.
//
// Every reader treats its bytes as hostile: each offset and count is checked
// against the bytes that hold it before it is used, nothing is allocated for
// a size before the size is checked, and a resource map costs no more than
// its own bytes however it lies. What cannot be read is said in `damage`;
// a checksum that does not match is a warning, and the data are read all
// the same.
#ifndef RAZORI_HOST_CONTAINERS_CONTAINER_H
#define RAZORI_HOST_CONTAINERS_CONTAINER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_file.h"

namespace razori::host {

enum class ContainerKind : uint8_t {
    Plain,  // no container: the bytes are the picture
    ResourceFork,
    AppleSingle,
    AppleDouble,
    MacBinary,
    BinHex,
};

// "picture", "resource fork", "AppleSingle", ... for messages.
const char* ContainerKindName(ContainerKind kind);
// "plain", "resource-fork", "applesingle", ... for JSON.
const char* ContainerKindToken(ContainerKind kind);

struct ContainerLimits {
    // The most bytes a container may decode into memory (BinHex's forks).
    uint64_t maxDecoded = uint64_t{1} << 30;
};

// One picture of a file: a 'PICT' resource, or a data fork (or the whole
// file) that is itself a picture.
struct ContainedPicture {
    bool resource = false;  // false: the data fork, or the plain file
    int16_t id = 0;         // the resource id
    std::string name;       // the resource's name, in its Mac Roman bytes ("" when none)
    // The picture's bytes: a resource's data (a picture without the 512-byte
    // file header), or the data fork.
    std::shared_ptr<ByteSource> bytes;
};

struct Container {
    ContainerKind kind = ContainerKind::Plain;
    std::vector<ContainedPicture> pictures;
    std::vector<std::string> warnings;  // checksums that do not match
    std::string damage;                 // what could not be read, in one line ("" when whole)
};

// The forks a wrapper carries, as windows onto its bytes (or, for BinHex,
// onto the decoded bytes); null for a fork it does not have.
struct Forks {
    std::shared_ptr<ByteSource> data;
    std::shared_ptr<ByteSource> resource;
    std::vector<std::string> warnings;
    std::string damage;
};

// The container the bytes are, by their content: the AppleSingle and
// AppleDouble magic numbers, BinHex's first line, a MacBinary header that
// holds together (its CRC, or its fields and the file's size), a resource
// fork's header and map that lie within the bytes; Plain for anything else.
ContainerKind DetectContainer(ByteSource& bytes);

// The readers, one a format. Each returns false when the bytes are not of
// its format at all; true with what it could read otherwise (and `damage`
// when that is not everything).
bool ReadAppleSingle(const std::shared_ptr<ByteSource>& bytes, Forks* forks);  // and AppleDouble
bool ReadMacBinary(const std::shared_ptr<ByteSource>& bytes, Forks* forks);
bool ReadBinHex(const std::shared_ptr<ByteSource>& bytes, const ContainerLimits& limits,
                Forks* forks);
// The 'PICT' resources of a resource fork, in the order of its map, onto
// `out->pictures`; what of the map lies, onto `out->damage`. False when the
// fork's header or map is not there at all.
bool ReadResourcePictures(const std::shared_ptr<ByteSource>& fork, Container* out);

// The pictures of a file: detects the container, reads its forks and its
// 'PICT' resources; a data fork that is itself a picture comes first. A
// plain file is one picture, the file itself.
Container OpenContainer(const std::shared_ptr<ByteSource>& bytes,
                        const ContainerLimits& limits = {});

// A picture's part of an output name: "" for the data fork or a plain file,
// "PICT-128" for resource 128, "PICT-1000-Title" when it has a name (made
// safe by SafeName).
std::string PictureSuffix(const ContainedPicture& picture);
// A resource name as part of a file name: ASCII letters, digits, '-' and '_'
// are kept; every other byte (a path separator, a dot, a space, a control
// or a Mac Roman letter) becomes '_', a run of them one '_'; '_' at either
// end is dropped, and the result is at most 48 bytes. Every system takes
// such a name, and none of them can climb out of the output folder.
std::string SafeName(const std::string& macRoman);

// Mac Roman text (a resource's name) as UTF-8.
std::string MacRomanToUtf8(const std::string& macRoman);

// The CRC-16 of MacBinary II and BinHex (polynomial 0x1021, from 0).
uint16_t Crc16(const uint8_t* bytes, size_t n, uint16_t crc = 0);

}  // namespace razori::host

#endif
