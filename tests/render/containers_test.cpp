// The render call over Mac files: every picture of a resource fork and of
// its wrappers counted, reached by its index, told where it came from and
// drawn as the same picture on its own is; a container's damage and bad
// checksums are among the warnings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/pict_builder.h"
#include "razori/render.h"
#include "support/container_writer.h"
#include "support/tool_run.h"

namespace razori::test {
namespace {

struct Closer {
    void operator()(RazoriPicture* p) const { razori_picture_close(p); }
};
using Picture = std::unique_ptr<RazoriPicture, Closer>;

Bytes Built(FileHeader header, int16_t width) {
    PictBuilder p(2, header);
    p.Begin({0, 0, 30, width});
    p.RGBFgCol(0, 0, 0xFFFF).RectOp(kPaintRect, {5, 5, 25, 20});
    return p.End();
}

std::string Svg(RazoriPicture* picture) {
    RazoriRenderOptions options;
    razori_render_default_options(&options);
    options.format = RAZORI_RENDER_FORMAT_SVG;
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(razori_picture_render_memory(picture, &options, &data, &size), RAZORI_RENDER_OK)
        << razori_picture_message(picture);
    std::string svg(static_cast<const char*>(data), size);
    razori_render_free(data);
    return svg;
}

std::string SvgOf(const Bytes& bytes) {
    RazoriPicture* p = nullptr;
    EXPECT_EQ(razori_picture_open_memory(bytes.data(), bytes.size(), &p), RAZORI_RENDER_OK);
    Picture held(p);
    return Svg(p);
}

struct Fixture {
    Bytes data = Built(FileHeader::k512, 40);
    Bytes first = Built(FileHeader::kNone, 50);
    Bytes second = Built(FileHeader::kNone, 60);
    MacFile file{"game", "APPL", "GAME", data,
                 ResourceFork({{"PICT", 1000, "Title", first}, {"PICT", 129, "", second}})};
};

// From a file and from memory, in every wrapper: the count, each picture by
// its index with its source, drawn as it is drawn on its own.
TEST(RenderContainers, EveryPictureOfEveryWrapperIsReached) {
    const Fixture f;
    const std::vector<std::pair<const char*, Bytes>> files = {{"macbinary", MacBinary(f.file)},
                                                              {"binhex", BinHex(f.file)},
                                                              {"applesingle", AppleSingle(f.file)}};
    const std::vector<Bytes> expected = {f.data, f.first, f.second};
    const std::vector<std::string> suffixes = {"", "PICT-1000-Title", "PICT-129"};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = WriteTempFile("render_containers", name, bytes);
        size_t count = 0;
        EXPECT_EQ(razori_picture_count_file(path.c_str(), &count), RAZORI_RENDER_OK);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(razori_picture_count_memory(bytes.data(), bytes.size(), &count),
                  RAZORI_RENDER_OK);
        EXPECT_EQ(count, 3u);
        for (size_t i = 0; i < 3; ++i) {
            RazoriPicture* raw = nullptr;
            ASSERT_EQ(razori_picture_open_file_at(path.c_str(), i, 0, &raw), RAZORI_RENDER_OK);
            Picture fromFile(raw);
            ASSERT_EQ(razori_picture_open_memory_at(bytes.data(), bytes.size(), i, 0, &raw),
                      RAZORI_RENDER_OK);
            Picture fromMemory(raw);
            RazoriPictureSource s{};
            ASSERT_EQ(razori_picture_source(fromFile.get(), &s), RAZORI_RENDER_OK);
            EXPECT_EQ(s.resource, i > 0);
            EXPECT_EQ(s.resourceId, i == 1 ? 1000 : i == 2 ? 129 : 0);
            EXPECT_STREQ(s.name, i == 1 ? "Title" : "");
            EXPECT_EQ(s.suffix, suffixes[i]);
            EXPECT_EQ(s.size, expected[i].size());
            EXPECT_EQ(s.index, i);
            EXPECT_EQ(s.count, 3u);
            RazoriPictureInfo info{};
            ASSERT_EQ(razori_picture_info(fromMemory.get(), &info), RAZORI_RENDER_OK);
            EXPECT_EQ(info.frameRight, i == 0 ? 40 : i == 1 ? 50 : 60);
            const std::string alone = SvgOf(expected[i]);
            EXPECT_EQ(Svg(fromFile.get()), alone);
            EXPECT_EQ(Svg(fromMemory.get()), alone);
        }
        RazoriPicture* past = nullptr;
        EXPECT_EQ(razori_picture_open_file_at(path.c_str(), 3, 0, &past),
                  RAZORI_RENDER_BAD_ARGUMENT);
        EXPECT_EQ(past, nullptr);
    }
}

// The first picture is what the plain opens give; a plain file is a
// container of one, which says it is none.
TEST(RenderContainers, PlainOpensGiveTheFirstPicture) {
    const Fixture f;
    const Bytes fork = f.file.resource;
    RazoriPicture* raw = nullptr;
    ASSERT_EQ(razori_picture_open_memory(fork.data(), fork.size(), &raw), RAZORI_RENDER_OK);
    Picture first(raw);
    EXPECT_EQ(Svg(first.get()), SvgOf(f.first));
    RazoriPictureSource s{};
    razori_picture_source(first.get(), &s);
    EXPECT_EQ(s.container, RAZORI_CONTAINER_RESOURCE_FORK);
    EXPECT_EQ(s.count, 2u);

    ASSERT_EQ(razori_picture_open_memory(f.data.data(), f.data.size(), &raw), RAZORI_RENDER_OK);
    Picture plain(raw);
    razori_picture_source(plain.get(), &s);
    EXPECT_EQ(s.container, RAZORI_CONTAINER_NONE);
    EXPECT_EQ(s.count, 1u);
    EXPECT_STREQ(s.suffix, "");
}

// A container without pictures says what it is; one with a bad checksum
// or a lying map draws what it has, and says so among the warnings.
TEST(RenderContainers, DamageAndChecksumsAreTold) {
    const Fixture f;
    MacFile text{"notes", "TEXT", "ttxt", Bytes(300, 'x'), ResourceFork({{"STR ", 1, "", {'a'}}})};
    const Bytes none = MacBinary(text);
    RazoriPicture* raw = nullptr;
    EXPECT_EQ(razori_picture_open_memory(none.data(), none.size(), &raw),
              RAZORI_RENDER_NOT_A_PICTURE);
    Picture empty(raw);
    EXPECT_STREQ(razori_picture_message(empty.get()), "a MacBinary file without a picture");
    size_t count = 9;
    EXPECT_EQ(razori_picture_count_memory(none.data(), none.size(), &count), RAZORI_RENDER_OK);
    EXPECT_EQ(count, 0u);

    const Bytes badCrc = BinHex(f.file, 1);
    ASSERT_EQ(razori_picture_open_memory_at(badCrc.data(), badCrc.size(), 1, 0, &raw),
              RAZORI_RENDER_OK);
    Picture checked(raw);
    EXPECT_EQ(Svg(checked.get()), SvgOf(f.first));
    ASSERT_GE(razori_picture_warning_count(checked.get()), 1u);
    EXPECT_STREQ(razori_picture_warning(checked.get(), 0),
                 "the BinHex file: its data fork's CRC does not match");

    Bytes lying = f.file.resource;
    const size_t map = size_t{lying[5]} << 16 | size_t{lying[6]} << 8 | lying[7];
    lying[map + 28 + 2 + 4] = 0x7F;  // 'PICT' counts 0x7F01 + 1 resources
    EXPECT_EQ(razori_picture_count_memory(lying.data(), lying.size(), &count),
              RAZORI_RENDER_DAMAGED);
    EXPECT_GE(count, 2u);
    ASSERT_EQ(razori_picture_open_memory(lying.data(), lying.size(), &raw), RAZORI_RENDER_OK);
    Picture damaged(raw);
    Svg(damaged.get());
    ASSERT_GE(razori_picture_warning_count(damaged.get()), 1u);
    EXPECT_EQ(std::string(razori_picture_warning(damaged.get(), 0))
                  .rfind("the resource fork is damaged: the resource map lists 32514", 0),
              0u)
        << razori_picture_warning(damaged.get(), 0);
}

}  // namespace
}  // namespace razori::test
