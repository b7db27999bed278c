// Every call of every host-file operation made to fail in turn. Whatever
// fails, the stream ends within its bound, nothing is left on the heap and
// the statuses stay the documented ones; a failed read counts as the end of
// the data (SOAbort(9) at once), a failed query only costs the 64-bit path.
#include <gtest/gtest.h>

#include "tests/faults/fault_run.h"

namespace razori::test {
namespace {

using host::Event;
using host::ReadEnd;

constexpr FileOp kOps[] = {FileOp::Read,  FileOp::Seek,   FileOp::Tell,
                           FileOp::Query, FileOp::Seek64, FileOp::Tell64};

bool IsBitmap(const FaultCase& c) { return c.fileId == RAZORI_FILE_EMBEDDED; }

// Entry-point markers get their result once the call returns, which may be
// after the fault: only what they had before it is compared.
bool SameCalls(const Event& a, const Event& b) {
    if (a.type != host::EventType::Call || b.type != host::EventType::Call)
        return a.type == b.type && a.args == b.args;
    return a.routine == b.routine && a.args == b.args && a.record == b.record &&
           a.answer == b.answer && a.text == b.text;
}

bool SameEvents(const std::vector<Event>& a, const std::vector<Event>& b, std::size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!SameCalls(a[i], b[i])) return false;
    return true;
}

class FileFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(FileFaults, BaselineReadsToTheEnd) {
    FaultRun base = RunWithFault(GetParam(), {});
    EXPECT_EQ(base.openStatus, RAZORI_OK);
    EXPECT_EQ(base.sectionStatus, RAZORI_OK);
    EXPECT_EQ(base.read.end, ReadEnd::EndBreak);
    EXPECT_EQ(base.heapAfter, 0u);
    EXPECT_GT(base.Count(FileOp::Read), 4) << "the case should take several refills";
    if (GetParam().allow64) {
        EXPECT_GT(base.Count(FileOp::Tell64), 0);
    }
}

TEST_P(FileFaults, EachCallOfEachOperationFailingInTurnEndsCleanly) {
    const FaultCase& c = GetParam();
    const FaultRun base = RunWithFault(c, {});
    ASSERT_EQ(base.read.end, ReadEnd::EndBreak);

    for (FileOp op : kOps) {
        // One index past the last call as well: a plan that never strikes
        // changes nothing.
        for (int k = 1; k <= base.Count(op) + 1; ++k) {
            const Fault fault = Fault::File(op, k);
            SCOPED_TRACE(Describe(fault));
            const FaultRun run = RunWithFault(c, fault);
            EXPECT_EQ(run.heapAfter, 0u);
            EXPECT_NE(run.read.end, ReadEnd::Limit) << "the stream did not end";
            EXPECT_TRUE(run.openStatus == RAZORI_OK || run.openStatus == RAZORI_WRONG_TYPE ||
                        run.openStatus == RAZORI_EMPTY_PICTURE)
                << run.openStatus;
            if (run.sectionStatus) {
                EXPECT_EQ(*run.sectionStatus, RAZORI_OK);
            }

            const std::optional<FileCallSeen> failed = run.Failed();
            if (k > base.Count(op)) {
                EXPECT_FALSE(failed);
                EXPECT_TRUE(SameEvents(run.events, base.events, base.events.size()));
                continue;
            }
            ASSERT_TRUE(failed);
            // Up to the failure the stream went as without it.
            EXPECT_TRUE(SameEvents(run.events, base.events, failed->events));

            if (op == FileOp::Query) {
                // Only the 64-bit positioning is refused for one fill.
                EXPECT_TRUE(SameEvents(run.events, base.events, base.events.size()));
                EXPECT_EQ(run.events.size(), base.events.size());
            }
            if (op != FileOp::Read) continue;

            // A failed read is the end of the data: the filter says so at once.
            ASSERT_GT(run.events.size(), failed->events);
            const Event& next = run.events[failed->events];
            EXPECT_TRUE(next.is(SO_ABORT) && next.arg(0) == ABORT_INPUT) << next.name();
            if (failed->phase == Phase::kSection) {
                // The section start clears the flag: the picture is read on.
                EXPECT_EQ(run.read.end, ReadEnd::EndBreak);
            }
            if (failed->phase != Phase::kRead) continue;
            if (!IsBitmap(c)) {
                // The read call ends with SOAbort, and the host stops there.
                EXPECT_EQ(run.read.end, ReadEnd::InputFailed);
                EXPECT_EQ(run.read.calls, failed->readCall);
                EXPECT_TRUE(run.events.back().is(SO_ABORT));
            } else {
                // The row is completed; the rows after it come without reading.
                EXPECT_EQ(run.read.end, ReadEnd::EndBreak);
                EXPECT_EQ(run.ScanLines(), base.ScanLines());
                std::size_t rowEnd = failed->events;
                while (rowEnd < run.events.size() && !run.events[rowEnd].is(SO_EMIT_SCAN_LINE))
                    ++rowEnd;
                for (const FileCallSeen& call : run.fileCalls) {
                    EXPECT_LE(call.events, rowEnd) << "a file call after the failed row";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, FileFaults, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
}  // namespace razori::test
