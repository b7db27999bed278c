// Stable text for recorded events: one line per output-routine call (and per
// open, section and read call), record fields decoded by name.
//
//   SOEmitVectorObject VO_RECT left=10 top=20 right=30 bottom=40
//   SOEmitVectorAttribute VA_PEN style=PS_INSIDEFRAME width=1 height=1 color=#000000
//   SOEmitBreak kind=10 answer=0
//
// or, as JSON Lines, one object per line with "call" and the same fields:
//
//   {"call":"SOEmitBreak","kind":10,"answer":0}
//
// User values are never shown. Arguments that are always 0 (or 1) by the
// routine's contract are shown only when they are not.
#ifndef RAZORI_HOST_TRACE_H
#define RAZORI_HOST_TRACE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/embedded_stream.h"
#include "host/session.h"

namespace razori::host {

// One named value of a trace line.
struct TraceField {
    enum class Kind : uint8_t {
        Signed,    // decimal; a JSON number
        Unsigned,  // decimal; a JSON number
        Hex,       // 0x...; a JSON string
        Color,     // #RRGGBB from a ColorValue; a JSON string
        Symbol,    // a bare name (VO_RECT, PS_SOLID); a JSON string
        Text       // quoted and escaped; a JSON string
    };
    std::string name;  // empty: shown as a bare value after the call name (the item code)
    Kind kind = Kind::Unsigned;
    int64_t number = 0;
    std::string text;
};

// The decoded form of one event, before it is written as text or JSON.
struct TraceLine {
    std::string call;
    std::vector<TraceField> fields;

    TraceLine& add(std::string name, int64_t value);  // Signed
    TraceLine& addUnsigned(std::string name, uint64_t value);
    TraceLine& addHex(std::string name, uint64_t value);
    TraceLine& addColor(std::string name, ColorValue value);
    TraceLine& addSymbol(std::string name, std::string symbol);
    TraceLine& addText(std::string name, std::string text);
};

TraceLine DecodeEvent(const Event& event);

std::string TextLine(const TraceLine& line);
std::string JsonLine(const TraceLine& line);
// One event as a line, without the newline.
std::string FormatEvent(const Event& event, bool json = false);
// Every event, one line each, each ending in a newline.
std::string FormatTrace(std::span<const Event> events, bool json = false);

// The line that leads the trace of an embedded graphic's own stream:
//   embedded index=N type=EMBED_BITMAP offset=... length=...
TraceLine EmbeddedLine(const EmbeddedGraphic& graphic);
// The line of a QuickTime image, which is the host's to decode, not the
// filter's to read: the embedded line with the size and FNV-1a 64 of the
// compressed data (read from `file`).
TraceLine QuickTimeLine(ByteSource& file, const EmbeddedGraphic& graphic);

// "#RRGGBB" from a ColorValue 0x00BBGGRR; a value with its top byte set is
// shown as 0xXXXXXXXX instead.
std::string ColorText(ColorValue color);
// Names of codes, or the number as hex when unknown.
std::string ObjectName(uint32_t code);     // VO_...
std::string AttributeName(uint32_t code);  // VA_...
// FNV-1a 64 of the bytes.
uint64_t Fnv1a64(std::span<const uint8_t> bytes);

}  // namespace razori::host

#endif
