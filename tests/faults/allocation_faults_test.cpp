// Every allocation of a stream's life made to fail in turn. The step that
// allocated reports it the documented way (no record, no stream, status 13,
// a background left solid, a read call cut short, a bitmap row postponed),
// the stream still ends within its bound, and nothing is left on the heap.
#include <gtest/gtest.h>

#include "platform/heap/process_heap.h"
#include "tests/faults/fault_run.h"

namespace razori::test {
namespace {

using host::Event;
using host::ReadEnd;

// The vector section start takes the six history lists and fontNumbers; the
// pre-scan's background pattern comes after them.
constexpr uint32_t kSectionListAllocations = 7;

bool IsBitmap(const FaultCase& c) { return c.fileId == RAZORI_FILE_EMBEDDED; }

class AllocationFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(AllocationFaults, EachAllocationFailingInTurnIsReportedByItsStep) {
    const FaultCase& c = GetParam();
    const FaultRun base = RunWithFault(c, {});
    ASSERT_EQ(base.read.end, ReadEnd::EndBreak);
    // VwAllocProc takes the record, VwLocalUp the buffer record and the
    // buffer; VwStreamOpen takes nothing, nor does a bitmap section.
    ASSERT_EQ(base.setupAllocations, 3u);
    if (IsBitmap(c)) {
        ASSERT_EQ(base.sectionAllocations, 0u);
    } else {
        ASSERT_GE(base.sectionAllocations, kSectionListAllocations);
    }

    const uint32_t total = base.TotalAllocations();
    for (uint32_t k = 1; k <= total + 1; ++k) {
        const Fault fault = Fault::Allocation(static_cast<int>(k));
        SCOPED_TRACE(Describe(fault));
        const FaultRun run = RunWithFault(c, fault);
        EXPECT_EQ(run.heapAfter, 0u);
        EXPECT_NE(run.read.end, ReadEnd::Limit) << "the stream did not end";

        if (k == 1) {
            EXPECT_EQ(run.setupError, "VwAllocProc returned null");
            continue;
        }
        if (k <= 3) {
            EXPECT_EQ(run.setupError, "VwLocalUp handed back no stream");
            EXPECT_TRUE(run.events.empty());
            continue;
        }
        ASSERT_EQ(run.openStatus, RAZORI_OK);
        uint32_t inSection = k - base.setupAllocations;
        if (inSection <= base.sectionAllocations) {
            if (inSection <= kSectionListAllocations) {
                EXPECT_EQ(run.sectionStatus, RAZORI_NO_MEMORY);
                continue;
            }
            // The pre-scan's pattern record: the section goes on without a
            // background pattern.
            EXPECT_EQ(run.sectionStatus, RAZORI_OK);
            bool defined = false;
            std::optional<VectorHeader> header;
            for (const Event& e : run.SectionEvents()) {
                defined |= e.is(SO_DEFINE_PATTERN);
                if (e.is(SO_EMIT_VECTOR_HEADER)) header = e.recordAs<VectorHeader>();
            }
            EXPECT_FALSE(defined);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->bkBrush.style, uint32_t{RAZORI_BS_SOLID});
            EXPECT_EQ(header->bkBrush.color, 0xFFFFFFu);
            EXPECT_EQ(run.read.end, ReadEnd::EndBreak);
            continue;
        }
        ASSERT_EQ(run.sectionStatus, RAZORI_OK);
        if (k > total) {
            EXPECT_EQ(run.read.end, ReadEnd::EndBreak);
            EXPECT_EQ(run.events.size(), base.events.size());
            continue;
        }
        uint32_t before = base.setupAllocations + base.sectionAllocations;
        unsigned call = 1;
        while (before + base.readAllocations[call - 1] < k)
            before += base.readAllocations[call++ - 1];
        if (IsBitmap(c)) {
            // No row buffer: the call says so with SOAbort and nothing else,
            // and the host stops as at the end of the data, with the rows
            // delivered so far.
            std::vector<Event> events = run.ReadCallEvents(call);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(events[0].is(SO_ABORT));
            EXPECT_EQ(run.read.end, ReadEnd::InputFailed);
            EXPECT_EQ(run.ScanLines(), call - 1);
        } else {
            // A picture's read call without its pattern record, a history or
            // the font list that cannot grow: the stream still reaches its
            // end, and a refused allocation is never reported as bad input.
            EXPECT_EQ(run.read.end, ReadEnd::EndBreak);
            for (const Event& e : run.events)
                EXPECT_FALSE(e.readCall != 0 && e.is(SO_ABORT)) << "in read call " << e.readCall;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, AllocationFaults, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A host that reads on after the section start failed with 13: every read
// call still ends, and the close releases what the section start had taken.
TEST(AllocationFaults, ReadingAfterAFailedSectionStartEndsAndLeaksNothing) {
    const FaultCase c = FaultCases().front();
    for (uint32_t k = 1; k <= kSectionListAllocations; ++k) {
        SCOPED_TRACE("section allocation " + std::to_string(k));
        const std::size_t heapBefore = heap::BytesInUse();
        {
            host::SessionOptions options;
            options.breaks = host::BreakPolicy::Always(1);
            host::Session s(&VwGetRtns, options);
            auto file = host::BufferFile(c.bytes);
            ASSERT_EQ(s.Open(file->hostFile(), c.fileId), RAZORI_OK);
            heap::FailAllocation(k);
            EXPECT_EQ(s.Section(), RAZORI_NO_MEMORY);
            heap::FailAllocation(0);
            host::ReadResult r = s.ReadToEnd(ReadCallLimit(c));
            EXPECT_NE(r.end, ReadEnd::Limit);
            s.Close();
        }
        EXPECT_EQ(heap::BytesInUse(), heapBefore);
    }
}

// VwLocalUp without memory hands back no stream and keeps nothing; the host's
// VwLocalDown of that null stream hands back no file.
TEST(AllocationFaults, LocalUpWithoutMemoryHandsBackNoStream) {
    for (uint32_t k : {1u, 2u}) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of VwLocalUp");
        auto file = TestFile(Bytes(100, 0));
        FilterProc* proc = VwAllocProc();
        ASSERT_NE(proc, nullptr);
        const std::size_t heapBefore = heap::BytesInUse();
        InputBuffer* stream = reinterpret_cast<InputBuffer*>(&file);  // must be overwritten
        heap::FailAllocation(k);
        VwLocalUp(file->hostFile(), &stream, proc);
        heap::FailAllocation(0);
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(heap::BytesInUse(), heapBefore);
        HostFile* back = file->hostFile();
        VwLocalDown(stream, &back);
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(file->totalCalls(), 0);
        VwFreeProc(proc);
    }
}

}  // namespace
}  // namespace razori::test
