/*
 * Turns the calls a filter makes into output routines into Event values, while the session calls
 * the filter's entry points in order. A session method that enters the filter opens a Scope, which
 * puts the session in a thread-local pointer. The filter then calls back through plain function
 * pointers into Recorder, whose routines find the session there, fill an Event and leave it in
 * events_ or pass it to the sink. RecordFor installs those routines from the catalogue. Open has
 * to come first, since Section and Read return at once without a proc and a stream. Small per-read
 * counters tell how a read ended even when no events are kept.
 */
#include "host/session.h"

#include "platform/qxrut/qxrut.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace razori::host {

namespace {

// The second user value: a fixed tag, so that a swapped pair shows, and as
// wide as the value so that a filter that cuts it shows too.
constexpr uintptr_t kUserTag = static_cast<uintptr_t>(0x52415A3152415A31ull);  // "RAZ1RAZ1"

// The session whose entry-point call (or Scope) is running on this thread.
// The routines find their session here rather than trusting user1, so a
// filter that passes wrong user values is counted instead of crashing the
// host.
thread_local Session* tActive = nullptr;

}  // namespace

const char* Event::name() const {
    switch (type) {
    case EventType::Open: return "VwStreamOpen";
    case EventType::Section: return "VwStreamSection";
    case EventType::Read: return "VwStreamRead";
    case EventType::Call: break;
    }
    // Only Call events get here, as the marker types have returned above. An id outside the
    // catalogue still gives printable text, never null.
    const char* n = RoutineName(routine);
    return n ? n : "SOUnknown";
}

uint32_t ScanLineBytes(const BitmapHeader& header) {
    // The product is formed in 64 bits so that a large width cannot wrap before the division. A
    // row 17 pixels wide at 1 bit gives (17 + 7) / 8 = 3 bytes; 10 pixels at 24 bits give (240 +
    // 7) / 8 = 30.
    uint64_t bits = uint64_t{header.width} * header.bitsPerPixel;
    return static_cast<uint32_t>((bits + 7) / 8);
}

const char* ReadEndName(ReadEnd end) {
    switch (end) {
    case ReadEnd::EndBreak: return "end";
    case ReadEnd::Silent: return "silent";
    case ReadEnd::InputFailed: return "input-failed";
    case ReadEnd::Limit: return "limit";
    case ReadEnd::NotReady: return "not-ready";
    }
    return "?";
}

// An end break counts wherever it stands in the call, even with other calls after it, while
// SOAbort counts only as the last one. So a character followed by SOAbort is InputFailed, but
// SOAbort followed by a character gives nullopt, meaning the host should read again.
// Session::endOfLastRead applies the same order of tests and has to change together with this.
std::optional<ReadEnd> EndOfCall(std::span<const Event> callEvents) {
    const Event* last = nullptr;
    for (const Event& e : callEvents) {
        if (e.type != EventType::Call) continue;
        if (e.is(SO_EMIT_BREAK) && e.arg(0) == BREAK_END) return ReadEnd::EndBreak;
        last = &e;
    }
    if (!last) return ReadEnd::Silent;
    if (last->is(SO_ABORT)) return ReadEnd::InputFailed;
    return std::nullopt;
}

// ------------------------------------------------------------ break policy

BreakPolicy BreakPolicy::Never() {
    return Custom([](uint32_t, uint64_t) { return 0; });
}

BreakPolicy BreakPolicy::EndOnly() {
    return Custom([](uint32_t kind, uint64_t) { return kind == BREAK_END ? 1 : 0; });
}

BreakPolicy BreakPolicy::Always(int32_t answer) {
    return Custom([answer](uint32_t, uint64_t) { return answer; });
}

BreakPolicy BreakPolicy::EveryNth(unsigned n, int32_t answer) {
    // Zero would be a division by zero in the remainder below, so it is taken as a policy that
    // never stops.
    if (n == 0) return Never();
    return Custom(
        [n, answer](uint32_t, uint64_t index) { return (index + 1) % n == 0 ? answer : 0; });
}

BreakPolicy BreakPolicy::Scripted(std::vector<int32_t> answers) {
    // The list is moved into the closure, so the policy owns its answers and can outlive the
    // caller's vector. With the answers {1, 0, 1}, breaks 0 and 2 stop the read and every break
    // from index 3 on gets 0.
    return Custom([answers = std::move(answers)](uint32_t, uint64_t index) {
        return index < answers.size() ? answers[static_cast<size_t>(index)] : 0;
    });
}

BreakPolicy BreakPolicy::Custom(std::function<int32_t(uint32_t, uint64_t)> answer) {
    BreakPolicy p;
    p.answer_ = std::move(answer);
    return p;
}

int32_t BreakPolicy::answer(uint32_t kind, uint64_t index) const {
    // A default-constructed policy holds no function; calling an empty std::function would throw,
    // so it answers 0 like Never().
    return answer_ ? answer_(kind, index) : 0;
}

SessionOptions OneCallPerStream(bool extended) {
    SessionOptions options;
    options.extended = extended;
    options.breaks = BreakPolicy::EndOnly();
    return options;
}

// ---------------------------------------------------------------- recorder

struct Session::Recorder {
    // Mismatched user values are counted but the call is still recorded for the active session.
    // Null comes back when no Scope is open on this thread, and the routines then return 0 and
    // record nothing.
    static Session* Check(uintptr_t user1, uintptr_t user2) {
        Session* s = tActive;
        if (s && (user1 != reinterpret_cast<uintptr_t>(s) || user2 != kUserTag))
            ++s->userMismatches_;
        return s;
    }

    // The event a routine fills: a new one at the end of the session's
    // events, or, when calls are streamed, the session's one reusable event
    // (its buffers keep their capacity, so streaming allocates nothing).
    // Done() hands a streamed event on once the routine has filled it.
    static Event& Add(Session* s, int32_t id, std::initializer_list<uint32_t> args) {
        // The counters are kept here, the one place all routines pass through, so that they hold
        // with and without a sink. Read() resets them before it enters the filter and
        // endOfLastRead() evaluates them afterwards.
        ++s->callCount_;
        if (id == SO_EMIT_BREAK && args.size() > 0 && *args.begin() == BREAK_END)
            s->callEnded_ = true;
        // Assigned on each call, not just set, so a later call of another kind clears it and only
        // a final SOAbort remains.
        s->callLastAbort_ = id == SO_ABORT;
        Event* e;
        if (s->sink_) {
            // The reused event still holds the previous call's data. Whatever a routine may leave
            // unset is cleared here; type, routine, args and readCall are overwritten below for
            // both cases. A new field of Event needs a reset here too.
            e = &s->streamed_;
            e->record.clear();
            e->nullPointer = false;
            e->text.clear();
            e->answer = 0;
        } else {
            // The reference handed out lasts only until the next event is appended, since the
            // vector may then move its elements. A routine therefore finishes its event before it
            // returns to the filter.
            e = &s->events_.emplace_back();
        }
        e->type = EventType::Call;
        e->routine = id;
        e->args.assign(args);
        e->readCall = s->readCalls_;
        return *e;
    }

    static void Done(Session* s, const Event& e) {
        // Without a sink there is nothing left to do, because the event already sits in events_.
        if (s->sink_) s->sink_(e);
    }

    static void Copy(Event& e, const void* data, size_t size) {
        // A null pointer and an empty record are told apart: null sets the flag and leaves the
        // record empty, while a valid pointer with size 0 leaves both the record empty and the
        // flag false.
        if (!data) {
            e.nullPointer = true;
            return;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        e.record.assign(bytes, bytes + size);
    }

    // Own arguments only: the routines that take nothing but numbers.
    template <int Id>
    static int32_t Numbers0(uintptr_t u1, uintptr_t u2) {
        // The filter passes no id in the call, so the id is a template argument: each instance is
        // a function of its own that knows which routine it stands for.
        if (Session* s = Check(u1, u2)) Done(s, Add(s, Id, {}));
        return 0;
    }
    template <int Id>
    static int32_t Numbers1(uint32_t a, uintptr_t u1, uintptr_t u2) {
        if (Session* s = Check(u1, u2)) Done(s, Add(s, Id, {a}));
        return 0;
    }
    template <int Id>
    static int32_t Numbers2(uint32_t a, uint32_t b, uintptr_t u1, uintptr_t u2) {
        if (Session* s = Check(u1, u2)) Done(s, Add(s, Id, {a, b}));
        return 0;
    }
    template <int Id>
    static int32_t Numbers3(uint32_t a, uint32_t b, uint32_t c, uintptr_t u1, uintptr_t u2) {
        if (Session* s = Check(u1, u2)) Done(s, Add(s, Id, {a, b, c}));
        return 0;
    }
    template <int Id>
    static int32_t Numbers4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uintptr_t u1,
                            uintptr_t u2) {
        if (Session* s = Check(u1, u2)) Done(s, Add(s, Id, {a, b, c, d}));
        return 0;
    }
    template <int Id, typename R>
    static int32_t Record(const R* record, uintptr_t u1, uintptr_t u2) {
        if (Session* s = Check(u1, u2)) {
            Event& e = Add(s, Id, {});
            // The call carries no length, so the record type alone decides how many bytes are read
            // from the filter's pointer.
            Copy(e, record, sizeof(R));
            Done(s, e);
        }
        return 0;
    }

    static int32_t Break(uint32_t kind, uint32_t zero, uintptr_t u1, uintptr_t u2) {
        Session* s = Check(u1, u2);
        if (!s) return 0;
        // The post-increment hands the policy an index from 0 that runs on across read calls until
        // Open or Restore sets it. The answer is both recorded and returned, since the return
        // value is what the filter acts on.
        int32_t answer = s->options_.breaks.answer(kind, s->breakCount_++);
        Event& e = Add(s, SO_EMIT_BREAK, {kind, zero});
        e.answer = answer;
        Done(s, e);
        return answer;
    }

    static int32_t BitmapHeaderCall(const BitmapHeader* header, uintptr_t u1, uintptr_t u2) {
        Session* s = Check(u1, u2);
        if (!s) return 0;
        Event& e = Add(s, SO_EMIT_BITMAP_HEADER, {});
        Copy(e, header, sizeof(BitmapHeader));
        // Kept because ScanLine needs it to work out a row's length. A null header leaves the
        // earlier one in force.
        if (header) s->lastBitmapHeader_ = *header;
        Done(s, e);
        return 0;
    }

    static int32_t ScanLine(const uint8_t* row, uintptr_t u1, uintptr_t u2) {
        Session* s = Check(u1, u2);
        if (!s) return 0;
        // Before any header the length is 0, so the row is recorded as an empty record instead of
        // reading an unknown number of bytes.
        uint32_t length = s->lastBitmapHeader_ ? ScanLineBytes(*s->lastBitmapHeader_) : 0;
        length = std::min(length, s->scanLineLimit_);
        Event& e = Add(s, SO_EMIT_SCAN_LINE, {});
        Copy(e, row, length);
        Done(s, e);
        return 0;
    }

    static int32_t FontEntry(uint32_t font, uint32_t family, const char* name, uintptr_t u1,
                             uintptr_t u2) {
        Session* s = Check(u1, u2);
        if (!s) return 0;
        Event& e = Add(s, SO_FONT_TABLE_ENTRY, {font, family});
        // At most 256 bytes are looked at, so a name without a terminator cannot lead the copy on
        // through memory.
        if (name)
            e.text.assign(name, strnlen(name, 256));
        else
            e.nullPointer = true;
        Done(s, e);
        return 0;
    }

    template <int Id>
    static int32_t Item(uint32_t code, uint32_t size, const void* data, uintptr_t u1,
                        uintptr_t u2) {
        if (Session* s = Check(u1, u2)) {
            Event& e = Add(s, Id, {code, size});
            // The size argument in the event stays as the filter gave it while the copy is cut. An
            // item of 100000 bytes shows 100000 in args and has a record of 65536 bytes, so a
            // reader must go by record.size().
            Copy(e, data, std::min(size, kMaxItemCopy));
            Done(s, e);
        }
        return 0;
    }

    static int32_t EmbedPlace(uint32_t zero, uint32_t index, const EmbedPlacement* placement,
                              uintptr_t u1, uintptr_t u2) {
        if (Session* s = Check(u1, u2)) {
            Event& e = Add(s, SO_EMBED_PLACE, {zero, index});
            Copy(e, placement, sizeof(EmbedPlacement));
            Done(s, e);
        }
        return 0;
    }

    static int32_t DefinePattern(uint32_t one, uint32_t size, uint32_t one2,
                                 const PatternRecord* record, uint32_t* id, uintptr_t u1,
                                 uintptr_t u2) {
        Session* s = Check(u1, u2);
        if (!s) return 0;
        Event& e = Add(s, SO_DEFINE_PATTERN, {one, size, one2});
        Copy(e, record, sizeof(PatternRecord));
        // The id goes to the filter through the pointer, and the return value stays 0. The counter
        // advances even when that pointer is null, so the recorded ids keep counting without a
        // gap.
        e.answer = static_cast<int32_t>(s->nextPatternId_++);
        if (id) *id = static_cast<uint32_t>(e.answer);
        Done(s, e);
        return 0;
    }
};

// --------------------------------------------------------------- catalogue

namespace {

// A row of the catalogue. The recorder's routine converts to Fn, the id's
// prototype, only when it has exactly that prototype.
template <typename Fn>
RoutineInfo Row(int32_t id, const char* name, std::type_identity_t<Fn> recorder) {
    // std::type_identity_t keeps Fn from being deduced from the argument, so a row has to name the
    // prototype and a routine with another signature does not compile. That check must come first,
    // because the cast to void* erases the type.
    return {id, name, reinterpret_cast<void*>(recorder)};
}

}  // namespace

std::span<const RoutineInfo> RoutineCatalogue() {
    using R = Session::Recorder;
    // A function-local static, so the span returned here and the pointers from FindRoutine stay
    // valid for the rest of the process.
    static const RoutineInfo kCatalogue[] = {
        Row<SOEmitCharFn>(SO_EMIT_CHAR, "SOEmitChar", &R::Numbers1<SO_EMIT_CHAR>),
        Row<SOEmitSpecialCharFn>(SO_EMIT_SPECIAL_CHAR, "SOEmitSpecialChar",
                                 &R::Numbers1<SO_EMIT_SPECIAL_CHAR>),
        Row<SOEmitBreakFn>(SO_EMIT_BREAK, "SOEmitBreak", &R::Break),
        Row<SOEmitSectionKindFn>(SO_EMIT_SECTION_KIND, "SOEmitSectionKind",
                                 &R::Numbers3<SO_EMIT_SECTION_KIND>),
        Row<SOAbortFn>(SO_ABORT, "SOAbort", &R::Numbers1<SO_ABORT>),
        Row<SOEmitBitmapHeaderFn>(SO_EMIT_BITMAP_HEADER, "SOEmitBitmapHeader",
                                  &R::BitmapHeaderCall),
        Row<SOPaletteBeginFn>(SO_PALETTE_BEGIN, "SOPaletteBegin", &R::Numbers0<SO_PALETTE_BEGIN>),
        Row<SOPaletteEntryFn>(SO_PALETTE_ENTRY, "SOPaletteEntry", &R::Numbers3<SO_PALETTE_ENTRY>),
        Row<SOPaletteEndFn>(SO_PALETTE_END, "SOPaletteEnd", &R::Numbers0<SO_PALETTE_END>),
        Row<SOEmitScanLineFn>(SO_EMIT_SCAN_LINE, "SOEmitScanLine", &R::ScanLine),
        Row<SOSelectFontFn>(SO_SELECT_FONT, "SOSelectFont", &R::Numbers1<SO_SELECT_FONT>),
        Row<SOFontTableBeginFn>(SO_FONT_TABLE_BEGIN, "SOFontTableBegin",
                                &R::Numbers0<SO_FONT_TABLE_BEGIN>),
        Row<SOFontTableEntryFn>(SO_FONT_TABLE_ENTRY, "SOFontTableEntry", &R::FontEntry),
        Row<SOEmitVectorHeaderFn>(SO_EMIT_VECTOR_HEADER, "SOEmitVectorHeader",
                                  &R::Record<SO_EMIT_VECTOR_HEADER, VectorHeader>),
        Row<SOEmitVectorObjectFn>(SO_EMIT_VECTOR_OBJECT, "SOEmitVectorObject",
                                  &R::Item<SO_EMIT_VECTOR_OBJECT>),
        Row<SOEmitVectorAttributeFn>(SO_EMIT_VECTOR_ATTRIBUTE, "SOEmitVectorAttribute",
                                     &R::Item<SO_EMIT_VECTOR_ATTRIBUTE>),
        Row<SOEmbedDescribeFn>(SO_EMBED_DESCRIBE, "SOEmbedDescribe",
                               &R::Record<SO_EMBED_DESCRIBE, EmbedDescription>),
        Row<SOEmbedBeginFn>(SO_EMBED_BEGIN, "SOEmbedBegin", &R::Numbers3<SO_EMBED_BEGIN>),
        Row<SOEmbedEndFn>(SO_EMBED_END, "SOEmbedEnd", &R::Numbers2<SO_EMBED_END>),
        Row<SOEmbedPlaceFn>(SO_EMBED_PLACE, "SOEmbedPlace", &R::EmbedPlace),
        Row<SOSelectCharSetFn>(SO_SELECT_CHAR_SET, "SOSelectCharSet",
                               &R::Numbers1<SO_SELECT_CHAR_SET>),
        Row<SODefinePatternFn>(SO_DEFINE_PATTERN, "SODefinePattern", &R::DefinePattern),
        Row<SOSetTextAttributeFn>(SO_SET_TEXT_ATTRIBUTE, "SOSetTextAttribute",
                                  &R::Numbers4<SO_SET_TEXT_ATTRIBUTE>),
    };
    // Stops the build when a row is added or dropped without the count being changed as well.
    static_assert(std::size(kCatalogue) == 23);
    return kCatalogue;
}

const RoutineInfo* FindRoutine(int32_t id) {
    for (const RoutineInfo& r : RoutineCatalogue())
        if (r.id == id) return &r;
    return nullptr;
}

const char* RoutineName(int32_t id) {
    const RoutineInfo* r = FindRoutine(id);
    return r ? r->name : nullptr;
}

// ----------------------------------------------------------------- session

Session::Session(GetRtnsFn getRtns, SessionOptions options) : options_(std::move(options)) {
    // options_ has to be set by now, because resolve() passes its interface version on.
    resolve(getRtns);
}

Session::Session(std::shared_ptr<FilterLibrary> library, SessionOptions options)
    : options_(std::move(options)), library_(std::move(library)) {
    if (library_)
        resolve(library_->getRtns());
    else
        error_ = "no filter library";
}

std::unique_ptr<Session> Session::FromLibrary(const std::string& path, SessionOptions options,
                                              std::string* error) {
    std::shared_ptr<FilterLibrary> library = FilterLibrary::Load(path, error);
    if (!library) return nullptr;
    auto session = std::make_unique<Session>(std::move(library), std::move(options));
    if (!session->ok()) {
        // The reason is copied out before the return destroys the session that holds it.
        if (error) *error = session->error();
        return nullptr;
    }
    return session;
}

void Session::resolve(GetRtnsFn getRtns) {
    // On failure entries_ stays empty, which is what ok() tests, and the reason is left in error_.
    entries_ = EntryPoints::FromGetRtns(getRtns, options_.interfaceVersion, &error_);
}

// Close() runs while the members still exist, so library_ is still held during the last
// entry-point calls and is released only afterwards.
Session::~Session() { Close(); }

// The previous session is remembered so that Scopes nest. When a sink reads from a second session
// during the first one's read, the first is active again once the inner call returns. Scopes must
// end in reverse order on the thread that opened them.
Session::Scope::Scope(Session& session) : previous_(tActive) { tActive = &session; }
Session::Scope::~Scope() { tActive = previous_; }

void Session::RecordFor(FilterProc* proc) {
    if (!entries_ || !proc) return;
    if (options_.routines) {
        for (int32_t id : *options_.routines) {
            // A requested id outside the catalogue is not skipped: it is installed with a null
            // routine.
            const RoutineInfo* r = FindRoutine(id);
            entries_->setSoRtn(id, r ? r->recorder : nullptr, proc);
        }
    } else {
        for (const RoutineInfo& r : RoutineCatalogue()) entries_->setSoRtn(r.id, r.recorder, proc);
    }
    // The session's own address is the first user value, and Check compares against it. The
    // session must therefore stay where it is while the proc is in use; it cannot be copied or
    // assigned.
    entries_->setUser(reinterpret_cast<uintptr_t>(this), kUserTag, proc);
}

int32_t Session::Open(std::shared_ptr<FileObject> file, uint16_t fileId) {
    // A null file object becomes a null HostFile, which the other form reports as "no file".
    int32_t status = Open(file ? file->hostFile() : nullptr, fileId);
    ownedFile_ = std::move(file);  // after Open, whose Close drops the previous one
    return status;
}

int32_t Session::Open(HostFile* file, uint16_t fileId) {
    // Whatever an earlier Open left is undone first, so stream_ and proc_ are null below and the
    // tests after each step see only this attempt. A step that fails returns without cleaning up;
    // the next Close() does that. Events of earlier opens stay in events_.
    Close();
    // Close() returns early when there are no entry points, so the status is set here as well.
    openStatus_ = kSetupFailed;
    if (!ok()) return kSetupFailed;
    if (!file) {
        error_ = "no file";
        return kSetupFailed;
    }
    Scope active(*this);
    file_ = file;
    readCalls_ = 0;
    breakCount_ = 0;
    nextPatternId_ = 1;
    proc_ = entries_->allocProc();
    if (!proc_) {
        error_ = "VwAllocProc returned null";
        return kSetupFailed;
    }
    entries_->localUp(file_, &stream_, proc_);
    if (!stream_) {
        error_ = "VwLocalUp handed back no stream";
        return kSetupFailed;
    }
    RecordFor(proc_);

    // The bytes the host owns carry a pattern, so that a filter writing
    // into them shows.
    fileInfo_ = FileInfo{};
    std::memset(fileInfo_.hostOwned, 0xA5, sizeof fileInfo_.hostOwned);
    // The marker goes first so that calls made during the open follow it.
    Event marker;
    marker.type = EventType::Open;
    marker.args = {fileId};
    events_.push_back(std::move(marker));
    // Kept as an index, not a reference: routine calls made during the open append to events_ and
    // may move its elements.
    size_t at = events_.size() - 1;
    // Set before the call, so that Close() also runs streamClose after an open that returned an
    // error status.
    streamOpenCalled_ = true;
    // The filter reads the option at the open only.
    const uint32_t on = 1;
    // The option belongs to the whole process, so it is in force only around this one call and is
    // removed right after it. Nothing between the two lines may return early.
    if (options_.extended) UTSetGlobalOption(RAZORI_OPTION_EXTENDED, &on, sizeof on);
    uint16_t status = entries_->streamOpen(stream_, fileId, 0, &fileInfo_, proc_);
    if (options_.extended) UTSetGlobalOption(RAZORI_OPTION_EXTENDED, nullptr, 0);
    openStatus_ = status;
    events_[at].answer = status;
    const auto* info = reinterpret_cast<const uint8_t*>(&fileInfo_);
    // Copied after the call, so the record holds what the filter filled in as well as the
    // patterned host bytes, where a changed byte shows.
    events_[at].record.assign(info, info + sizeof fileInfo_);
    return status;
}

int32_t Session::Section() {
    if (!proc_ || !stream_) return kSetupFailed;
    Scope active(*this);
    Event marker;
    marker.type = EventType::Section;
    events_.push_back(std::move(marker));
    // As in Open, an index survives the growth of events_ during the call.
    size_t at = events_.size() - 1;
    uint16_t status = entries_->streamSection(stream_, proc_);
    events_[at].answer = status;
    return status;
}

uint16_t Session::Read() {
    if (!proc_ || !stream_) return 0;
    Scope active(*this);
    uint32_t position = 0;
    // Asked before the read, because the marker records where the read began.
    entries_->streamTell(stream_, &position);
    // Raised before the filter runs, so the calls made during the first read carry 1, and 0 is
    // left for those made before it.
    ++readCalls_;
    callCount_ = 0;
    callEnded_ = false;
    callLastAbort_ = false;
    // With a sink there is no marker, hence no result to fill in afterwards.
    if (sink_) return entries_->streamRead(stream_, proc_);
    Event e;
    e.type = EventType::Read;
    e.args = {readCalls_, position};
    e.readCall = readCalls_;
    events_.push_back(std::move(e));
    size_t marker = events_.size() - 1;
    uint16_t result = entries_->streamRead(stream_, proc_);
    events_[marker].answer = result;
    return result;
}

std::optional<ReadEnd> Session::endOfLastRead() const {
    // As EndOfCall over the calls of the last read.
    if (callCount_ == 0) return ReadEnd::Silent;
    // The end break is tested before the abort, so a call that has both counts as a regular end.
    // Nothing here looks at events_, so the answer also holds while calls are streamed.
    if (callEnded_) return ReadEnd::EndBreak;
    if (callLastAbort_) return ReadEnd::InputFailed;
    return std::nullopt;
}

ReadResult Session::ReadToEnd(unsigned maxCalls) {
    ReadResult result;
    // The result still says NotReady here, with no calls made. Section() and Read() test only the
    // handles, while this also refuses a stream whose open returned an error.
    if (!proc_ || !stream_ || openStatus_ != 0) return result;
    // Assumed until a read proves otherwise. With maxCalls 3, a stream that ends in its third call
    // reports 3 calls and its own ending; one that goes on reports 3 calls and Limit.
    result.end = ReadEnd::Limit;
    while (result.calls < maxCalls) {
        Read();
        ++result.calls;
        if (std::optional<ReadEnd> end = endOfLastRead()) {
            result.end = *end;
            break;
        }
    }
    return result;
}

void Session::streamCalls(std::function<void(const Event&)> sink) { sink_ = std::move(sink); }

uint32_t Session::Tell() {
    uint32_t position = 0;
    if (stream_) {
        Scope active(*this);
        entries_->streamTell(stream_, &position);
    }
    return position;
}

void Session::Seek(uint32_t position) {
    if (!stream_) return;
    Scope active(*this);
    // The filter takes the position by address, so it gets this function's own copy and the
    // caller's value cannot change.
    entries_->streamSeek(stream_, &position);
}

RazoriSaveArea Session::GetData() {
    // Zeroed, so the caller gets a defined block even without a proc.
    RazoriSaveArea save{};
    if (proc_) {
        Scope active(*this);
        entries_->getData(&save, proc_);
    }
    return save;
}

void Session::SetData(const RazoriSaveArea& save) {
    if (!proc_) return;
    Scope active(*this);
    entries_->setData(&save, proc_);
}

ResumePoint Session::TakePoint() {
    // Without an open stream this still works and gives position 0 and a zeroed save block, next
    // to the current counters.
    ResumePoint point;
    point.position = Tell();
    point.save = GetData();
    point.breakCount = breakCount_;
    point.nextPatternId = nextPatternId_;
    return point;
}

void Session::Restore(const ResumePoint& point) {
    Seek(point.position);
    SetData(point.save);
    // The counters go back with the filter so that the policy sees the same indexes again. If the
    // point was taken after 4 breaks and reading went on to 9, the next break has index 4 once
    // more, and EveryNth stops at the same places as before.
    breakCount_ = point.breakCount;
    nextPatternId_ = point.nextPatternId;
}

void Session::Close() {
    if (!entries_) return;
    Scope active(*this);
    // The steps run in the reverse of the order in Open, each only if its handle exists, and each
    // handle is nulled so that a second Close() does nothing more. The Scope above lets calls the
    // filter makes while closing be recorded too.
    if (proc_ && stream_ && streamOpenCalled_) entries_->streamClose(stream_, proc_);
    streamOpenCalled_ = false;
    if (stream_) {
        HostFile* back = nullptr;
        entries_->localDown(stream_, &back);
        stream_ = nullptr;
    }
    if (proc_) {
        entries_->freeProc(proc_);
        proc_ = nullptr;
    }
    file_ = nullptr;
    // Dropped only after localDown, since the stream was built on this file and may need it until
    // then.
    ownedFile_.reset();
    openStatus_ = kSetupFailed;
    lastBitmapHeader_.reset();
}

std::vector<Event> Session::takeEvents() {
    std::vector<Event> out;
    // Swapping hands over the events without copying and leaves events_ empty. This must not run
    // from inside an Open, Section or recorded Read, for instance from a break policy, because
    // those write their result into events_ by index after the filter returns.
    out.swap(events_);
    return out;
}

}  // namespace razori::host
