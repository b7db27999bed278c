#include "host/picture_type.h"

#include <cstring>
#include <vector>

#include "razori/razori.h"

namespace razori::host {
namespace {

bool BytesAt(ByteSource& source, uint64_t offset, const uint8_t* expected, uint32_t n) {
    uint8_t buffer[8] = {};
    uint32_t got = 0;
    return source.readAt(offset, buffer, n, &got) && got == n &&
           std::memcmp(buffer, expected, n) == 0;
}

}  // namespace

uint16_t DetectFileId(ByteSource& source) {
    static const uint8_t kVersion2[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
    static const uint8_t kVersion1[] = {0x11, 0x01};
    if (BytesAt(source, 522, kVersion2, sizeof kVersion2) ||
        BytesAt(source, 650, kVersion2, sizeof kVersion2))
        return RAZORI_FILE_PICT2;
    if (BytesAt(source, 522, kVersion1, sizeof kVersion1)) return RAZORI_FILE_PICT1;
    return RAZORI_FILE_PICT;
}

int PictureVersion(ByteSource& source, uint16_t fileId) {
    static const uint8_t kVersion2[] = {0x00, 0x11, 0x02, 0xFF};
    static const uint8_t kVersion1[] = {0x11, 0x01};
    // The picture's start: behind the file header the file id gives (1506
    // also behind 640 bytes), its size word and frame first.
    std::vector<uint64_t> starts{0};
    if (fileId == RAZORI_FILE_PICT1) starts = {512};
    if (fileId == RAZORI_FILE_PICT2) starts = {512, 640};
    for (uint64_t start : starts) {
        if (BytesAt(source, start + 10, kVersion2, sizeof kVersion2)) return 2;
        if (BytesAt(source, start + 10, kVersion1, sizeof kVersion1)) return 1;
    }
    return 0;
}

const FileTypeName kFileTypeNames[6] = {
    {"auto", FileType::Auto, "told by the file's bytes (the default)"},
    {"pict", FileType::Pict, "a PICT file: the picture behind its 512-byte header"},
    {"pict-v1", FileType::PictV1, "a version-1 picture behind a 512-byte header"},
    {"pict-v2", FileType::PictV2, "a version-2 picture behind 512 or 640 bytes"},
    {"pict-headerless", FileType::Headerless, "the picture from the file's first byte"},
    {"embedded", FileType::Embedded, "a picture embedded in another document"},
};

namespace {

struct FileIdOfType {
    FileType type;
    uint16_t id;
};
constexpr FileIdOfType kFileIds[] = {
    {FileType::PictV1, RAZORI_FILE_PICT1},
    {FileType::PictV2, RAZORI_FILE_PICT2},
    {FileType::Headerless, RAZORI_FILE_PICT},
    {FileType::Embedded, RAZORI_FILE_EMBEDDED},
};

}  // namespace

bool ParseFileType(const std::string& text, FileType* type) {
    for (const FileTypeName& n : kFileTypeNames) {
        if (text == n.name) {
            *type = n.type;
            return true;
        }
    }
    for (const FileIdOfType& f : kFileIds) {
        if (text == std::to_string(f.id)) {
            *type = f.type;
            return true;
        }
    }
    return false;
}

uint16_t FileIdFor(FileType type, ByteSource& source) {
    for (const FileIdOfType& f : kFileIds)
        if (f.type == type) return f.id;
    const uint16_t detected = DetectFileId(source);
    // A file said to have its header is read behind it even where its
    // bytes do not say which version stands there: the filter then reports
    // what it finds.
    if (type == FileType::Pict && detected == RAZORI_FILE_PICT) return RAZORI_FILE_PICT2;
    return detected;
}

}  // namespace razori::host
