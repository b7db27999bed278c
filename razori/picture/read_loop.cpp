// One read call of a picture stream: the read loop over its opcodes.
#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/runtime/stack_guard.h"
#include "razori/picture/opcode_table.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

// Handles one opcode by its rule; returns true when it was a drawing opcode.
bool HandleOpcode(FilterProc* p, ReadCall& call, uint16_t opcode) {
    const OpcodeRule& rule = RuleOf(opcode);
    if (rule.handler != nullptr)
        rule.handler(p, call);
    else
        SkipOpcodeData(p, opcode, rule);
    return rule.kind != OpcodeKind::Data;
}

}  // namespace

RAZORI_STACK_GUARDED void ReadPicture(FilterProc* p) {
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

void HandleEndPic(FilterProc* p, ReadCall& call) { call.stop = EmitBreak(p, BREAK_END); }

}  // namespace razori
