// A reference host: drives one stream of the filter through its entry points
// the way a document-conversion host does, and records every output-routine
// call as an Event.
//
//   Session s(&VwGetRtns);                 // or Session::FromLibrary(path, ...)
//   auto file = BufferFile(bytes);
//   s.Open(file->hostFile(), RAZORI_FILE_PICT);   // alloc, local up, routines, user, open
//   s.Section();
//   s.ReadToEnd();
//   for (const Event& e : s.events()) ...
//
// The session installs every routine of the catalogue below (23 ids), sets
// the user values to itself, answers breaks by a BreakPolicy and pattern
// definitions with its own ids 1, 2, 3 ... . Close() (also run by the
// destructor) undoes whatever steps succeeded: VwStreamClose, VwLocalDown,
// VwFreeProc.
#ifndef RAZORI_HOST_SESSION_H
#define RAZORI_HOST_SESSION_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/filter_library.h"
#include "host/host_file.h"
#include "razori/razori.h"

namespace razori::host {

// --------------------------------------------------------------- catalogue

struct RoutineInfo {
    int32_t id;        // SO_* id
    const char* name;  // "SOEmitVectorObject"
    void* recorder;    // the session's routine for the id, with its exact prototype
};
// The 23 output routines the filter calls, in id order: the one list of them.
std::span<const RoutineInfo> RoutineCatalogue();
// The catalogue's row for the id, or nullptr for an id outside it.
const RoutineInfo* FindRoutine(int32_t id);
// The routine's name, or nullptr for an id outside the catalogue.
const char* RoutineName(int32_t id);

// ------------------------------------------------------------------ events

// Open, Section and Read are markers the session adds before the entry-point
// call, so the routine calls made inside it follow them; the results are
// filled in when the call returns.
enum class EventType : uint8_t {
    Call,     // an output-routine call
    Open,     // VwStreamOpen: args {fileId}, answer = status, record = the FileInfo after it
    Section,  // VwStreamSection: answer = status
    Read      // VwStreamRead: args {call number from 1, VwStreamTell before}, answer = result
};

struct Event {
    EventType type = EventType::Call;
    int32_t routine = 0;          // SO_* id of a Call
    std::vector<uint32_t> args;   // own numeric arguments in order; pointers are left out
    std::vector<uint8_t> record;  // copy of the record a pointer argument addressed
    bool nullPointer = false;     // that pointer argument was null
    std::string text;             // SOFontTableEntry: the font name
    int32_t answer = 0;           // SOEmitBreak: the answer; SODefinePattern: the id written
    uint32_t readCall = 0;        // the VwStreamRead call it happened in (0: before the first)

    bool is(int32_t id) const { return type == EventType::Call && routine == id; }
    // The routine's name, or "VwStreamOpen" / "VwStreamSection" / "VwStreamRead".
    const char* name() const;
    uint32_t arg(size_t i) const { return i < args.size() ? args[i] : 0; }
    // The record as R; nullopt when fewer than sizeof(R) bytes were copied.
    template <typename R>
    std::optional<R> recordAs() const {
        if (record.size() < sizeof(R)) return std::nullopt;
        R r;
        std::memcpy(&r, record.data(), sizeof(R));
        return r;
    }
};

// Records of SOEmitVectorObject/Attribute are copied up to this many bytes.
constexpr uint32_t kMaxItemCopy = 1u << 16;

// The length of one SOEmitScanLine row, which the call does not pass: the
// width of the last BitmapHeader times its bits per pixel, rounded up to
// whole bytes (24 bits per pixel: 3 bytes a pixel).
uint32_t ScanLineBytes(const BitmapHeader& header);

// ---------------------------------------------------------------- breaks

// How the session answers SOEmitBreak. `index` counts the breaks of the
// session from 0; the answer is recorded in the event.
class BreakPolicy {
public:
    static BreakPolicy Never();    // always 0: nothing stops a read
    static BreakPolicy EndOnly();  // 1 at the end (kind 2), else 0: a stream in one read call
    static BreakPolicy Always(int32_t answer = 1);                // every break stops
    static BreakPolicy EveryNth(unsigned n, int32_t answer = 1);  // breaks n, 2n, ... (1-based)
    static BreakPolicy Scripted(std::vector<int32_t> answers);    // then 0
    static BreakPolicy Custom(std::function<int32_t(uint32_t kind, uint64_t index)> answer);

    int32_t answer(uint32_t kind, uint64_t index) const;

private:
    std::function<int32_t(uint32_t, uint64_t)> answer_;
};

// ----------------------------------------------------------------- session

struct SessionOptions {
    BreakPolicy breaks = BreakPolicy::Never();
    uint16_t interfaceVersion = 0xFFFF;  // passed to VwGetRtns
    // Routine ids to install; nullopt installs the whole catalogue.
    std::optional<std::vector<int32_t>> routines;
    // The filter's extended report (RAZORI_OPTION_EXTENDED): set for each
    // open of this session and forgotten after it. Without it the session
    // leaves the option as the process has it (options are the process's,
    // as a host's are).
    bool extended = false;
};

// A host that reads each stream in one read call: breaks answered by
// BreakPolicy::EndOnly; `extended` turns on the filter's extended report.
SessionOptions OneCallPerStream(bool extended = false);

enum class ReadEnd {
    EndBreak,     // the last call emitted SOEmitBreak(2, ...)
    Silent,       // the last call emitted nothing
    InputFailed,  // the last call ended with SOAbort
    Limit,        // maxCalls calls were made
    NotReady      // no open stream (setup or open failed)
};
const char* ReadEndName(ReadEnd end);

// How the read call whose events are given ended the stream, if it did: a
// break of kind 2, no call at all, or SOAbort as the last call. Markers
// (the call's Read event) are passed over.
std::optional<ReadEnd> EndOfCall(std::span<const Event> callEvents);

// Read calls a host makes on one stream before it gives up on the filter:
// far more than any picture needs with a break at every opcode, so that only
// a filter that never ends meets it.
constexpr unsigned kReadCallLimit = 1000000;

// Read calls on a Session or an EmbeddedStream until one ends the stream,
// each call's events handed to `take` as the call returns; false when none
// did within `limit` calls.
template <typename Stream, typename Take>
bool ReadEachCall(Stream& stream, Take&& take, unsigned limit = kReadCallLimit) {
    for (unsigned call = 0; call < limit; ++call) {
        stream.Read();
        std::vector<Event> events = stream.takeEvents();
        take(events);
        if (EndOfCall(events)) return true;
    }
    return false;
}

struct ReadResult {
    unsigned calls = 0;
    ReadEnd end = ReadEnd::NotReady;
};

// A resumption point: the filter's position and save block, plus the
// session's own counters (breaks answered, next pattern id) so that a
// re-read from the point is answered exactly as the first read was.
struct ResumePoint {
    uint32_t position = 0;
    RazoriSaveArea save{};
    uint64_t breakCount = 0;
    uint32_t nextPatternId = 1;
};

class Session {
public:
    // Status returned by Open/Section when a host-side step failed (no
    // entry points, VwAllocProc null, VwLocalUp handed back no stream).
    static constexpr int32_t kSetupFailed = -1;

    explicit Session(GetRtnsFn getRtns, SessionOptions options = {});
    explicit Session(std::shared_ptr<FilterLibrary> library, SessionOptions options = {});
    // Loads the library and builds a session; null (reason in *error) on failure.
    static std::unique_ptr<Session> FromLibrary(const std::string& path,
                                                SessionOptions options = {},
                                                std::string* error = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return entries_.has_value(); }
    const std::string& error() const { return error_; }
    const EntryPoints& entries() const { return *entries_; }

    // VwAllocProc, VwLocalUp, VwSetSoRtn for each routine, VwSetUser,
    // VwStreamOpen. The file must outlive the session (the second form
    // keeps it alive). Returns the open status or kSetupFailed.
    int32_t Open(HostFile* file, uint16_t fileId);
    int32_t Open(std::shared_ptr<FileObject> file, uint16_t fileId);
    int32_t Section();
    // One VwStreamRead, preceded by a Read event.
    uint16_t Read();
    // Reads until a call emits SOEmitBreak(2, ...), emits nothing, or ends
    // with SOAbort; at most maxCalls calls.
    ReadResult ReadToEnd(unsigned maxCalls = kReadCallLimit);
    // How the last Read ended the stream, if it did (EndOfCall of its calls).
    std::optional<ReadEnd> endOfLastRead() const;

    // From now on each output-routine call goes to `sink` as it is made
    // instead of into events(), and Read adds no marker: a host that draws
    // as the items arrive keeps nothing of them. The event passed lives
    // only for the call. An empty function records again.
    void streamCalls(std::function<void(const Event&)> sink);

    uint32_t Tell();
    void Seek(uint32_t position);
    RazoriSaveArea GetData();
    void SetData(const RazoriSaveArea& save);
    ResumePoint TakePoint();
    void Restore(const ResumePoint& point);

    // VwStreamClose (after a started open), VwLocalDown, VwFreeProc; safe to
    // call repeatedly and after any failed step.
    void Close();

    bool opened() const { return openStatus_ == 0; }
    const FileInfo& fileInfo() const { return fileInfo_; }
    FilterProc* proc() const { return proc_; }
    InputBuffer* stream() const { return stream_; }
    HostFile* file() const { return file_; }

    const std::vector<Event>& events() const { return events_; }
    std::vector<Event> takeEvents();
    void clearEvents() { events_.clear(); }

    // SOEmitScanLine rows are copied up to this many bytes: the row's length
    // by the last BitmapHeader (ScanLineBytes), cut to the limit. Kept
    // across opens; no limit at first.
    void setScanLineLimit(uint32_t bytes) { scanLineLimit_ = bytes; }
    // The last BitmapHeader the filter sent since the open.
    const std::optional<BitmapHeader>& bitmapHeader() const { return lastBitmapHeader_; }

    void setBreakPolicy(BreakPolicy policy) { options_.breaks = std::move(policy); }
    uint64_t breakCount() const { return breakCount_; }
    unsigned readCalls() const { return readCalls_; }
    // Output calls whose user values were not the ones VwSetUser stored.
    unsigned userValueMismatches() const { return userMismatches_; }

    // For a host that makes the entry-point calls itself (a test of the
    // filter's parts): puts the session's routines and user values into
    // `proc`. While a Scope of the session lives, the calls the filter makes
    // on this thread are recorded as in the session's own entry-point calls,
    // which open one themselves.
    void RecordFor(FilterProc* proc);
    class Scope {
    public:
        explicit Scope(Session& session);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Session* previous_;
    };

    // Used by the installed routines; not for callers.
    struct Recorder;

private:
    void resolve(GetRtnsFn getRtns);

    SessionOptions options_;
    std::shared_ptr<FilterLibrary> library_;
    std::optional<EntryPoints> entries_;
    std::string error_;

    std::shared_ptr<FileObject> ownedFile_;
    HostFile* file_ = nullptr;
    FilterProc* proc_ = nullptr;
    InputBuffer* stream_ = nullptr;
    bool streamOpenCalled_ = false;
    int32_t openStatus_ = kSetupFailed;
    FileInfo fileInfo_{};

    std::vector<Event> events_;
    std::function<void(const Event&)> sink_;
    Event streamed_;  // the one event of streamed calls, reused
    // What the calls of the running or last read call were: how many, a
    // break of kind 2 among them, SOAbort the last.
    unsigned callCount_ = 0;
    bool callEnded_ = false;
    bool callLastAbort_ = false;
    std::optional<BitmapHeader> lastBitmapHeader_;
    uint32_t scanLineLimit_ = UINT32_MAX;
    uint64_t breakCount_ = 0;
    uint32_t nextPatternId_ = 1;
    unsigned readCalls_ = 0;
    unsigned userMismatches_ = 0;
};

}  // namespace razori::host

#endif
