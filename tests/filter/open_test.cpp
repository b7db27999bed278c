// VwStreamOpen: the version opcodes where each file id needs them, the
// frame, where the input is left, where the data end, and what the host is
// told in its FileInfo.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "razori/input/input_buffer.h"
#include "tests/filter/filter_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

constexpr QdRect kFrame = {10, 20, 110, 220};  // top, left, bottom, right
constexpr QdRect kSource = {-5, -6, 70, 80};
constexpr QdRect kZero = {0, 0, 0, 0};
constexpr uint32_t kFileSize = 0xFFFFFFFF;  // dataEnd: the file's length
constexpr uint32_t kAnywhere = 0xFFFFFFFE;  // input position: not checked

// The painted rectangle keeps the picture from being header only, which file id 1506 can answer
// with RAZORI_EMPTY_PICTURE.
std::vector<uint8_t> Picture(int version, FileHeader header) {
    return PictBuilder(version, header).Begin(kFrame).RectOp(kPaintRect, {1, 2, 3, 4}).End();
}
// The extended header carries a rectangle of its own; where it differs from kFrame, the result
// shows which of the two the open took.
std::vector<uint8_t> Extended(FileHeader header, QdRect source) {
    return PictBuilder(2, header).BeginExtended(kFrame, source).RectOp(kFrameOval, kFrame).End();
}
// Nothing follows the frame but the given bytes, so a case can have wrong version opcodes or none.
std::vector<uint8_t> FrameThen(FileHeader header, std::initializer_list<uint8_t> bytes) {
    return PictBuilder(2, header).BeginFrameOnly(kFrame).Bytes(bytes).Build();
}

struct OpenCase {
    const char* name;
    std::vector<uint8_t> file;
    uint16_t fileId;
    uint16_t status;
    uint8_t version;    // 0: not checked
    uint32_t position;  // after the open
    QdRect frame;
    uint32_t dataEnd;
    size_t aborts;
    bool failSeekFromEnd = false;
};

// Without this googletest would print a failing case as the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class Open : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Open, FindsThePictureItsFrameAndItsEnd) {
    const OpenCase& c = GetParam();
    TestStream s(c.file);
    host::HostFileOptions options = s.file->options();
    options.failSeeksFromEnd = c.failSeekFromEnd;
    s.file->setOptions(options);
    // Filled with a value that none of the expected fields has, so each one checked must have been
    // written, even when the open fails.
    std::memset(&s.info, 0xEE, sizeof s.info);
    EXPECT_EQ(s.Open(c.fileId), c.status);

    EXPECT_EQ(s.info.kind, uint32_t{SECTION_VECTOR});
    EXPECT_EQ(s.info.flags, uint32_t{FILE_FLAGS_PICTURE});
    EXPECT_STREQ(s.info.typeName, "Macintosh Picture");
    if (c.version != 0) {
        EXPECT_EQ(s.State().picVersion, c.version);
    }
    if (c.position != kAnywhere) {
        EXPECT_EQ(s.Tell(), c.position);
    }
    // An extended header's source rectangle replaces the frame for 1506 even if it is all zero.
    // For 5004 the rows expect that only when its right and bottom are both non-zero, so {5, 6,
    // 70, 0} keeps kFrame.
    const VectorHeader& h = s.State().vectorHeader;
    EXPECT_EQ(h.frameLeft, c.frame.left);
    EXPECT_EQ(h.frameTop, c.frame.top);
    EXPECT_EQ(h.frameRight, c.frame.right);
    EXPECT_EQ(h.frameBottom, c.frame.bottom);
    // For pictures that are accepted, 1506 and 1510 give the file's length, found by seeking from
    // the end; 5004 does so for version 1 and leaves 0 for version 2. When that seek fails the
    // open still succeeds, but with a smaller end, 532 or 13 in the rows.
    EXPECT_EQ(s.State().dataEnd, c.dataEnd == kFileSize ? c.file.size() : c.dataEnd);
    EXPECT_EQ(s.State().fileId, c.fileId);
    EXPECT_EQ(s.State().inputBuffer, s.stream);
    EXPECT_EQ(s.recorder.Count(SO_ABORT), static_cast<int>(c.aborts));
}

// The 0x5C filling is not 0, so an embedding open that read it in place of a version-2 opcode's
// leading 0 would not answer version 2 and would be caught.
std::vector<uint8_t> Behind(size_t junk, std::vector<uint8_t> picture) {
    std::vector<uint8_t> file(junk, 0x5C);
    file.insert(file.end(), picture.begin(), picture.end());
    return file;
}

// A picture starts with a 2-byte size and an 8-byte frame, and a successful open leaves the input
// just after them: 512 + 10 = 522, 640 + 10 = 650, or 10 without a file header. The version-2
// check reads six bytes, 00 11 02 FF 0C 00, and each missing one sends an abort: 6 if they lie
// past the end at 650, 12 if at 522 too. A header-only picture takes 10 + 4 + 26 + 2 = 42 bytes,
// so it ends at 554 or 682; only the first is answered as empty.
const OpenCase kOpenCases[] = {
    // 1506: version 2 behind 512 bytes, or behind 640.
    {"1506 at 522", Picture(2, FileHeader::k512), RAZORI_FILE_PICT2, RAZORI_OK, 2, 522, kFrame,
     kFileSize, 0},
    {"1506 at 650", Picture(2, FileHeader::k640), RAZORI_FILE_PICT2, RAZORI_OK, 2, 650, kFrame,
     kFileSize, 0},
    {"1506 neither", Picture(1, FileHeader::k512), RAZORI_FILE_PICT2, RAZORI_WRONG_TYPE, 2,
     kAnywhere, kZero, 0, 6},
    {"1506 neither, long enough for both", Picture(1, FileHeader::k640), RAZORI_FILE_PICT2,
     RAZORI_WRONG_TYPE, 2, kAnywhere, kZero, 0, 0},
    {"1506 version opcodes at 524",
     FrameThen(FileHeader::k512, {0, 0, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00}), RAZORI_FILE_PICT2,
     RAZORI_WRONG_TYPE, 2, kAnywhere, kZero, 0, 6},
    {"1506 of 554 bytes: header only", PictBuilder(2, FileHeader::k512).Begin(kFrame).End(),
     RAZORI_FILE_PICT2, RAZORI_EMPTY_PICTURE, 2, 554, kFrame, 554, 0},
    {"1506 header only behind 640 bytes", PictBuilder(2, FileHeader::k640).Begin(kFrame).End(),
     RAZORI_FILE_PICT2, RAZORI_OK, 2, 650, kFrame, 682, 0},
    {"1506 ending before its version words", FrameThen(FileHeader::k512, {}), RAZORI_FILE_PICT2,
     RAZORI_WRONG_TYPE, 2, kAnywhere, kZero, 0, 12},
    {"1506 extended header with zero source", Extended(FileHeader::k512, kZero), RAZORI_FILE_PICT2,
     RAZORI_OK, 2, 522, kZero, kFileSize, 0},
    {"1506 extended header", Extended(FileHeader::k512, kSource), RAZORI_FILE_PICT2, RAZORI_OK, 2,
     522, kSource, kFileSize, 0},
    {"1506 extended header behind 640", Extended(FileHeader::k640, kSource), RAZORI_FILE_PICT2,
     RAZORI_OK, 2, 650, kSource, kFileSize, 0},
    {"1506 that cannot seek from the end", Picture(2, FileHeader::k512), RAZORI_FILE_PICT2,
     RAZORI_OK, 2, 522, kFrame, 532, 0, true},

    // 1510: version 1 at 512, whatever the bytes say.
    {"1510", Picture(1, FileHeader::k512), RAZORI_FILE_PICT1, RAZORI_OK, 1, 522, kFrame, kFileSize,
     0},
    {"1510 holding a version-2 picture", Picture(2, FileHeader::k512), RAZORI_FILE_PICT1, RAZORI_OK,
     1, 522, kFrame, kFileSize, 0},

    // 5004: no file header, the version from the opcodes.
    {"5004 version 1", Picture(1, FileHeader::kNone), RAZORI_FILE_PICT, RAZORI_OK, 1, 10, kFrame,
     kFileSize, 0},
    {"5004 version 2", Picture(2, FileHeader::kNone), RAZORI_FILE_PICT, RAZORI_OK, 2, 10, kFrame, 0,
     0},
    {"5004 anything else", FrameThen(FileHeader::kNone, {0x11, 0x02, 0xFF, 0x0C, 0x00, 0x00}),
     RAZORI_FILE_PICT, RAZORI_WRONG_TYPE, 0, kAnywhere, kFrame, 0, 0},
    {"5004 version 2 opcodes without HeaderOp",
     FrameThen(FileHeader::kNone, {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x01}), RAZORI_FILE_PICT,
     RAZORI_WRONG_TYPE, 0, kAnywhere, kFrame, 0, 0},
    {"5004 ending before its version opcode", FrameThen(FileHeader::kNone, {}), RAZORI_FILE_PICT,
     RAZORI_WRONG_TYPE, 0, kAnywhere, kFrame, 0, 6},
    {"5004 extended header with zero source", Extended(FileHeader::kNone, kZero), RAZORI_FILE_PICT,
     RAZORI_OK, 2, 10, kFrame, 0, 0},
    {"5004 extended header", Extended(FileHeader::kNone, kSource), RAZORI_FILE_PICT, RAZORI_OK, 2,
     10, kSource, 0, 0},
    {"5004 extended header, source right 0", Extended(FileHeader::kNone, {5, 6, 70, 0}),
     RAZORI_FILE_PICT, RAZORI_OK, 2, 10, kFrame, 0, 0},
    {"5004 extended header, source bottom 0", Extended(FileHeader::kNone, {5, 6, 0, 80}),
     RAZORI_FILE_PICT, RAZORI_OK, 2, 10, kFrame, 0, 0},
    {"5004 that cannot seek from the end", Picture(1, FileHeader::kNone), RAZORI_FILE_PICT,
     RAZORI_OK, 1, 10, kFrame, 13, 0, true},
};

INSTANTIATE_TEST_SUITE_P(FileIds, Open, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) {
                             // googletest takes only letters, digits and underscores here, and the
                             // names must be unique, so two rows may not differ in punctuation
                             // alone: "1506 at 522" becomes 1506_at_522.
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// With 100 bytes of filling in front, the frame ends at 100 + 10 = 110. For version 1 the end is
// still the length of the whole file, filling included; version 2 leaves it at 0.
TEST(OpenPicture, StartsAtTheStreamsCurrentPositionForFileId5004) {
    for (int version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        TestStream s(Behind(100, Picture(version, FileHeader::kNone)));
        s.Seek(100);
        ASSERT_EQ(s.Open(RAZORI_FILE_PICT), RAZORI_OK);
        EXPECT_EQ(s.State().picVersion, version);
        EXPECT_EQ(s.Tell(), 110u);
        EXPECT_EQ(s.State().vectorHeader.frameRight, kFrame.right);
        EXPECT_EQ(s.State().dataEnd, version == 1 ? s.bytes.size() : 0u);
    }
}

// The open only peeks at the first byte: 0x98 gives version 1 and 0x00 gives version 2. That byte
// belongs to the opcode the next read wants, so the position has to come back to it.
TEST(OpenEmbedding, TakesTheVersionFromTheFirstByteAndLeavesTheInputWhereItWas) {
    struct Case {
        std::vector<uint8_t> opcode;
        uint8_t version;
    };
    for (const Case& c : {Case{{0x98, 0x00, 0x04}, 1}, Case{{0x00, 0x9A, 0x00, 0x00}, 2},
                          Case{{0x00, 0x98, 0x80, 0x04}, 2}}) {
        for (uint32_t at : {0u, 64u, 3000u}) {
            SCOPED_TRACE("opcode at " + std::to_string(at) + ", first byte " +
                         std::to_string(c.opcode[0]));
            TestStream s(Behind(at, c.opcode));
            if (at != 0) s.Seek(at);
            std::memset(&s.info, 0xEE, sizeof s.info);
            ASSERT_EQ(s.Open(RAZORI_FILE_EMBEDDED), RAZORI_OK);
            EXPECT_EQ(s.State().picVersion, c.version);
            EXPECT_EQ(s.Tell(), at);
            EXPECT_EQ(s.State().dataEnd, 0u);
            EXPECT_EQ(s.info.kind, uint32_t{SECTION_BITMAP});
            EXPECT_EQ(s.info.flags, uint32_t{FILE_FLAGS_EMBEDDING});
            EXPECT_EQ(s.recorder.Count(SO_ABORT), 0);
            // Version 1 reads one byte and version 2 two, so a version-2 opcode has its value in
            // the second byte: 00 9A reads as 0x9A.
            EXPECT_EQ(ReadOpcode(s.proc), c.version == 1 ? c.opcode[0] : c.opcode[1]);
        }
    }
}

// A first byte that cannot be read (an empty stream, or a host whose read
// fails) reads as 0 and leaves the input where it was: the open must not step
// back over it, or the section start reads the graphic one byte early (and an
// empty stream at 0 lands at 0xFFFFFFFF).
TEST(OpenEmbedding, AFirstByteThatCannotBeReadLeavesTheInputWhereItWas) {
    struct Case {
        const char* name;
        std::vector<uint8_t> opcode;  // empty: nothing at the stream's place
        bool failFirstRead;
    };
    const Case cases[] = {
        {"empty stream", {}, false},
        {"first read fails, version-1 opcode", {0x98, 0x00, 0x04}, true},
        {"first read fails, version-2 opcode", {0x00, 0x9A, 0x00, 0x00}, true},
    };
    for (const Case& c : cases) {
        for (uint32_t at : {0u, 8u, 3000u}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            TestStream s(Behind(at, c.opcode));
            if (at != 0) s.Seek(at);
            if (c.failFirstRead) s.file->failCall(FileOp::Read, 1);
            ASSERT_EQ(s.Open(RAZORI_FILE_EMBEDDED), RAZORI_OK);
            EXPECT_EQ(s.State().picVersion, 2);  // the 0 that a failed read yields
            EXPECT_EQ(s.Tell(), at);
            // One missing byte, one abort: the open reads no further than its first byte.
            EXPECT_EQ(s.recorder.Count(SO_ABORT), 1);
            if (!c.opcode.empty()) {  // the next read gets the opcode's first byte
                EXPECT_EQ(ReadByte(s.proc), c.opcode[0]);
            }
        }
    }
}

// Ids outside the four named ones, here 0 and 1234, are told the same as RAZORI_FILE_EMBEDDED.
TEST(OpenFileInfo, WritesKindFlagsAndTheTypeNameOnlyForEveryFileId) {
    struct Case {
        uint16_t fileId;
        uint32_t kind;
        uint32_t flags;
    };
    constexpr uint32_t kVector = SECTION_VECTOR, kPicture = FILE_FLAGS_PICTURE;
    constexpr uint32_t kBitmap = SECTION_BITMAP, kEmbedding = FILE_FLAGS_EMBEDDING;
    const Case cases[] = {{RAZORI_FILE_PICT1, kVector, kPicture},
                          {RAZORI_FILE_PICT2, kVector, kPicture},
                          {RAZORI_FILE_PICT, kVector, kPicture},
                          {RAZORI_FILE_EMBEDDED, kBitmap, kEmbedding},
                          {0, kBitmap, kEmbedding},
                          {1234, kBitmap, kEmbedding}};
    for (const Case& c : cases) {
        SCOPED_TRACE("file id " + std::to_string(c.fileId));
        TestStream s(Picture(2, FileHeader::k512));
        std::memset(&s.info, 0xEE, sizeof s.info);
        // The status is left unchecked: one file serves all six ids, and the FileInfo must be
        // right whatever the open answers.
        s.Open(c.fileId);
        EXPECT_EQ(s.info.kind, c.kind);
        EXPECT_EQ(s.info.flags, c.flags);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&s.info);
        // Kind and flags fill bytes 0 to 7; the next eight are the host's and keep the fill. The
        // name takes 17 characters and a closing 0, 18 bytes in all, and what lies behind it is
        // left alone too.
        for (int i = 8; i < 16; ++i) EXPECT_EQ(bytes[i], 0xEE) << "host byte " << i;
        EXPECT_EQ(std::memcmp(s.info.typeName, "Macintosh Picture", 18), 0);
        for (size_t i = 18; i < sizeof s.info.typeName; ++i)
            EXPECT_EQ(static_cast<uint8_t>(s.info.typeName[i]), 0xEE) << "name byte " << i;
    }
}

TEST(OpenHead, ClearsTheHeadButKeepsTheRoutinesAndUserValues) {
    TestStream s(Picture(2, FileHeader::kNone));
    // Dirties the head, so that a field the open does not clear would still show 0xCD. The
    // routines, user values and self pointer lie outside the head and must survive.
    std::memset(static_cast<void*>(&s.proc->head), 0xCD, sizeof s.proc->head);
    VwSetUser(kUser1, kUser2, s.proc);
    void* routines[RAZORI_ROUTINE_SLOTS];
    std::memcpy(routines, s.proc->routines, sizeof routines);
    ASSERT_EQ(s.Open(RAZORI_FILE_PICT), RAZORI_OK);

    FilterHead expected;
    // Uses memset rather than an initializer because the comparison below goes byte by byte, so
    // padding has to be 0 as well.
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    // Fields not named here are expected to be 0, dataEnd among them, since 5004 leaves it at 0
    // for version 2.
    expected.state.inputBuffer = s.stream;
    expected.state.fileId = RAZORI_FILE_PICT;
    expected.state.picVersion = 2;
    expected.state.vectorHeader.frameLeft = kFrame.left;
    expected.state.vectorHeader.frameTop = kFrame.top;
    expected.state.vectorHeader.frameRight = kFrame.right;
    expected.state.vectorHeader.frameBottom = kFrame.bottom;
    EXPECT_EQ(BytesOf(s.proc->head), BytesOf(expected));
    EXPECT_EQ(std::memcmp(routines, s.proc->routines, sizeof routines), 0);
    EXPECT_EQ(s.proc->user1, kUser1);
    EXPECT_EQ(s.proc->user2, kUser2);
    EXPECT_EQ(s.proc->self, s.proc);
}

}  // namespace
}  // namespace razori::test
