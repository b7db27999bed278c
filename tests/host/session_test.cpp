// The reference host against the shipped filter library, loaded by path as a
// host loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "host/trace.h"
#include "builder/pict_builder.h"

namespace razori::host {
namespace {

using test::FileHeader;
using test::PictBuilder;

// The smallest version-1 picture: size, frame 0,0,16,16, VersionOp 1, OpEndPic.
const std::vector<uint8_t> kTinyPicture = {0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x10, 0x00, 0x10, 0x11, 0x01, 0xFF};

// The static loads the library on the first call and keeps it loaded until the program ends, so
// all tests share one copy. A failed load is kept too: later calls return the same null.
std::shared_ptr<FilterLibrary> Library() {
    static std::shared_ptr<FilterLibrary> library = FilterLibrary::Load(RAZORI_FILTER_PATH);
    return library;
}

std::unique_ptr<Session> NewSession(SessionOptions options = {}) {
    return std::make_unique<Session>(Library(), std::move(options));
}

// Keeps the recorded order. The pointers lead into the session's own event list, so use them
// before anything adds to, takes or clears those events.
std::vector<const Event*> CallsOf(const Session& s, int32_t id) {
    std::vector<const Event*> out;
    for (const Event& e : s.events())
        if (e.is(id)) out.push_back(&e);
    return out;
}

// Three framed rectangles, version 2.
std::vector<uint8_t> ThreeRects() {
    PictBuilder pict(2);
    pict.Begin({0, 0, 100, 100});
    // Reading each rectangle ends in one break, so with the end break a full read of this picture
    // meets four.
    pict.RectOp(test::kFrameRect, {10, 10, 20, 20})
        .RectOp(test::kFrameRect, {30, 30, 40, 40})
        .RectOp(test::kFrameRect, {50, 50, 60, 60});
    return pict.End();
}

TEST(Session, LoadsTheFilterByPath) {
    ASSERT_NE(Library(), nullptr);
    std::string error;
    EXPECT_EQ(FilterLibrary::Load("/no/such/dir/librazori.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // A failed load gives a null session here, not one whose ok() is false.
    EXPECT_EQ(Session::FromLibrary("/no/such/dir/librazori.so", {}, &error), nullptr);
}

// A host that makes the entry-point calls itself records through the
// session while a Scope of it lives, and the session counts the calls whose
// user values are not its own.
TEST(Session, RecordsTheCallsOfAHostThatMakesThemItself) {
    auto s = NewSession();
    ASSERT_TRUE(s->ok());
    const EntryPoints& e = s->entries();
    auto file = BufferFile(ThreeRects());
    // The order matters: the proc comes first because localUp takes it, localUp then turns the
    // host file into a stream, and RecordFor prepares the proc before the first entry point that
    // can call back through it.
    FilterProc* proc = e.allocProc();
    ASSERT_NE(proc, nullptr);
    InputBuffer* stream = nullptr;
    e.localUp(file->hostFile(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    s->RecordFor(proc);
    FileInfo info{};
    {
        // Calls made by the filter reach the session only until this brace closes. The proc stays
        // prepared afterwards, but its calls are no longer recorded.
        Session::Scope scope(*s);
        ASSERT_EQ(e.streamOpen(stream, RAZORI_FILE_PICT, 0, &info, proc), RAZORI_OK);
        ASSERT_EQ(e.streamSection(stream, proc), RAZORI_OK);
    }
    EXPECT_EQ(CallsOf(*s, SO_EMIT_VECTOR_HEADER).size(), 1u);
    EXPECT_EQ(s->userValueMismatches(), 0u);

    // Serves as the baseline for two checks: nothing is added without a scope, and everything
    // added later is a mismatch.
    const size_t recorded = s->events().size();
    e.streamRead(stream, proc);  // no scope: its calls go nowhere
    EXPECT_EQ(s->events().size(), recorded);
    {
        Session::Scope scope(*s);
        // Replaces the user values that RecordFor left in the proc. The calls are still recorded,
        // since the Scope decides where they go, but each one now counts as a mismatch.
        e.setUser(1, 2, proc);
        e.streamRead(stream, proc);
    }
    EXPECT_GT(s->events().size(), recorded);
    EXPECT_EQ(s->userValueMismatches(), s->events().size() - recorded);

    // Takes things down in reverse: the stream is closed while the proc still exists, localDown
    // gives the host file back, and the proc goes last because streamClose needs it.
    e.streamClose(stream, proc);
    HostFile* back = nullptr;
    e.localDown(stream, &back);
    e.freeProc(proc);
}

TEST(Session, TakesTheEntryPointsFromAGivenVwGetRtns) {
    ASSERT_NE(Library(), nullptr);
    // Only a function pointer is handed over. It stays valid because the static in Library() keeps
    // the library loaded.
    Session s(Library()->getRtns());
    ASSERT_TRUE(s.ok()) << s.error();
    auto file = BufferFile(kTinyPicture);
    EXPECT_EQ(s.Open(file->hostFile(), RAZORI_FILE_PICT), 0);
}

TEST(Session, WithoutEntryPointsEveryStepFailsQuietly) {
    // The cast gives the null the type that selects the constructor taking a GetRtnsFn.
    Session s(static_cast<GetRtnsFn>(nullptr));
    EXPECT_FALSE(s.ok());
    auto file = BufferFile(kTinyPicture);
    EXPECT_EQ(s.Open(file->hostFile(), RAZORI_FILE_PICT), Session::kSetupFailed);
    EXPECT_EQ(s.Section(), Session::kSetupFailed);
    // ReadToEnd has no status to return, so it reports the missing setup through its end value.
    EXPECT_EQ(s.ReadToEnd().end, ReadEnd::NotReady);
    // Close has to cope with a session that never opened anything, and with being called again.
    s.Close();
    s.Close();
}

// VwStreamOpen's status and FileInfo as the session hands them on.
struct OpenCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t fileId;
    int32_t status;
    uint32_t kind;
    uint32_t flags;
};

std::vector<OpenCase> OpenCases() {
    std::vector<uint8_t> garbage(64, 0x5A);
    PictBuilder v2(2, FileHeader::k512);
    v2.Begin({0, 0, 10, 10}).RectOp(test::kFrameRect, {1, 1, 5, 5});
    // The garbage rows expect the same kind and flags as good pictures, because FileInfo is filled
    // in even when the open is refused. The 700 bytes reach past a 512-byte file header, so the
    // filter still finds bytes to reject behind it. For the embedded id, two bytes are enough to
    // open and be reported as a bitmap.
    return {
        {"tiny_v1_5004", kTinyPicture, RAZORI_FILE_PICT, RAZORI_OK, SECTION_VECTOR,
         FILE_FLAGS_PICTURE},
        {"garbage_5004", garbage, RAZORI_FILE_PICT, RAZORI_WRONG_TYPE, SECTION_VECTOR,
         FILE_FLAGS_PICTURE},
        {"garbage_1506", std::vector<uint8_t>(700, 0x5A), RAZORI_FILE_PICT2, RAZORI_WRONG_TYPE,
         SECTION_VECTOR, FILE_FLAGS_PICTURE},
        {"v2_behind_512_1506", v2.End(), RAZORI_FILE_PICT2, RAZORI_OK, SECTION_VECTOR,
         FILE_FLAGS_PICTURE},
        {"bitmap_5015",
         {0x98, 0x00},
         RAZORI_FILE_EMBEDDED,
         RAZORI_OK,
         SECTION_BITMAP,
         FILE_FLAGS_EMBEDDING},
    };
}

class SessionOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SessionOpen, ReportsStatusAndFileInfo) {
    const OpenCase& c = GetParam();
    auto s = NewSession();
    ASSERT_TRUE(s->ok()) << s->error();
    // A shared_ptr selects the Open that takes the file object itself; most other tests pass its
    // HostFile pointer.
    std::shared_ptr<FileObject> file = BufferFile(c.bytes);
    EXPECT_EQ(s->Open(file, c.fileId), c.status);
    EXPECT_EQ(s->opened(), c.status == 0);
    EXPECT_EQ(s->fileInfo().kind, c.kind);
    EXPECT_EQ(s->fileInfo().flags, c.flags);
    EXPECT_STREQ(s->fileInfo().typeName, "Macintosh Picture");
    // The bytes the host owns are left as the host set them.
    for (uint8_t b : s->fileInfo().hostOwned) EXPECT_EQ(b, 0xA5);

    // The open is recorded first, with its status and the FileInfo.
    ASSERT_FALSE(s->events().empty());
    const Event& open = s->events().front();
    EXPECT_EQ(open.type, EventType::Open);
    // The Open event uses the same fields as a call: the file id is argument 0, the status is the
    // answer and the FileInfo is the record.
    EXPECT_EQ(open.arg(0), c.fileId);
    EXPECT_EQ(open.answer, c.status);
    auto info = open.recordAs<FileInfo>();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionOpen, ::testing::ValuesIn(OpenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Session, RecordsTheSectionWithItsRecords) {
    auto s = NewSession();
    auto file = BufferFile(kTinyPicture);
    ASSERT_EQ(s->Open(file->hostFile(), RAZORI_FILE_PICT), 0);
    ASSERT_EQ(s->Section(), 0);

    // No read has been made, so everything checked here comes from Open and Section alone.
    auto kinds = CallsOf(*s, SO_EMIT_SECTION_KIND);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0]->args, (std::vector<uint32_t>{6, 0, 0}));

    auto fonts = CallsOf(*s, SO_FONT_TABLE_ENTRY);
    // The count is fatal because fonts[16], used below, must exist.
    ASSERT_EQ(fonts.size(), 17u);
    EXPECT_EQ(fonts[0]->text, "Applfont");
    EXPECT_EQ(fonts[16]->args, (std::vector<uint32_t>{24, 2}));

    auto headers = CallsOf(*s, SO_EMIT_VECTOR_HEADER);
    ASSERT_EQ(headers.size(), 1u);
    auto header = headers[0]->recordAs<VectorHeader>();
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->size, 48u);
    // The frame comes straight from the picture's bytes: bottom and right are both 0x0010, or 16.
    EXPECT_EQ(header->frameRight, 16);
    EXPECT_EQ(header->frameBottom, 16);
    EXPECT_EQ(s->userValueMismatches(), 0u);
}

TEST(Session, ReadToEndStopsAtTheEndBreak) {
    SessionOptions options;
    options.breaks = BreakPolicy::Always();
    auto s = NewSession(options);
    auto file = BufferFile(kTinyPicture);
    ASSERT_EQ(s->Open(file->hostFile(), RAZORI_FILE_PICT), 0);
    ASSERT_EQ(s->Section(), 0);
    // The picture draws nothing, so the first break is already the end break and one call is
    // enough. The 10 only limits how often ReadToEnd may call.
    ReadResult result = s->ReadToEnd(10);
    EXPECT_EQ(result.end, ReadEnd::EndBreak);
    EXPECT_EQ(result.calls, 1u);

    const Event& last = s->events().back();
    ASSERT_TRUE(last.is(SO_EMIT_BREAK));
    EXPECT_EQ(last.arg(0), static_cast<uint32_t>(BREAK_END));
    EXPECT_EQ(last.answer, 1);
    // Read calls are numbered from 1; events from before the first read carry 0.
    EXPECT_EQ(last.readCall, 1u);
    EXPECT_EQ(s->userValueMismatches(), 0u);
}

TEST(Session, EveryReadCallEndsAtTheFirstBreakAnsweredNonZero) {
    SessionOptions options;
    options.breaks = BreakPolicy::EveryNth(2);
    auto s = NewSession(options);
    auto file = BufferFile(ThreeRects());
    ASSERT_EQ(s->Open(file->hostFile(), RAZORI_FILE_PICT), 0);
    ASSERT_EQ(s->Section(), 0);
    ReadResult result = s->ReadToEnd(20);
    ASSERT_EQ(result.end, ReadEnd::EndBreak);

    // Breaks 2 and 4 answer 1: three rectangles and the end take two calls.
    auto breaks = CallsOf(*s, SO_EMIT_BREAK);
    ASSERT_EQ(breaks.size(), 4u);
    std::vector<int32_t> answers;
    for (const Event* b : breaks) answers.push_back(b->answer);
    EXPECT_EQ(answers, (std::vector<int32_t>{0, 1, 0, 1}));
    // The second break was answered 1 and closed read 1, so the third one falls in read 2.
    EXPECT_EQ(breaks[1]->readCall, 1u);
    EXPECT_EQ(breaks[2]->readCall, 2u);
    EXPECT_EQ(result.calls, 2u);
    // Nothing follows a non-zero answer within its call.
    for (size_t i = 0; i + 1 < s->events().size(); ++i) {
        // The loop stops one short of the end because the last event has no successor to look at.
        // After a break answered non-zero, the next event must be the marker that opens a new read
        // call.
        const Event& e = s->events()[i];
        if (e.is(SO_EMIT_BREAK) && e.answer != 0) {
            EXPECT_EQ(s->events()[i + 1].type, EventType::Read) << "event " << i;
        }
    }
}

TEST(Session, AResumedReadRepeatsTheCallExactly) {
    SessionOptions options;
    // With every break answered 1, one Read covers one rectangle, so the point taken below lies
    // between the first and the second.
    options.breaks = BreakPolicy::Always();
    auto s = NewSession(options);
    auto file = BufferFile(ThreeRects());
    ASSERT_EQ(s->Open(file->hostFile(), RAZORI_FILE_PICT), 0);
    ASSERT_EQ(s->Section(), 0);
    s->Read();  // the first rectangle
    s->clearEvents();

    // Taken before the read it is meant to repeat. Restoring it must bring back the filter's state
    // as well as the stream position, or the second rectangle would not come out the same.
    ResumePoint point = s->TakePoint();
    s->Read();
    // Taking the events also empties the list, so the repeated read starts with a fresh one and
    // the two can be compared index by index.
    std::vector<Event> first = s->takeEvents();
    uint32_t after = s->Tell();
    s->Restore(point);
    EXPECT_EQ(s->Tell(), point.position);
    s->Read();
    std::vector<Event> again = s->takeEvents();
    EXPECT_EQ(s->Tell(), after);

    ASSERT_EQ(first.size(), again.size());
    // With the marker alone, the loop below would compare nothing and the test would pass without
    // proving anything.
    ASSERT_GT(first.size(), 1u);
    for (size_t i = 1; i < first.size(); ++i) {  // past the Read marker
        EXPECT_EQ(first[i].routine, again[i].routine) << i;
        EXPECT_EQ(first[i].args, again[i].args) << i;
        EXPECT_EQ(first[i].record, again[i].record) << i;
        EXPECT_EQ(first[i].answer, again[i].answer) << i;
    }
}

TEST(Session, CloseIsSafeAfterAFailedOpenAndTwice) {
    auto s = NewSession();
    auto file = BufferFile(std::vector<uint8_t>(40, 0x5A));
    EXPECT_EQ(s->Open(file->hostFile(), RAZORI_FILE_PICT), 9);
    s->Close();
    // Close clears both pointers even though the open failed, so the session holds nothing from
    // the attempt.
    EXPECT_EQ(s->proc(), nullptr);
    EXPECT_EQ(s->stream(), nullptr);
    s->Close();
    // The session can open another stream afterwards.
    auto tiny = BufferFile(kTinyPicture);
    EXPECT_EQ(s->Open(tiny->hostFile(), RAZORI_FILE_PICT), 0);
}

TEST(Session, OnlyTheChosenRoutinesAreInstalled) {
    SessionOptions options;
    // Without this list the same picture also brings font table and vector header calls, as
    // RecordsTheSectionWithItsRecords shows.
    options.routines = std::vector<int32_t>{SO_EMIT_SECTION_KIND};
    auto s = NewSession(options);
    auto file = BufferFile(kTinyPicture);
    ASSERT_EQ(s->Open(file->hostFile(), RAZORI_FILE_PICT), 0);
    ASSERT_EQ(s->Section(), 0);
    // Open and Section leave events of their own that are not calls, so the type is checked before
    // the routine.
    for (const Event& e : s->events())
        if (e.type == EventType::Call) {
            EXPECT_EQ(e.routine, SO_EMIT_SECTION_KIND);
        }
    // Shows that the chosen routine was really called; the loop above would also pass if nothing
    // had been.
    EXPECT_EQ(CallsOf(*s, SO_EMIT_SECTION_KIND).size(), 1u);
}

TEST(Session, AnEmbeddedBitmapOpensThroughAWindow) {
    // A version-1 BitsRect of 16 x 2 one-bit pixels behind some junk; the
    // window makes the opcode's first byte position 0 of the stream.
    test::PixMapSpec map;
    // One row is 16 pixels of 1 bit, so 2 bytes. The bounds run top, left, bottom, right: {0, 0,
    // 2, 16} is 2 rows of 16 columns.
    map.rowBytes = 2;
    map.bounds = {0, 0, 2, 16};
    map.source = map.bounds;
    map.destination = map.bounds;
    map.rows = {{0xF0, 0x0F}, {0xAA, 0x55}};
    PictBuilder pict(1);
    // BeginRaw puts no picture header in front, so the opcode is the first byte built. The 7 bytes
    // inserted below push it to offset 7, where the window starts.
    pict.BeginRaw().BitsOp(test::kBitsRect, map);
    std::vector<uint8_t> file = pict.Build();
    file.insert(file.begin(), 7, 0xEE);

    SessionOptions options;
    options.breaks = BreakPolicy::Never();
    auto s = NewSession(options);
    auto window = WindowFile(MemorySource(file), 7);
    ASSERT_EQ(s->Open(window->hostFile(), RAZORI_FILE_EMBEDDED), 0);
    ASSERT_EQ(s->Section(), 0);
    auto headers = CallsOf(*s, SO_EMIT_BITMAP_HEADER);
    ASSERT_EQ(headers.size(), 1u);
    // The header is copied out before ReadToEnd, because new events can move the list and leave
    // the pointers in headers stale.
    auto header = headers[0]->recordAs<BitmapHeader>();
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->width, 16u);
    EXPECT_EQ(header->height, 2u);
    EXPECT_EQ(header->bitsPerPixel, 1u);

    // Each row is recorded with the length the header gives: 16 bits, 2 bytes.
    s->ReadToEnd(4);
    auto rows = CallsOf(*s, SO_EMIT_SCAN_LINE);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->record, (std::vector<uint8_t>{0xF0, 0x0F}));
    EXPECT_EQ(rows[1]->record, (std::vector<uint8_t>{0xAA, 0x55}));
}

// The calls a streamed read hands on are those a recorded read keeps, in the
// same order and with the same answers, and how the reading ended is told
// the same way; nothing is kept.
TEST(Session, StreamedCallsAreTheRecordedCalls) {
    // Mixes a pattern, a fill, text, a polygon and a bitmap, so the comparison covers calls with
    // quite different arguments and records.
    PictBuilder whole(2);
    whole.Begin({0, 0, 100, 100});
    const uint8_t gray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    whole.FillPat(gray).RectOp(test::kFillRect, {10, 10, 20, 20});
    whole.TxFont(21).TxSize(12).LongText(40, 10, "streamed");
    whole.PolyOp(test::kFramePoly, {{10, 10}, {90, 20}, {50, 80}});
    test::PixMapSpec map;
    map.rowBytes = 2;
    map.bounds = {0, 0, 2, 16};
    map.source = map.bounds;
    map.destination = {60, 60, 62, 76};
    map.rows = {{0xF0, 0x0F}, {0xAA, 0x55}};
    whole.BitsOp(test::kBitsRect, map);
    std::vector<uint8_t> complete = whole.End();
    // Cut inside the polygon: the filter finds the input bad.
    std::vector<uint8_t> cut(complete.begin(), complete.begin() + 90);

    // The first row answers 1 only to the end break, so the whole picture comes in one read;
    // Always splits it at every break. The cut file never reaches an end break and must end as
    // failed input under either way of reading.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        BreakPolicy breaks;
        ReadEnd end;
    } cases[] = {
        {"whole, one call", complete,
         BreakPolicy::Custom([](uint32_t kind, uint64_t) { return kind == BREAK_END ? 1 : 0; }),
         ReadEnd::EndBreak},
        {"whole, a call per break", complete, BreakPolicy::Always(), ReadEnd::EndBreak},
        {"cut short", cut, BreakPolicy::Never(), ReadEnd::InputFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions options;
        // Both sessions are built from these same options, so differing break answers cannot
        // explain a difference in their calls.
        options.breaks = c.breaks;
        auto recorded = NewSession(options);
        auto file = BufferFile(c.file);
        ASSERT_EQ(recorded->Open(file->hostFile(), RAZORI_FILE_PICT), 0);
        ASSERT_EQ(recorded->Section(), 0);
        ReadResult recordedEnd = recorded->ReadToEnd(50);
        std::vector<Event> kept;
        // Keeps what streaming would hand on: the type test drops the Read markers, and readCall >
        // 0 drops the calls made during Open and Section.
        for (const Event& e : recorded->events())
            if (e.type == EventType::Call && e.readCall > 0) kept.push_back(e);

        auto streamed = NewSession(options);
        auto again = BufferFile(c.file);
        ASSERT_EQ(streamed->Open(again->hostFile(), RAZORI_FILE_PICT), 0);
        ASSERT_EQ(streamed->Section(), 0);
        // Removes what Open and Section recorded, so the emptiness check after the reads speaks
        // only about the reads.
        streamed->clearEvents();
        std::vector<Event> handed;
        // Set after Section, so only calls made by reads arrive. Each event is copied, because the
        // callback gets just a reference, and handed must outlive the reading.
        streamed->streamCalls([&handed](const Event& e) { handed.push_back(e); });
        ReadResult streamedEnd = streamed->ReadToEnd(50);
        EXPECT_TRUE(streamed->events().empty());

        EXPECT_EQ(streamedEnd.end, c.end);
        EXPECT_EQ(recordedEnd.end, c.end);
        EXPECT_EQ(streamedEnd.calls, recordedEnd.calls);
        // Fatal, because the loop indexes both lists by the length of kept.
        ASSERT_EQ(handed.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(FormatEvent(handed[i]), FormatEvent(kept[i])) << i;
            EXPECT_EQ(handed[i].record, kept[i].record) << i;
            EXPECT_EQ(handed[i].readCall, kept[i].readCall) << i;
        }
    }
}

// ------------------------------------------------------------ pure helpers

TEST(BreakPolicy, AnswersByKindOfPolicy) {
    // Breaks are numbered from 0 but EveryNth counts from one, so EveryNth(3) answers 1 at indices
    // 2 and 5. EveryNth(0) never stops a read, and a script that has run out answers 0 from then
    // on.
    struct Case {
        const char* name;
        BreakPolicy policy;
        std::vector<int32_t> answers;  // to breaks 0, 1, 2, ...
    } cases[] = {
        {"never", BreakPolicy::Never(), {0, 0, 0, 0}},
        {"always", BreakPolicy::Always(), {1, 1, 1, 1}},
        {"always 7", BreakPolicy::Always(7), {7, 7, 7, 7}},
        {"every 3rd", BreakPolicy::EveryNth(3), {0, 0, 1, 0, 0, 1}},
        {"every 1st", BreakPolicy::EveryNth(1), {1, 1, 1}},
        {"every 0th", BreakPolicy::EveryNth(0), {0, 0}},
        {"scripted", BreakPolicy::Scripted({1, 0, 2}), {1, 0, 2, 0, 0}},
        {"custom",
         BreakPolicy::Custom([](uint32_t kind, uint64_t) { return kind == 2 ? 1 : 0; }),
         {0}},
    };
    // The index is passed in with each question, so a policy can be tested without a session or a
    // filter.
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.answers.size(); ++i)
            EXPECT_EQ(c.policy.answer(BREAK_DRAWING, i), c.answers[i]) << c.name << " #" << i;
    }
    // Index 7 is the custom row, so a row inserted above it means changing this number. The table
    // asks only about drawing breaks; here the lambda's 2 has to match BREAK_END.
    EXPECT_EQ(cases[7].policy.answer(BREAK_END, 0), 1);
}

TEST(ScanLineBytes, WidthTimesBitsRoundedUpToBytes) {
    // 17 pixels of 1 bit need 3 bytes and 11 of 4 bits, 44 bits in all, need 6. Rows are not
    // padded to an even length: 3 pixels of 8 bits stay at 3 bytes. A width of 0 gives 0.
    struct Case {
        uint32_t width, bitsPerPixel, bytes;
    } cases[] = {{16, 1, 2}, {17, 1, 3},  {1, 1, 1}, {10, 4, 5}, {11, 4, 6},
                 {3, 8, 3},  {5, 24, 15}, {0, 8, 0}, {7, 2, 2}};
    for (const Case& c : cases) {
        BitmapHeader h{};
        h.width = c.width;
        h.bitsPerPixel = c.bitsPerPixel;
        EXPECT_EQ(ScanLineBytes(h), c.bytes) << c.width << " x " << c.bitsPerPixel;
    }
}

TEST(EndOfCall, NamesHowAReadCallEnded) {
    Event endBreak;
    endBreak.routine = SO_EMIT_BREAK;
    endBreak.args = {BREAK_END, 0};
    // Copied so that the routine stays the same and only the kind of break differs.
    Event drawingBreak = endBreak;
    drawingBreak.args = {BREAK_DRAWING, 0};
    Event abort;
    abort.routine = SO_ABORT;
    abort.args = {9};

    // A call that brought no events at all has its own result, separate from one that merely
    // paused.
    EXPECT_EQ(EndOfCall({}), ReadEnd::Silent);
    std::vector<Event> a{drawingBreak, endBreak, abort};
    // The abort after the end break does not change the result: the picture was already complete.
    EXPECT_EQ(EndOfCall(a), ReadEnd::EndBreak);
    std::vector<Event> b{drawingBreak, abort};
    EXPECT_EQ(EndOfCall(b), ReadEnd::InputFailed);
    std::vector<Event> c{drawingBreak};
    // A drawing break only pauses the reading, so no end is named and another read call can
    // follow.
    EXPECT_EQ(EndOfCall(c), std::nullopt);
}

TEST(RoutineCatalogue, NamesEveryRoutineTheFilterCalls) {
    EXPECT_EQ(RoutineCatalogue().size(), 23u);
    EXPECT_STREQ(RoutineName(SO_EMIT_VECTOR_OBJECT), "SOEmitVectorObject");
    EXPECT_STREQ(RoutineName(SO_DEFINE_PATTERN), "SODefinePattern");
    // An id outside the catalogue gives null, so check the name before using it as text.
    EXPECT_EQ(RoutineName(3), nullptr);
    auto ids = RoutineCatalogue();
    // Sorted by id with a strict comparison, so equal neighbours would pass: this checks the
    // order, not that ids are unique.
    EXPECT_TRUE(
        std::is_sorted(ids.begin(), ids.end(),
                       [](const RoutineInfo& a, const RoutineInfo& b) { return a.id < b.id; }));
}

}  // namespace
}  // namespace razori::host
