// The entry table, the procedure record's lifecycle, the user values,
// VwGetInfo and the inert entries.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "tests/filter/filter_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

// ------------------------------------------------------------ VwGetRtns

void* const kHostValue = reinterpret_cast<void*>(uintptr_t{0x5A5A5A5A});
constexpr int kTableSlots = 40;  // more than the filter may write, to see it stops at 35

struct RtnsCase {
    uint16_t version;
    bool entries;    // slots 0-17
    bool doSpecial;  // slot 18
    bool clear19to22;
    bool clear23to33;
};

TEST(GetRtns, WritesEachSlotGroupOnlyFromItsVersionOn) {
    const RtnsCase cases[] = {
        {0, false, false, false, false},  {1, true, false, false, false},
        {18, true, false, false, false},  {19, true, true, false, false},
        {22, true, true, false, false},   {23, true, true, true, false},
        {29, true, true, true, false},    {30, true, true, true, true},
        {0x8000, true, true, true, true}, {0xFFFF, true, true, true, true},
    };
    void* const entries[18] = {
        Address(&VwStreamOpen),
        Address(&VwStreamSection),
        Address(&VwStreamRead),
        Address(&VwStreamTell),
        Address(&VwStreamSeek),
        Address(&VwGetInfo),
        Address(&VwGetData),
        Address(&VwSetData),
        Address(&VwLocalUp),
        Address(&VwLocalDown),
        Address(&VwAllocProc),
        Address(&VwFreeProc),
        Address(&VwSetUser),
        Address(&VwSetSoRtn),
        Address(&VwStreamClose),
        nullptr,
        nullptr,
        Address(&SODummy),
    };
    for (const RtnsCase& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        void* table[kTableSlots];
        for (void*& slot : table) slot = kHostValue;
        EXPECT_EQ(VwGetRtns(table, c.version), table);
        for (int i = 0; i < kTableSlots; ++i) {
            SCOPED_TRACE("slot " + std::to_string(i));
            void* expected = kHostValue;
            if (i <= 17 && c.entries) expected = entries[i];
            if (i == 18 && c.doSpecial) expected = Address(&VwDoSpecial);
            if (i >= 19 && i <= 22 && c.clear19to22) expected = nullptr;
            if (i >= 23 && i <= 33 && c.clear23to33) expected = nullptr;
            if (i == 34 || i == 35) expected = nullptr;
            EXPECT_EQ(table[i], expected);
        }
    }
}

// ------------------------------------------------------------ the record

TEST(AllocProc, IsAllZeroButItsSelfPointerEvenOnReusedMemory) {
    // Leave dirty memory of the record's size behind, so that a record that
    // is not cleared shows it.
    void* dirty = heap::Allocate(sizeof(FilterProc));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xCD, sizeof(FilterProc));
    heap::Release(dirty);

    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->self, proc);
    const auto* bytes = reinterpret_cast<const uint8_t*>(proc);
    for (size_t i = 0; i < offsetof(FilterProc, self); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_NE(VwFreeProc(proc), 0);
}

TEST(AllocProc, ReturnsNullWhenTheHeapFails) {
    size_t before = heap::BytesInUse();
    heap::FailAllocation(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    heap::FailAllocation(0);
    EXPECT_EQ(heap::BytesInUse(), before);
}

TEST(FreeProc, ReleasesThroughTheSelfPointerAndDoesNothingWhenItIsNull) {
    size_t before = heap::BytesInUse();
    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(heap::BytesInUse(), before + sizeof(FilterProc));

    proc->self = nullptr;
    EXPECT_EQ(VwFreeProc(proc), 0);
    EXPECT_EQ(heap::BytesInUse(), before + sizeof(FilterProc));

    proc->self = proc;
    EXPECT_NE(VwFreeProc(proc), 0);
    EXPECT_EQ(heap::BytesInUse(), before);
}

// ------------------------------------------------------------ user values

TEST(SetUser, StoresOnlyTheTwoValuesAndTheLastCallWins) {
    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    VwSetUser(1, 2, proc);
    VwSetUser(kUser1, kUser2, proc);
    EXPECT_EQ(proc->user1, kUser1);
    EXPECT_EQ(proc->user2, kUser2);
    FilterProc expected{};
    expected.user1 = kUser1;
    expected.user2 = kUser2;
    expected.self = proc;
    EXPECT_EQ(std::memcmp(proc, &expected, sizeof expected), 0);
    VwFreeProc(proc);
}

TEST(SetUser, EveryOutputCallCarriesBothValuesLast) {
    // A picture whose pre-scan runs out of data: section kind, font table,
    // aborts and the vector header all go out.
    TestStream s(PictBuilder(2).Begin({0, 0, 10, 10}).Build());
    ASSERT_EQ(s.Open(RAZORI_FILE_PICT), RAZORI_OK);
    ASSERT_EQ(s.Section(), RAZORI_OK);
    for (int32_t id : {SO_EMIT_SECTION_KIND, SO_FONT_TABLE_BEGIN, SO_FONT_TABLE_ENTRY, SO_ABORT,
                       SO_EMIT_VECTOR_HEADER})
        EXPECT_GT(s.recorder.Count(id), 0) << "routine " << id;
    // The session's routines count every call whose values are not the two
    // that VwSetUser stored.
    EXPECT_EQ(s.recorder.session.userValueMismatches(), 0u);
}

// ------------------------------------------------------------ VwGetInfo

constexpr uint8_t kUntouched = 0xEE;

TEST(GetInfo, AnswersCodes1To13WithExactlyTheirBytes) {
    struct InfoCase {
        uint16_t code;
        std::vector<uint8_t> bytes;  // little-endian
    };
    const InfoCase cases[] = {
        {INFO_SAVE_SIZE, {96, 0}},
        {INFO_HEAD_SIZE, {0x70, 0x05}},  // 1392
        {3, {0, 0}},
        {4, {0x90, 0x01}},  // 400
        {5, {0xB8, 0x01}},  // 440
        {INFO_FILE_ID_COUNT, {4, 0}},
        {INFO_FILE_IDS, {0xE6, 0x05, 0xE2, 0x05, 0x8C, 0x13, 0x97, 0x13}},  // 1510 1506 5004 5015
        {10, {0, 0}},
        {11, {0, 0}},
        {12, {0x78, 0x56, 0x34, 0x12}},
        {13, {0, 0, 0, 0}},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        uint8_t answer[32];
        std::memset(answer, kUntouched, sizeof answer);
        EXPECT_EQ(VwGetInfo(answer, c.code), 1);
        EXPECT_EQ(std::vector<uint8_t>(answer, answer + c.bytes.size()), c.bytes);
        for (size_t i = c.bytes.size(); i < sizeof answer; ++i) ASSERT_EQ(answer[i], kUntouched);
    }
}

TEST(GetInfo, BuildDateAndTimeHaveTheirFormsAndLengths) {
    uint8_t date[32];
    std::memset(date, kUntouched, sizeof date);
    ASSERT_EQ(VwGetInfo(date, INFO_BUILD_DATE), 1);
    std::string text(reinterpret_cast<const char*>(date), 11);
    EXPECT_EQ(date[11], 0);
    EXPECT_EQ(date[12], kUntouched);
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    size_t month = months.find(text.substr(0, 3));
    EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << text;
    EXPECT_EQ(text[3], ' ');
    EXPECT_TRUE(text[4] == ' ' || std::isdigit(static_cast<unsigned char>(text[4]))) << text;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[5]))) << text;
    EXPECT_EQ(text[6], ' ');
    for (int i = 7; i < 11; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])));

    uint8_t time[32];
    std::memset(time, kUntouched, sizeof time);
    ASSERT_EQ(VwGetInfo(time, INFO_BUILD_TIME), 1);
    EXPECT_EQ(time[8], 0);
    EXPECT_EQ(time[9], kUntouched);
    for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(std::isdigit(time[i])) << "time byte " << i;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

TEST(GetInfo, OtherCodesAnswer0AndWriteNothing) {
    for (uint16_t code : {0, INFO_LAST + 1, INFO_LAST + 2, 0x100, 0xFFFF}) {
        uint8_t answer[32];
        std::memset(answer, kUntouched, sizeof answer);
        EXPECT_EQ(VwGetInfo(answer, code), 0) << "code " << code;
        for (uint8_t b : answer) ASSERT_EQ(b, kUntouched) << "code " << code;
    }
}

// ------------------------------------------------------------ inert entries

// A host calls these through prototypes of its own, as the test does; clang's
// function check (sanitizer builds) would report that, so it is off here.
#if defined(__clang__)
#define RAZORI_ANY_PROTOTYPE __attribute__((no_sanitize("function")))
#else
#define RAZORI_ANY_PROTOTYPE
#endif

RAZORI_ANY_PROTOTYPE uint16_t CallDoSpecialWithArguments() {
    using WithArguments = uint32_t (*)(uint32_t, uint32_t, void*, uintptr_t, uintptr_t);
    auto doSpecial = reinterpret_cast<WithArguments>(Address(&VwDoSpecial));
    return static_cast<uint16_t>(doSpecial(7, 0xFFFFFFFF, nullptr, 1, 2));
}

RAZORI_ANY_PROTOTYPE uint16_t CallNoOpAsBreak() {
    auto asBreak = reinterpret_cast<SOEmitBreakFn>(Address(&SODummy));
    return static_cast<uint16_t>(asBreak(10, 0, kUser1, kUser2));
}

TEST(InertEntries, DoSpecialAnswers0AndTheNoOpAnswers0WhateverTheyAreGiven) {
    EXPECT_EQ(CallDoSpecialWithArguments(), 0);
    EXPECT_EQ(VwDoSpecial(), 0);
    // The no-op stands in for SOEmitBreak when the host installs none: its
    // answer must read as "go on".
    EXPECT_EQ(CallNoOpAsBreak(), 0);
}

#if !defined(_WIN32)
// Natively the three other names are aliases in the filter itself (the
// Windows build gives them in its module-definition file; the export tests
// check the DLL).
extern "C" void VwGetSectionData(void);
extern "C" void VwSetSectionData(void);
extern "C" void VwStreamReadRecord(void);

// An address as a number read back from memory: seeing the four functions
// declared apart, the compiler may otherwise fold their comparison to false.
uintptr_t Opaque(void* address) {
    volatile uintptr_t number = reinterpret_cast<uintptr_t>(address);
    return number;
}

TEST(InertEntries, TheNoOpHasItsThreeOtherNamesAtTheSameAddress) {
    const uintptr_t noOp = Opaque(Address(&SODummy));
    EXPECT_EQ(Opaque(Address(&VwGetSectionData)), noOp);
    EXPECT_EQ(Opaque(Address(&VwSetSectionData)), noOp);
    EXPECT_EQ(Opaque(Address(&VwStreamReadRecord)), noOp);
}
#endif

}  // namespace
}  // namespace razori::test
