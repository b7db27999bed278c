// The save block copies, the close, and whole stream lifecycles: every byte
// taken from the heap comes back, also when any one allocation fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/filter/filter_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

// Checks that the save block copies move exactly their own bytes and that closes and whole host
// cycles return the heap to the level they started from. SomeDrawing supplies a picture whose
// section takes memory. RunCycle plays the host from the record's allocation to its release and
// reports how far it got in a CycleOutcome. The lifecycle tests run it undisturbed, then once for
// each allocation that heap::FailAllocation can make fail. That setting outlasts a cycle, so it
// has to go back to 0 afterwards.
constexpr size_t kSaveSize = RAZORI_SAVEBLOCK_SIZE;
constexpr uint8_t kUntouched = 0xEE;

std::vector<uint8_t> SomeDrawing(FileHeader header) {
    const uint8_t gray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    return PictBuilder(2, header)
        .Begin({0, 0, 200, 300})
        .BkPat(gray)
        .RGBFgCol(0xFFFF, 0, 0)
        .OvSize(8, 12)
        .RectOp(kPaintRect, {10, 10, 50, 60})
        .RectOp(kFrameRRect, {20, 20, 80, 90})
        .PolyOp(kFramePoly, {{0, 0}, {10, 40}, {30, 5}})
        .FontName(20, "Times")
        .TxFont(20)
        .LongText(100, 20, "Hello")
        .End();
}

TEST(SaveData, GetAndSetCopyExactlyTheSaveBlock) {
    TestStream s;
    auto* head = reinterpret_cast<uint8_t*>(&s.proc->head);
    // Since 13 is odd, the values repeat only every 256 bytes, so a copy taken from a slightly
    // wrong offset does not compare equal.
    for (size_t i = 0; i < sizeof s.proc->head; ++i) head[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::vector<uint8_t> before = BytesOf(*s.proc);

    // The 32 spare bytes catch a copy that runs past the block; they must still hold kUntouched
    // afterwards.
    uint8_t area[kSaveSize + 32];
    std::memset(area, kUntouched, sizeof area);
    VwGetData(area, s.proc);
    EXPECT_EQ(std::memcmp(area, head, kSaveSize), 0);
    for (size_t i = kSaveSize; i < sizeof area; ++i) ASSERT_EQ(area[i], kUntouched);
    EXPECT_EQ(BytesOf(*s.proc), before);

    uint8_t restored[kSaveSize + 32];
    // Never equal to the byte already in the record: i * 13 + 1 = 0xF0 - i would need 14 * i to be
    // odd modulo 256. A byte that VwSetData leaves out therefore shows.
    for (size_t i = 0; i < sizeof restored; ++i) restored[i] = static_cast<uint8_t>(0xF0 - i);
    VwSetData(restored, s.proc);
    // The save block is the start of the record, so only the first kSaveSize bytes may change; the
    // spare tail of `restored` must not arrive.
    std::vector<uint8_t> expected = before;
    std::memcpy(expected.data(), restored, kSaveSize);
    EXPECT_EQ(BytesOf(*s.proc), expected);
}

TEST(Close, ReleasesTheSectionTablesOnceAndIsSafeToRepeat) {
    TestStream s(SomeDrawing(FileHeader::k512));
    ASSERT_EQ(s.Open(RAZORI_FILE_PICT2), RAZORI_OK);
    // Taken after the open, so the baseline holds the record and the input. The close has to give
    // back what the section adds, no less and no more.
    size_t opened = heap::BytesInUse();
    ASSERT_EQ(s.Section(), RAZORI_OK);
    EXPECT_GT(heap::BytesInUse(), opened);
    // The second close finds the tables already gone; releasing one again would pull the count
    // below `opened`.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE("close " + std::to_string(call));
        VwStreamClose(s.stream, s.proc);
        EXPECT_EQ(heap::BytesInUse(), opened);
        for (const HistoryList& list : s.State().history) EXPECT_EQ(list.entries, nullptr);
        EXPECT_EQ(s.State().fontNumbers, nullptr);
    }
}

TEST(Close, ReleasesNothingAfterAFailedOpenOrOnAnEmbeddingStream) {
    struct Case {
        const char* name;
        uint16_t fileId;
        uint16_t status;
    };
    for (const Case& c : {Case{"failed open", RAZORI_FILE_PICT2, RAZORI_WRONG_TYPE},
                          Case{"header-only picture", RAZORI_FILE_PICT2, RAZORI_EMPTY_PICTURE},
                          Case{"bitmap embedding", RAZORI_FILE_EMBEDDED, RAZORI_OK}}) {
        SCOPED_TRACE(c.name);
        // The header-only case needs a version 2 picture without drawing opcodes. The other two
        // share a version 1 picture, which RAZORI_FILE_PICT2 refuses as the wrong type and
        // RAZORI_FILE_EMBEDDED opens.
        std::vector<uint8_t> file = c.status == RAZORI_EMPTY_PICTURE
                                        ? PictBuilder(2, FileHeader::k512).Begin().End()
                                        : PictBuilder(1, FileHeader::k512).Begin().End();
        TestStream s(file);
        ASSERT_EQ(s.Open(c.fileId), c.status);
        size_t opened = heap::BytesInUse();
        VwStreamClose(s.stream, s.proc);
        VwStreamClose(s.stream, s.proc);
        EXPECT_EQ(heap::BytesInUse(), opened);
    }
}

// ------------------------------------------------------------ lifecycles

struct CycleOutcome {
    bool proc = false;
    bool stream = false;
    // 0xFFFF marks a step that was not reached. RunCycle reads only when `section` is RAZORI_OK,
    // so a failed open skips the reads too.
    uint16_t open = 0xFFFF;
    uint16_t section = 0xFFFF;
    int fontEntries = 0;
    int vectorHeaders = 0;
    bool ended = false;  // a read reached the end break
};

// One stream as a host runs it: record, input, routines, user values, open
// at `start`, section, reads up to the end, close, input back, record freed.
// `opens` > 1 reopens the same record after each close.
CycleOutcome RunCycle(const std::vector<uint8_t>& bytes, uint16_t fileId, uint32_t start = 0,
                      int opens = 1) {
    CycleOutcome out;
    Recorder recorder;
    auto file = TestFile(bytes);
    FilterProc* proc = VwAllocProc();
    if (proc == nullptr) return out;
    out.proc = true;
    InputBuffer* stream = nullptr;
    VwLocalUp(file->hostFile(), &stream, proc);
    if (stream != nullptr) {
        out.stream = true;
        // Has to follow VwLocalUp, which puts the no-op in every routine slot and would wipe out
        // the recorder's routines.
        recorder.RecordFor(proc);
        for (int round = 0; round < opens; ++round) {
            // An earlier round has moved the position, so each open is preceded by its own seek.
            VwStreamSeek(stream, &start);
            FileInfo info{};
            out.open = VwStreamOpen(stream, fileId, 0, &info, proc);
            if (out.open == RAZORI_OK) out.section = VwStreamSection(stream, proc);
            // Eight calls are the limit: a stream that never sends BREAK_END leaves `ended` false
            // instead of hanging the test.
            for (int call = 0; call < 8 && out.section == RAZORI_OK && !out.ended; ++call) {
                VwStreamRead(stream, proc);
                for (const host::Event& e : recorder.calls())
                    out.ended |= e.is(SO_EMIT_BREAK) && e.arg(0) == BREAK_END;
            }
            // Called whatever the open and the section returned, so failed rounds go through the
            // same release as good ones.
            VwStreamClose(stream, proc);
        }
    }
    // Also reached with a null stream after a failed VwLocalUp; the host file handed back must
    // then be null.
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    EXPECT_EQ(back, stream != nullptr ? file->hostFile() : nullptr);
    EXPECT_NE(VwFreeProc(proc), 0);
    out.fontEntries = recorder.Count(SO_FONT_TABLE_ENTRY);
    out.vectorHeaders = recorder.Count(SO_EMIT_VECTOR_HEADER);
    return out;
}

// The picture and, for the embedding stream, the offset of its bitmap opcode.
struct CycleCase {
    const char* name;
    std::vector<uint8_t> file;
    uint16_t fileId;
    uint32_t start;
};

std::vector<CycleCase> CycleCases() {
    PictBuilder withBitmap(2, FileHeader::k512);
    withBitmap.Begin({0, 0, 4, 16}).RectOp(kPaintRect, {0, 0, 2, 2});
    // Version 2 opcodes are word-aligned. The position is read after Pad() and before BitsOp, so
    // it names the opcode itself and not a filler byte.
    auto bitmapAt = static_cast<uint32_t>(withBitmap.Pad().Position());
    PixMapSpec map;
    map.rowBytes = 2;
    map.bounds = map.source = map.destination = {0, 0, 4, 16};
    map.rows = {{0xF0, 0x0F}, {0xFF, 0x00}, {0x00, 0xFF}, {0xAA, 0x55}};
    std::vector<uint8_t> bitmapFile = withBitmap.BitsOp(kBitsRect, map).End();
    return {
        {"1506 drawing", SomeDrawing(FileHeader::k512), RAZORI_FILE_PICT2, 0},
        {"5004 drawing", SomeDrawing(FileHeader::kNone), RAZORI_FILE_PICT, 0},
        {"1510 drawing",
         PictBuilder(1, FileHeader::k512).Begin().RectOp(kFrameOval, {1, 1, 9, 9}).End(),
         RAZORI_FILE_PICT1, 0},
        {"picture with a bitmap", bitmapFile, RAZORI_FILE_PICT2, 0},
        {"the bitmap as an embedding", bitmapFile, RAZORI_FILE_EMBEDDED, bitmapAt},
    };
}

TEST(Lifecycle, EveryByteComesBackAfterFullCyclesAndReopens) {
    for (const CycleCase& c : CycleCases()) {
        // Three rounds show what one cannot: a table that a new section replaced without a release
        // would leave the count above `before`.
        for (int opens : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", opened " + std::to_string(opens) + " times");
            size_t before = heap::BytesInUse();
            CycleOutcome out = RunCycle(c.file, c.fileId, c.start, opens);
            EXPECT_EQ(out.open, RAZORI_OK);
            EXPECT_EQ(out.section, RAZORI_OK);
            EXPECT_TRUE(out.ended);
            EXPECT_EQ(heap::BytesInUse(), before);
        }
    }
}

// Allocations in a picture cycle: the record (1), the input record (2) and
// its buffer (3), the six history lists (4-9), the font numbers (10), then
// whatever the section's pre-scan and the reads take.
TEST(Lifecycle, EachAllocationMayFailInTurnAndEveryByteStillComesBack) {
    for (const CycleCase& c : CycleCases()) {
        SCOPED_TRACE(c.name);
        // A trial run without a failure; the second call returns how many allocations the cycle
        // made, which sets the range of the loop below.
        heap::FailAllocation(0);
        RunCycle(c.file, c.fileId, c.start);
        uint32_t allocations = heap::FailAllocation(0);
        const bool picture = c.fileId != RAZORI_FILE_EMBEDDED;
        EXPECT_GE(allocations, picture ? 10u : 3u);
        for (uint32_t failing = 1; failing <= allocations; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " of " +
                         std::to_string(allocations));
            size_t before = heap::BytesInUse();
            heap::FailAllocation(failing);
            CycleOutcome out = RunCycle(c.file, c.fileId, c.start);
            // Switched off before the checks, so that a failure not yet used up cannot hit an
            // allocation outside the cycle.
            heap::FailAllocation(0);
            EXPECT_EQ(heap::BytesInUse(), before);
            // Failing 1 leaves no record, 2 or 3 a record without a stream; from 4 on both exist
            // and the open succeeds.
            EXPECT_EQ(out.proc, failing != 1);
            EXPECT_EQ(out.stream, failing > 3);
            if (failing <= 3) continue;
            EXPECT_EQ(out.open, RAZORI_OK);
            if (!picture) continue;
            if (failing <= 10) {
                EXPECT_EQ(out.section, RAZORI_NO_MEMORY);
                // The font table entries go out after the history lists are taken and before the
                // font numbers are: failing 10 still delivers all 17, failing 4 to 9 none.
                EXPECT_EQ(out.fontEntries, failing == 10 ? 17 : 0);
                EXPECT_EQ(out.vectorHeaders, 0);
                EXPECT_FALSE(out.ended);
            }
        }
    }
}

}  // namespace
}  // namespace razori::test
