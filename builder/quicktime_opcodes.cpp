#include "builder/quicktime_opcodes.h"

#include <string_view>

#include "razori/razori.h"

namespace razori::test {

const int32_t kIdentityMatrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 1 << 30};

void CompressedQuickTime(PictBuilder& p, const char (&codec)[5], const std::vector<uint8_t>& data,
                         QdRect source, const int32_t (&matrix)[9], uint16_t width, uint16_t height,
                         uint16_t mode) {
    PictBuilder b(2);
    b.BeginRaw();
    b.Word(0);
    for (int32_t m : matrix) b.Long(static_cast<uint32_t>(m));
    b.Long(0).Rect({0, 0, 0, 0}).Word(mode).Rect(source).Long(0).Long(0);
    b.Bytes(DescribedImage(codec, width, height, 24, data));
    std::vector<uint8_t> body = b.Build();
    p.Op(RAZORI_OP_COMPRESSED_QUICKTIME).Long(static_cast<uint32_t>(body.size())).Bytes(body);
}

std::vector<uint8_t> DescribedImage(const char (&codec)[5], uint16_t width, uint16_t height,
                                    uint16_t depth, const std::vector<uint8_t>& data) {
    PictBuilder b(2);
    b.BeginRaw();
    b.Long(86).Text(std::string_view(codec, 4)).Long(0).Word(0).Word(0);  // idSize, type, reserved,
                                                                          // data ref
    b.Word(0).Word(0).Long(0).Long(0).Long(0x200);  // version, revision, vendor, quality
    b.Word(width)
        .Word(height)
        .Long(72u << 16)
        .Long(72u << 16)
        .Long(static_cast<uint32_t>(data.size()))
        .Word(1);
    b.Bytes(std::vector<uint8_t>(32, 0)).Word(depth).Word(0xFFFF);  // name, depth, clutID
    b.Bytes(data);
    return b.Build();
}

void UncompressedQuickTime(PictBuilder& p, const std::vector<uint8_t>& describedMatte,
                           QdRect matteRect) {
    PictBuilder b(2);
    b.BeginRaw();
    b.Word(0);
    for (int32_t m : kIdentityMatrix) b.Long(static_cast<uint32_t>(m));
    b.Long(static_cast<uint32_t>(describedMatte.size())).Rect(matteRect).Bytes(describedMatte);
    std::vector<uint8_t> body = b.Build();
    p.Op(RAZORI_OP_UNCOMPRESSED_QUICKTIME).Long(static_cast<uint32_t>(body.size())).Bytes(body);
}

}  // namespace razori::test
