// VwSetSoRtn and the output-routine slots of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/filter/filter_stream.h"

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
        {1, {0}},           {5, {4}},          {118, {117}},
        {121, {3, 118}},    {122, {119}},      {140, {137}},
        {119, {}},          {120, {}},         {0, {}},
        {141, {}},          {-1, {}},          {0x7FFF, {}},
        {0x8001, {}},       {0xFFFF, {}},      // low 16 bits -32767 and -1
        {0x10001, {0}},     {0x10079, {3, 118}},  // only the low 16 bits count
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
    FakeFile file;
    InputBuffer* stream = nullptr;
    VwLocalUp(file.Host(), &stream, proc_);
    ASSERT_NE(stream, nullptr);
    for (int i = 0; i < RAZORI_ROUTINE_SLOTS; ++i)
        ASSERT_EQ(proc_->routines[i], Address(&SODummy)) << "slot " << i;
    EXPECT_EQ(ChangedSlots().size(), static_cast<size_t>(RAZORI_ROUTINE_SLOTS));
    EXPECT_EQ(file.TotalCalls(), 0);  // the file is not touched before the first read
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
}

}  // namespace
}  // namespace razori::test
