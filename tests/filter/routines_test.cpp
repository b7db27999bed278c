// VwSetSoRtn and the output-routine slots of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/filter/filter_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

void* Marker(uintptr_t n) { return reinterpret_cast<void*>(0x10000 + 16 * n); }

class Routines : public ::testing::Test {
protected:
    void SetUp() override {
        proc_ = VwAllocProc();
        ASSERT_NE(proc_, nullptr);
        for (int i = 0; i < RAZORI_ROUTINE_SLOTS; ++i) proc_->routines[i] = Marker(1000 + i);
        VwSetUser(kUser1, kUser2, proc_);
        std::memcpy(static_cast<void*>(&before_), proc_, sizeof before_);
    }
    void TearDown() override { VwFreeProc(proc_); }

    // The slots that differ from the markers SetUp put there; the rest of
    // the record must be as it was.
    std::vector<int> ChangedSlots() {
        std::vector<int> changed;
        for (int i = 0; i < RAZORI_ROUTINE_SLOTS; ++i)
            if (proc_->routines[i] != before_.routines[i]) changed.push_back(i);
        EXPECT_EQ(std::memcmp(&proc_->head, &before_.head, sizeof before_.head), 0);
        EXPECT_EQ(proc_->user1, kUser1);
        EXPECT_EQ(proc_->user2, kUser2);
        EXPECT_EQ(proc_->self, proc_);
        return changed;
    }

    FilterProc* proc_ = nullptr;
    FilterProc before_;
};

TEST_F(Routines, EachIdHasItsSlotAndIdsWithoutOneChangeNothing) {
    struct SlotCase {
        int32_t id;
        std::vector<int> slots;
    };
    const SlotCase cases[] = {
        {1, {0}},       {5, {4}},
        {118, {117}},   {121, {3, 118}},
        {122, {119}},   {140, {137}},
        {119, {}},      {120, {}},
        {0, {}},        {141, {}},
        {-1, {}},       {0x7FFF, {}},
        {0x8001, {}},   {0xFFFF, {}},         // low 16 bits -32767 and -1
        {0x10001, {0}}, {0x10079, {3, 118}},  // only the low 16 bits count
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        std::memcpy(static_cast<void*>(proc_), &before_, sizeof before_);
        void* routine = Marker(c.id & 0xFFFF);
        EXPECT_EQ(VwSetSoRtn(c.id, routine, proc_), routine);
        std::vector<int> changed = ChangedSlots();
        EXPECT_EQ(changed, c.slots);
        for (int slot : changed) EXPECT_EQ(proc_->routines[slot], routine);
    }
}

TEST_F(Routines, Id4AfterId121ReplacesOnlyId4) {
    VwSetSoRtn(121, Marker(1), proc_);
    VwSetSoRtn(4, Marker(2), proc_);
    EXPECT_EQ(proc_->routines[3], Marker(2));
    EXPECT_EQ(proc_->routines[118], Marker(1));
    EXPECT_EQ(ChangedSlots(), (std::vector<int>{3, 118}));
}

TEST_F(Routines, NullInstallsTheNoOpAndReturnsItsAddress) {
    EXPECT_EQ(VwSetSoRtn(SO_ABORT, nullptr, proc_), Address(&SODummy));
    EXPECT_EQ(VwSetSoRtn(121, nullptr, proc_), Address(&SODummy));
    EXPECT_EQ(VwSetSoRtn(119, nullptr, proc_), Address(&SODummy));
    EXPECT_EQ(ChangedSlots(), (std::vector<int>{3, SO_ABORT - 1, 118}));
    EXPECT_EQ(proc_->routines[SO_ABORT - 1], Address(&SODummy));
    EXPECT_EQ(proc_->routines[3], Address(&SODummy));
}

TEST_F(Routines, LocalUpPutsTheNoOpInEverySlotAndNothingElse) {
    auto file = TestFile();
    InputBuffer* stream = nullptr;
    VwLocalUp(file->hostFile(), &stream, proc_);
    ASSERT_NE(stream, nullptr);
    for (int i = 0; i < RAZORI_ROUTINE_SLOTS; ++i)
        ASSERT_EQ(proc_->routines[i], Address(&SODummy)) << "slot " << i;
    EXPECT_EQ(ChangedSlots().size(), static_cast<size_t>(RAZORI_ROUTINE_SLOTS));
    EXPECT_EQ(file->totalCalls(), 0);  // the file is not touched before the first read
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
}

// A host that installs no routine: every slot holds the no-op, which the
// filter does not call through the routines' prototypes (clang's function
// check reports such calls); it takes the no-op's answer, 0, instead. Every
// break then reads as "go on" and every pattern id as 0: one read call takes
// a picture to the end of its data and a bitmap stream through all its rows.
TEST(DefaultRoutines, OneReadCallReadsAPictureToItsEndAndABitmapThroughItsRows) {
    uint8_t gray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    std::vector<QdPoint> points(300, QdPoint{3, 4});
    PixMapSpec map;
    map.rowBytes = 8;
    map.bounds = map.source = map.destination = {0, 0, 3, 8};
    map.pixelSize = 8;
    map.cmpSize = 8;
    map.colors = {{0, 0, 0, 0}, {1, 0xFFFF, 0, 0}};
    map.packed = true;
    map.rows = {PackBits(std::vector<uint8_t>(8, 1)), PackBits(std::vector<uint8_t>(8, 2)),
                PackBits(std::vector<uint8_t>(8, 3))};

    PictBuilder picture(2);
    picture.Begin({0, 0, 100, 100}).BkPat(gray).PnPat(gray).RectOp(kPaintRect, {1, 2, 3, 4});
    picture.FontName(300, "Chicago").TxFont(300).LongText(10, 10, "two\rlines");
    picture.PolyOp(0x74, points).BitsOp(kPackBitsRect, map);
    PictBuilder bitmap(2);
    bitmap.BeginRaw().BitsOp(kPackBitsRect, map);

    struct Case {
        const char* name;
        uint16_t fileId;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"picture", RAZORI_FILE_PICT, picture.End()},
                          {"bitmap", RAZORI_FILE_EMBEDDED, bitmap.Build()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = TestFile(c.bytes);
        FilterProc* proc = VwAllocProc();
        ASSERT_NE(proc, nullptr);
        InputBuffer* stream = nullptr;
        VwLocalUp(file->hostFile(), &stream, proc);
        ASSERT_NE(stream, nullptr);
        VwSetUser(kUser1, kUser2, proc);
        FileInfo info{};
        ASSERT_EQ(VwStreamOpen(stream, c.fileId, 0, &info, proc), RAZORI_OK);
        ASSERT_EQ(VwStreamSection(stream, proc), RAZORI_OK);
        EXPECT_EQ(VwStreamRead(stream, proc), 0);
        uint32_t position = 0;
        VwStreamTell(stream, &position);
        EXPECT_EQ(position, c.bytes.size());
        if (c.fileId == RAZORI_FILE_EMBEDDED) {
            EXPECT_EQ(Save(proc).bitmapRowsLeft, 0);
        }
        VwStreamClose(stream, proc);
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
}

}  // namespace
}  // namespace razori::test
