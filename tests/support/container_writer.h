// Writes the files Macs keep pictures in, for tests: resource forks with
// their map, and the wrappers that carry forks to other systems
// (AppleSingle, AppleDouble, MacBinary I/II/III, BinHex 4.0).
//
//   Bytes fork = ResourceFork({{"PICT", 128, "Title", picture}, {"STR ", 1, "", text}});
//   Bytes bin = MacBinary({"game", "APPL", "GAME", {}, fork});
#ifndef RAZORI_TESTS_SUPPORT_CONTAINER_WRITER_H
#define RAZORI_TESTS_SUPPORT_CONTAINER_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace razori::test {

using Bytes = std::vector<uint8_t>;

struct Resource {
    std::string type;  // four characters
    int16_t id = 0;
    std::string name;  // "" for none
    Bytes data;
};

// A resource fork: header at 0, data from 256, then the map, its types in
// the order they first appear, each type's references in the given order.
Bytes ResourceFork(const std::vector<Resource>& resources);

struct MacFile {
    std::string name;  // 1 to 63 bytes
    std::string type = "PICT", creator = "ttxt";
    Bytes data, resource;
};

// AppleSingle (data and resource forks, real name), or AppleDouble
// (resource fork and real name).
Bytes AppleSingle(const MacFile& file);
Bytes AppleDouble(const MacFile& file);
// MacBinary version 1, 2 (with the header's CRC) or 3 ('mBIN').
Bytes MacBinary(const MacFile& file, int version = 3);
// BinHex 4.0, run-length coded, in lines of 64 characters; `wrongCrc`
// stores a wrong CRC for the header (0), the data fork (1) or the resource
// fork (2).
Bytes BinHex(const MacFile& file, int wrongCrc = -1);

}  // namespace razori::test

#endif
