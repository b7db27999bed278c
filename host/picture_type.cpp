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

bool ParseFileId(const std::string& text, std::optional<uint16_t>* id) {
    static const uint16_t kIds[] = {RAZORI_FILE_PICT1, RAZORI_FILE_PICT2, RAZORI_FILE_PICT,
                                    RAZORI_FILE_EMBEDDED};
    if (text == "auto") {
        id->reset();
        return true;
    }
    for (uint16_t known : kIds) {
        if (text == std::to_string(known)) {
            *id = known;
            return true;
        }
    }
    return false;
}

}  // namespace razori::host
