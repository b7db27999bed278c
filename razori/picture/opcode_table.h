// How the read loop treats every 16-bit opcode value: who handles it and how
// many data bytes follow it when nobody reads them.
#ifndef RAZORI_PICTURE_OPCODE_TABLE_H
#define RAZORI_PICTURE_OPCODE_TABLE_H

#include <cstdint>

#include "razori/internal.h"

namespace razori {

enum class Handling : uint8_t {
    Nothing,      // no data
    Skip,         // data skipped by the length rule
    Read,         // data read and dropped (VersionOp, ChExtra)
    State,        // a state-opcode handler
    PenPattern,   // PnPat: a state handler that needs the call's pattern record
    FillPattern,  // FillPat: likewise
    Draw,         // DrawOpcode
    DrawAfterSkip, // 0x2F: the loop skips a length word, the drawing handler draws nothing
    PixPat,       // BkPixPat, PnPixPat, FillPixPat
    EndPic,       // OpEndPic
    Reserved,     // 0xFFFF: a length long, and 65535 marks the input as failed
};

enum class Length : uint8_t {
    None,
    Fixed,         // `bytes`
    ByVersion,     // 1 byte in version 1, 2 in version 2
    Word,          // a u16 length, then that many bytes
    SizeWord,      // a u16 size that counts itself
    Long,          // a u32 length, then that many bytes
    TwiceHigh,     // 2 x (opcode >> 8)
    TwiceHighIn1506, // 2 x (opcode >> 8) for file id 1506, 24 otherwise
};

using StateHandler = void (*)(FilterProc*);

struct OpcodeRule {
    Handling handling;
    Length length;
    uint16_t bytes;
    StateHandler handler;  // Handling::State only
};

// The rule of one opcode value.
const OpcodeRule& RuleOf(uint16_t opcode);

// Consumes the opcode's data by its length rule (for opcodes that no handler
// reads); stores length words and longs in dataLength.
void SkipOpcodeData(FilterProc* p, uint16_t opcode, const OpcodeRule& rule);

}  // namespace razori

#endif
