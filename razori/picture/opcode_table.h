// How the read loop and the pre-scan treat every 16-bit opcode value: the
// handler that reads it, whether it counts as a drawing opcode, and how many
// data bytes follow it for whoever passes over them.
#ifndef RAZORI_PICTURE_OPCODE_TABLE_H
#define RAZORI_PICTURE_OPCODE_TABLE_H

#include <cstdint>

#include "razori/internal.h"

namespace razori {

struct ReadCall;

// Entered with the input just after the opcode (already in
// FilterState::opcode); leaves it after the opcode's data.
using OpcodeHandler = void (*)(FilterProc* p, ReadCall& call);

enum class OpcodeKind : uint8_t {
    Data,     // state, comments and the rest: no break follows
    Drawing,  // the read loop asks for a drawing break after it; the pre-scan stops at it
    Inert,    // handled as a drawing opcode (the break follows), but there is nothing to
              // draw and the pre-scan passes over it
};

// The opcode's data as a reader that does not look at them passes over them.
enum class Length : uint8_t {
    None,
    Fixed,            // `bytes`
    ByVersion,        // 1 byte in version 1, 2 in version 2
    Word,             // a u16 length, then that many bytes
    SizeWord,         // a u16 size that counts itself
    Long,             // a u32 length, then that many bytes
    Comment,          // a kind word, a u16 length, then that many bytes
    TwiceHigh,        // 2 x (opcode >> 8)
    TwiceHighIn1506,  // 2 x (opcode >> 8) for file id 1506, 24 otherwise
    AsRead,           // only the handler knows (drawing opcodes, patterns, the clip region)
};

struct OpcodeRule {
    OpcodeHandler handler;  // null: the data are skipped by `length`
    OpcodeKind kind;
    Length length;
    uint16_t bytes;  // Length::Fixed only
};

// The rule of one opcode value.
const OpcodeRule& RuleOf(uint16_t opcode);

// Consumes the opcode's data by its length rule (for opcodes that no handler
// reads); stores length words and longs in dataLength. Nothing is consumed
// for Length::AsRead.
void SkipOpcodeData(FilterProc* p, uint16_t opcode, const OpcodeRule& rule);

}  // namespace razori

#endif
