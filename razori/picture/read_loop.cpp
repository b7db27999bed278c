// VwStreamRead: the read loop over a picture's opcodes.
#include "platform/heap/process_heap.h"
#include "razori/bitmap/scan_lines.h"
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/interface/stack_guard.h"
#include "razori/picture/opcode_table.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

// Handles one opcode; returns true when it went to the drawing handler.
bool HandleOpcode(FilterProc* p, ReadCall& call, uint16_t opcode) {
    FilterState& s = State(p);
    const OpcodeRule& rule = RuleOf(opcode);
    switch (rule.handling) {
    case Handling::Nothing:
    case Handling::Skip:
        SkipOpcodeData(p, opcode, rule);
        return false;
    case Handling::Read: {
        uint16_t n = rule.length == Length::ByVersion ? (s.picVersion == 1 ? 1 : 2) : rule.bytes;
        for (uint16_t i = 0; i < n; ++i) ReadByte(p);
        return false;
    }
    case Handling::State:
        rule.handler(p);
        return false;
    case Handling::PenPattern:
        HandlePnPat(p, call);
        return false;
    case Handling::FillPattern:
        HandleFillPat(p, call);
        return false;
    case Handling::PixPat:
        ReadPixPat(p, false);
        return false;
    case Handling::EndPic:
        call.stop = EmitBreak(p, BREAK_END);
        return false;
    case Handling::Reserved:
        SkipOpcodeData(p, opcode, rule);
        if (s.dataLength == 65535) Save(p).inputFailed = 1;
        return false;
    case Handling::DrawAfterSkip:
        SkipOpcodeData(p, opcode, rule);
        DrawOpcode(p);
        return true;
    case Handling::Draw:
        DrawOpcode(p);
        return true;
    }
    return false;
}

RAZORI_STACK_GUARDED void ReadLoop(FilterProc* p) {
    FilterState& s = State(p);
    SaveBlock& save = Save(p);
    ReadCall call;
    ClearHistoryMarkers(p);
    StateRestore(p);

    while (Save(p).inputFailed == 0) {
        const bool resumed = save.polyPending == 1;
        uint16_t opcode = resumed ? save.polyOpcode : ReadOpcode(p);
        s.opcode = opcode;
        bool drawn = HandleOpcode(p, call, opcode);
        // Only a polygon verb can continue a cut-off polygon. A save area put
        // back with the flag set and any other opcode was not one VwGetData
        // gave out: that opcode is taken once, as the flag says, and the read
        // goes on from the input rather than replaying it in every call.
        if (resumed && !IsPolygonVerb(opcode)) save.polyPending = 0;
        if (call.outOfMemory) {
            // No pattern work record: the call ends at once, its pending
            // history entries are dropped and nothing is reported.
            ClearHistoryMarkers(p);
            return;
        }
        uint32_t position = InputPosition(p);
        if (position > s.dataEnd && s.fileId != RAZORI_FILE_PICT) Save(p).inputFailed = 1;
        // Version-2 opcodes start on even absolute positions.
        if (s.picVersion == 2 && (position & 1) != 0) ReadByte(p);
        if (drawn) call.stop = EmitBreak(p, BREAK_DRAWING);
        if (save.polyPending == 1 || call.stop != 0) break;
    }

    CommitHistories(p);
    heap::Release(call.pattern);
    if (Save(p).inputFailed == 1) Abort(p);
}

}  // namespace

}  // namespace razori

extern "C" uint16_t VwStreamRead(InputBuffer*, FilterProc* proc) {
    if (razori::IsPictureStream(proc))
        razori::ReadLoop(proc);
    else
        razori::ReadScanLines(proc);
    return 0;
}
