// The buffered input over the host's file: buffer size, when the file is
// asked and moved, positions, and the end of the data.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/qxrut/qxrut.h"
#include "razori/input/input_buffer.h"
#include "tests/filter/filter_stream.h"

namespace razori::test {
namespace {

constexpr uint32_t kBufferOption = 112;
constexpr uint32_t kDefaultCapacity = 2048;

// The i / 256 term keeps the pattern from repeating: i * 7 alone comes round every 256 bytes, so a
// read from the wrong buffer load would pass unseen. Byte 0 is 3, byte 256 is 4 and byte 2048 is
// 11.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256 + 3);
    return bytes;
}

class Input : public ::testing::Test {
protected:
    // The option is global, so a size left set would reach the streams of later tests.
    void TearDown() override { UTSetGlobalOption(kBufferOption, nullptr, 0); }

    static void SetBufferKiB(uint32_t kib) {
        ASSERT_EQ(UTSetGlobalOption(kBufferOption, &kib, sizeof kib), 0);
    }

    // A stream over `bytes` whose record reads from it, as after an open.
    std::unique_ptr<TestStream> Make(std::vector<uint8_t> bytes) {
        auto s = std::make_unique<TestStream>(std::move(bytes));
        EXPECT_NE(s->stream, nullptr);
        s->State().inputBuffer = s->stream;
        return s;
    }

    static std::vector<uint32_t> AbortCodes(const TestStream& s) {
        std::vector<uint32_t> codes;
        for (const host::Event& e : s.recorder.calls())
            if (e.is(SO_ABORT)) codes.push_back(e.arg(0));
        return codes;
    }
};

// The option is set before Make, since the stream has its capacity as soon as it is made: 4 gives
// 4 * 1024 = 4096. An option set to 0 differs from one left unset: it gives 0, not 2048.
TEST_F(Input, BufferSizeComesFromOption112InKiB) {
    struct SizeCase {
        bool set;
        uint32_t kib;
        uint32_t capacity;
    };
    for (const SizeCase& c : {SizeCase{false, 0, kDefaultCapacity}, SizeCase{true, 4, 4096},
                              SizeCase{true, 1, 1024}, SizeCase{true, 0, 0}}) {
        SCOPED_TRACE(c.set ? "option " + std::to_string(c.kib) : std::string("option unset"));
        if (c.set) SetBufferKiB(c.kib);
        auto s = Make(Pattern(5000));
        EXPECT_EQ(s->stream->capacity, c.capacity);
        uint8_t first = ReadByte(s->proc);
        // Even a buffer of 0 bytes makes one read call, asking for 0 bytes, before the end is
        // reported.
        ASSERT_EQ(s->file->count(FileOp::Read), 1);
        EXPECT_EQ(s->file->calls(FileOp::Read)[0].a, c.capacity);
        if (c.capacity == 0) {  // a buffer that holds nothing: the data end at once
            EXPECT_EQ(first, 0);
            EXPECT_EQ(AbortCodes(*s), std::vector<uint32_t>{9});
        } else {
            EXPECT_EQ(first, s->bytes[0]);
            EXPECT_EQ(s->stream->bytesHeld, c.capacity);
            EXPECT_TRUE(AbortCodes(*s).empty());
        }
        UTSetGlobalOption(kBufferOption, nullptr, 0);
    }
}

// A fill asks whether 64-bit positions are allowed, then where the file stands, and seeks only if
// that differs from the position wanted. Here the stream wants 0: a file at 0 gets Query, Tell,
// Read, and one at 9 gets a seek to 0 before the read.
TEST_F(Input, FirstReadAsksThePositionAndSeeksOnlyWhenTheFileIsElsewhere) {
    for (bool use64 : {false, true}) {
        for (uint64_t hostPosition : {0, 9}) {
            SCOPED_TRACE("file at " + std::to_string(hostPosition) + (use64 ? ", 64-bit" : ""));
            auto s = Make(Pattern(100));
            Allow64Bit(*s->file, use64);
            EXPECT_EQ(s->file->totalCalls(), 0);
            s->file->setPosition(hostPosition);
            EXPECT_EQ(ReadByte(s->proc), s->bytes[0]);
            const FileOp tell = use64 ? FileOp::Tell64 : FileOp::Tell;
            const FileOp seek = use64 ? FileOp::Seek64 : FileOp::Seek;
            std::vector<FileOp> expected = {FileOp::Query, tell, FileOp::Read};
            if (hostPosition != 0) expected = {FileOp::Query, tell, seek, FileOp::Read};
            EXPECT_EQ(Ops(*s->file), expected);
            if (hostPosition != 0) {
                EXPECT_EQ(s->file->calls(seek)[0].a, RAZORI_SEEK_FROM_START);
                EXPECT_EQ(s->file->calls(seek)[0].b, 0);
            }
            EXPECT_EQ(s->file->calls(FileOp::Query)[0].a, RAZORI_QUERY_64BIT);
            EXPECT_EQ(s->file->calls(FileOp::Query)[0].b, 0);
        }
    }
}

// A query answer of 0 allows 64-bit positioning. Seek and tell go together: with either of the
// 64-bit pair gone, both fall back to the 32-bit operations rather than mixing the two.
TEST_F(Input, SixtyFourBitPositioningOnlyWhenAllowedAndBothOperationsExist) {
    struct Case {
        const char* name;
        bool allow;
        bool haveSeek64;
        bool haveTell64;
        bool uses64;
    };
    const Case cases[] = {
        {"allowed, both present", true, true, true, true},
        {"query answers non-zero", false, true, true, false},
        {"no seek64", true, false, true, false},
        {"no tell64", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Make(Pattern(100));
        Allow64Bit(*s->file, c.allow);
        Remove64Bit(*s->file, !c.haveSeek64, !c.haveTell64);
        s->file->setPosition(40);  // so that the fill must move the file
        EXPECT_EQ(ReadByte(s->proc), s->bytes[0]);
        std::vector<FileOp> expected =
            c.uses64
                ? std::vector<FileOp>{FileOp::Query, FileOp::Tell64, FileOp::Seek64, FileOp::Read}
                : std::vector<FileOp>{FileOp::Query, FileOp::Tell, FileOp::Seek, FileOp::Read};
        EXPECT_EQ(Ops(*s->file), expected);
        if (c.uses64) {
            EXPECT_EQ(s->file->calls(FileOp::Seek64)[0].a, RAZORI_SEEK_FROM_START);
            EXPECT_EQ(s->file->calls(FileOp::Seek64)[0].b, 0);
        }
    }
}

// A full buffer says nothing about the end of the file, so the 2049th read needs a second fill,
// which gets no bytes. Only then is the abort sent, and the position stays at 2048, since a
// missing byte is not stepped over.
TEST_F(Input, FileOfExactlyCapacityBytesEndsAtTheSecondFill) {
    auto s = Make(Pattern(kDefaultCapacity));
    for (uint32_t i = 0; i < kDefaultCapacity; ++i) ASSERT_EQ(ReadByte(s->proc), s->bytes[i]);
    EXPECT_EQ(s->file->count(FileOp::Read), 1);
    EXPECT_TRUE(AbortCodes(*s).empty());
    EXPECT_EQ(ReadByte(s->proc), 0);
    EXPECT_EQ(s->file->count(FileOp::Read), 2);
    EXPECT_EQ(s->file->count(FileOp::Seek), 0);  // the file was already at 2048
    EXPECT_EQ(AbortCodes(*s), std::vector<uint32_t>{9});
    EXPECT_EQ(s->Tell(), kDefaultCapacity);
}

// Words and longs whose bytes lie on both sides of a fill read as the file
// holds them, with one fill between.
TEST_F(Input, WordsAndLongsAcrossAFillReadWhole) {
    for (uint32_t before : {1u, 2u, 3u}) {
        SCOPED_TRACE(before);
        auto s = Make(Pattern(2 * kDefaultCapacity));
        const std::vector<uint8_t>& d = s->bytes;
        // With 3 bytes before the edge the long starts at 2045: bytes 2045 to 2047 come from the
        // first fill and 2048 from the second. A word can only be split after its first byte, so
        // it is tried with 1 alone.
        const uint32_t at = kDefaultCapacity - before;
        for (uint32_t i = 0; i < at; ++i) ReadByte(s->proc);
        if (before == 1) {
            EXPECT_EQ(ReadWord(s->proc), d[at] << 8 | d[at + 1]);
        } else {
            EXPECT_EQ(ReadLong(s->proc), uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 |
                                             uint32_t{d[at + 2]} << 8 | d[at + 3]);
        }
        EXPECT_EQ(s->file->count(FileOp::Read), 2);
        EXPECT_EQ(s->Tell(), at + (before == 1 ? 2 : 4));
        EXPECT_TRUE(AbortCodes(*s).empty());
    }
}

TEST_F(Input, MovesInsideTheBufferLeaveTheFileAloneAndOneJustPastItSeeks) {
    auto s = Make(Pattern(3000));
    ReadByte(s->proc);
    s->file->clearLog();
    for (uint32_t p : {0u, 100u, 2047u, 5u}) {
        s->Seek(p);
        EXPECT_EQ(s->Tell(), p);
        EXPECT_EQ(ReadByte(s->proc), s->bytes[p]) << "at " << p;
    }
    // The read at 5 left the position at 6, so 40 on is 46; that read leaves 47, and 47 back is 0.
    SkipInput(s->proc, 40);
    EXPECT_EQ(ReadByte(s->proc), s->bytes[46]);
    SkipInput(s->proc, -47);
    EXPECT_EQ(ReadByte(s->proc), s->bytes[0]);
    EXPECT_EQ(s->file->totalCalls(), 0);

    s->Seek(kDefaultCapacity);  // the first byte the buffer does not hold
    ASSERT_EQ(Ops(*s->file), std::vector<FileOp>{FileOp::Seek});
    EXPECT_EQ(s->file->calls(FileOp::Seek)[0].a, RAZORI_SEEK_FROM_START);
    EXPECT_EQ(s->file->calls(FileOp::Seek)[0].b, kDefaultCapacity);
    EXPECT_EQ(ReadByte(s->proc), s->bytes[kDefaultCapacity]);
    // The seek moved the file at once, so the fill finds it at 2048 and does not seek again.
    EXPECT_EQ(Ops(*s->file),
              (std::vector<FileOp>{FileOp::Seek, FileOp::Query, FileOp::Tell, FileOp::Read}));
}

// VwStreamSeek answers 0 and takes the target even when it lies far past the 10 bytes or the
// file's own seek fails, so a caller cannot learn of a bad target from the seek or from Tell.
TEST_F(Input, TellReportsTheSeekTargetWhetherOrNotTheFileMoved) {
    for (bool seekFails : {false, true}) {
        for (uint32_t p : {0u, 7u, 2048u, 100000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::to_string(p) + (seekFails ? ", seek fails" : ""));
            auto s = Make(Pattern(10));
            s->file->failAll(FileOp::Seek, seekFails);
            // This fill needs no seek, the file being at 0, so it works even when seeks fail.
            // Targets 0 and 7 then lie inside the 10 bytes held and the others outside.
            ReadByte(s->proc);
            uint32_t position = p;
            EXPECT_EQ(VwStreamSeek(s->stream, &position), 0);
            EXPECT_EQ(s->Tell(), p);
        }
    }
}

// Positions cross the boundary as the host's 32-bit values: from 2^31 on the
// file is asked for the sign-extended offset, also with 64-bit positioning.
TEST_F(Input, PositionsFrom2To31AreSignExtendedForTheFile) {
    for (bool use64 : {false, true}) {
        SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
        auto s = Make(Pattern(10));
        Allow64Bit(*s->file, use64);
        s->Seek(0x80000010u);
        ReadByte(s->proc);
        const FileOp seek = use64 ? FileOp::Seek64 : FileOp::Seek;
        ASSERT_FALSE(s->file->calls(seek).empty());
        // As a signed 32-bit value 0x80000010 is 0x80000010 - 2^32 = -0x7FFFFFF0. The stream's own
        // position stays unsigned, as the Tell below shows.
        EXPECT_EQ(s->file->calls(seek).back().b, -0x7FFFFFF0LL);
        EXPECT_EQ(s->Tell(), 0x80000010u);
    }
}

// Seeking from the end needs the file twice: a seek to reach the place and a tell to learn its
// number, here 3000 - 2 = 2998. If either fails, the answer is -1 and the stream keeps both its
// position and its buffered bytes.
TEST_F(Input, SeekFromTheEndUsesTheFilesEndAndFailsWithoutMoving) {
    struct Case {
        const char* name;
        FileOp failing;
        int result;
    };
    // FileOp::Query marks the row in which nothing is made to fail; failCall is skipped for it.
    for (const Case& c : {Case{"succeeds", FileOp::Query, 0}, Case{"seek fails", FileOp::Seek, -1},
                          Case{"tell fails", FileOp::Tell, -1}}) {
        SCOPED_TRACE(c.name);
        auto s = Make(Pattern(3000));
        ReadByte(s->proc);
        ReadByte(s->proc);
        s->file->clearLog();
        if (c.failing != FileOp::Query) s->file->failCall(c.failing, 1);
        EXPECT_EQ(SeekInput(s->proc, kFromEnd, -2), c.result);
        if (c.result == 0) {
            EXPECT_EQ(s->Tell(), 2998u);
            EXPECT_EQ(ReadWord(s->proc), s->bytes[2998] << 8 | s->bytes[2999]);
        } else {
            // Two bytes were read before, so position 2 and its byte must still be there, though
            // in the tell case the file itself has already moved.
            EXPECT_EQ(s->Tell(), 2u);
            EXPECT_EQ(ReadByte(s->proc), s->bytes[2]);
        }
        ASSERT_FALSE(s->file->calls(FileOp::Seek).empty());
        EXPECT_EQ(s->file->calls(FileOp::Seek)[0].a, RAZORI_SEEK_FROM_END);
        EXPECT_EQ(s->file->calls(FileOp::Seek)[0].b, -2);
    }
}

// Bytes 4 and 5 are there and the next two are missing, so the second long is 0x9ABC0000 with two
// aborts; the word after it lacks both its bytes and adds two more.
TEST_F(Input, EachMissingByteReportsAbort9AndReadsAsZero) {
    auto s = Make({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    EXPECT_EQ(ReadLong(s->proc), 0x12345678u);
    EXPECT_TRUE(AbortCodes(*s).empty());
    EXPECT_EQ(ReadLong(s->proc), 0x9ABC0000u);
    EXPECT_EQ(AbortCodes(*s), (std::vector<uint32_t>{9, 9}));
    EXPECT_EQ(ReadWord(s->proc), 0);
    EXPECT_EQ(AbortCodes(*s), (std::vector<uint32_t>{9, 9, 9, 9}));
    // Every missing byte asks the file again.
    EXPECT_EQ(s->file->count(FileOp::Read), 1 + 4);
    EXPECT_EQ(s->Tell(), 6u);
    EXPECT_NE(Save(s->proc).inputFailed, 0);
}

// A fill that fails leaves the buffer empty and the position at 0, so the reader gets one 0 byte
// and one abort. Nothing marks the stream as finished: the next read fills again and gets byte 0,
// not byte 1.
TEST_F(Input, FailedReadOrSeekBeforeAFillIsTheEndOfTheDataAndTheNextFillTriesAgain) {
    struct Case {
        const char* name;
        FileOp failing;
        bool allow64;
        int readsOfTheFailedFill;
    };
    const Case cases[] = {
        {"read fails", FileOp::Read, false, 1},
        {"seek fails", FileOp::Seek, false, 0},
        {"seek64 fails", FileOp::Seek64, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Make(Pattern(100));
        Allow64Bit(*s->file, c.allow64);
        s->file->setPosition(50);  // the fill must move the file
        s->file->failCall(c.failing, 1);
        // The failed read claims a full buffer: the count must not be used.
        EXPECT_EQ(ReadByte(s->proc), 0);
        EXPECT_EQ(AbortCodes(*s), std::vector<uint32_t>{9});
        // A failed seek stops the fill before it reads, hence 0 reads; reading on from 50 would
        // put the wrong bytes in the buffer.
        EXPECT_EQ(s->file->count(FileOp::Read), c.readsOfTheFailedFill);
        EXPECT_EQ(s->stream->bytesHeld, 0u);
        EXPECT_EQ(s->Tell(), 0u);
        EXPECT_EQ(ReadByte(s->proc), s->bytes[0]);
        EXPECT_EQ(ReadByte(s->proc), s->bytes[1]);
        EXPECT_EQ(AbortCodes(*s).size(), 1u);
    }
}

TEST_F(Input, LocalUpHandsBackNoStreamWhenAnAllocationFailsAndInstallsTheSlotsAllTheSame) {
    for (uint32_t failing : {1u, 2u}) {  // the record, then its buffer
        SCOPED_TRACE("allocation " + std::to_string(failing));
        FilterProc* proc = VwAllocProc();
        ASSERT_NE(proc, nullptr);
        size_t before = heap::BytesInUse();
        auto file = TestFile();
        // Not null on purpose: the null checked below must have been written by VwLocalUp.
        InputBuffer* stream = reinterpret_cast<InputBuffer*>(uintptr_t{16});
        heap::FailAllocation(failing);
        VwLocalUp(file->hostFile(), &stream, proc);
        heap::FailAllocation(0);
        EXPECT_EQ(stream, nullptr);
        // When the second allocation fails, the first has already been made and must be released
        // again.
        EXPECT_EQ(heap::BytesInUse(), before);
        for (void* slot : proc->routines) ASSERT_EQ(slot, Address(&SODummy));
        EXPECT_EQ(file->totalCalls(), 0);
        VwFreeProc(proc);
    }
}

TEST_F(Input, LocalDownHandsTheFileBackAndReleasesTheBufferAndRecord) {
    size_t before = heap::BytesInUse();
    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    auto file = TestFile(Pattern(10));
    InputBuffer* stream = nullptr;
    VwLocalUp(file->hostFile(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->self, stream);
    EXPECT_EQ(stream->hostFile, file->hostFile());
    // Three blocks are live: the filter's record, the stream's record and its 2048-byte buffer.
    // VwLocalDown releases the last two; the first stays until VwFreeProc.
    EXPECT_EQ(heap::BytesInUse(),
              before + sizeof(FilterProc) + sizeof(InputBuffer) + kDefaultCapacity);
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    EXPECT_EQ(back, file->hostFile());
    EXPECT_EQ(heap::BytesInUse(), before + sizeof(FilterProc));
    EXPECT_EQ(file->totalCalls(), 0);

    back = file->hostFile();
    VwLocalDown(nullptr, &back);  // after a failed VwLocalUp: nothing to hand back
    EXPECT_EQ(back, nullptr);
    VwFreeProc(proc);
}

}  // namespace
}  // namespace razori::test
