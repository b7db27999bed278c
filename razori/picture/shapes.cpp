// The drawing handlers of lines, rectangles, rounded rectangles, ovals, arcs,
// polygons and regions.
//
// A shape opcode is a base (0x30 rectangle ... 0x80 region) plus a verb
// (+0 frame ... +4 fill); base + 8 + verb reuses the last rectangle. Each verb
// sends its attributes, the shape's object, then the attribute that puts the
// QuickDraw state back.
#include <cstdint>

#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/runtime/stack_guard.h"
#include "razori/picture/extended.h"
#include "razori/picture/picture.h"

namespace razori {
namespace {

// One chunk of polygon points; between polygons the same bytes assemble the
// rounded-rectangle record.
union PointBuffer {
    VoPoint points[RAZORI_POLY_CHUNK];
    VoRoundRect roundRect;
};
static_assert(sizeof(PointBuffer) == 1024);

enum ShapeKind : uint8_t {
    kNoShape = 0,  // regions: read past, never drawn
    kRectangle = 1,
    kRoundRect = 2,
    kOval = 3,
    kArc = 4,
    kPie = 5,
    kFilledPoly = 6,
    kFramedPoly = 7
};

enum Verb : uint8_t { kFrame, kPaint, kErase, kInvert, kFill, kVerbCount };

// A QuickDraw point is v then h.
VoPoint ReadPoint(FilterProc* p) {
    int32_t v = ReadSignedWord(p);
    int32_t h = ReadSignedWord(p);
    return {h, v};
}

void MoveTo(FilterProc* p, VoPoint to) { EmitObject(p, VO_MOVE_TO, to); }

VoRect LastRect(FilterProc* p) {
    const int32_t* r = Save(p).lastRect;
    return {r[0], r[1], r[2], r[3]};
}

// ------------------------------------------------------------------ verbs

void SendPen(FilterProc* p, uint32_t style, ColorValue color) {
    EmitAttribute(p, VA_PEN, PenRecord{style, 0, 0, color});
}

void SendBrush(FilterProc* p, const BrushRecord& brush) { EmitAttribute(p, VA_BRUSH, brush); }

void RestorePen(FilterProc* p) { EmitAttribute(p, VA_PEN, State(p).penRecord); }

void RestoreDrawMode(FilterProc* p) { EmitAttribute(p, VA_DRAW_MODE, uint32_t{RAZORI_R2_COPYPEN}); }

void FrameBefore(FilterProc* p, bool) {
    SendBrush(p, BrushRecord{RAZORI_BS_HOLLOW, Save(p).fgColor, 0});
}

// Only a rectangle's paint and fill may outline the shape, and only when the
// pattern is solid; every other shape fills without an edge.
void PaintBefore(FilterProc* p, bool rectangle) {
    const SaveBlock& save = Save(p);
    SendBrush(p, State(p).penBrush);
    if (rectangle)
        SendPen(p, save.pnPatBlack ? RAZORI_PS_SOLID : RAZORI_PS_NULL, save.penColor);
    else
        SendPen(p, RAZORI_PS_NULL, save.fgColor);
}

void EraseBefore(FilterProc* p, bool) {
    FilterState& state = State(p);
    SendBrush(p, state.vectorHeader.bkBrush);
    SendPen(p, RAZORI_PS_NULL, state.bkColor);
}

// A HiliteMode opcode turns the next invert into a highlight, once.
void InvertBefore(FilterProc* p, bool) {
    FilterState& state = State(p);
    if (Save(p).hiliteMode) {
        EmitAttribute(p, VA_DRAW_MODE, uint32_t{RAZORI_R2_MASKPEN});
        BrushRecord brush = state.penBrush;
        brush.color = state.hiliteColor;
        SendBrush(p, brush);
        Save(p).hiliteMode = 0;
    } else {
        EmitAttribute(p, VA_DRAW_MODE, uint32_t{RAZORI_R2_NOT});
        SendBrush(p, state.penBrush);
    }
}

void FillBefore(FilterProc* p, bool rectangle) {
    const SaveBlock& save = Save(p);
    if (rectangle)
        SendPen(p, save.fillPatSolid ? RAZORI_PS_SOLID : RAZORI_PS_NULL, save.penColor);
    else
        SendPen(p, RAZORI_PS_NULL, save.fgColor);
    SendBrush(p, State(p).fillBrush);
}

struct VerbRule {
    void (*before)(FilterProc* p, bool rectangle);
    void (*after)(FilterProc* p);  // null: nothing to put back
};

constexpr VerbRule kVerbs[kVerbCount] = {
    {FrameBefore, nullptr},          {PaintBefore, RestorePen}, {EraseBefore, RestorePen},
    {InvertBefore, RestoreDrawMode}, {FillBefore, RestorePen},
};

// ----------------------------------------------------------------- shapes

struct ShapeBase {
    ShapeKind frameKind;
    ShapeKind otherKind;  // paint, erase, invert, fill
};

// Indexed by (opcode - 0x30) >> 4. The opcode table sends only the forms
// that exist here: the same-polygon and same-region forms go elsewhere.
constexpr ShapeBase kShapeBases[] = {
    {kRectangle, kRectangle},    // 0x30 Rect
    {kRoundRect, kRoundRect},    // 0x40 RRect
    {kOval, kOval},              // 0x50 Oval
    {kArc, kPie},                // 0x60 Arc
    {kFramedPoly, kFilledPoly},  // 0x70 Poly
    {kNoShape, kNoShape},        // 0x80 Rgn
};

bool IsPolygon(ShapeKind kind) { return kind == kFilledPoly || kind == kFramedPoly; }

// As the read loop sees it: only the value 1 continues a polygon.
bool PolygonCutOff(const SaveBlock& save) { return save.polyPending == 1; }

// QuickDraw measures arcs clockwise from 12 o'clock; the host counter-clockwise
// from 3 o'clock. The arithmetic is 16-bit two's complement throughout.
void EmitArc(FilterProc* p, uint32_t code) {
    int16_t start = ReadSignedWord(p);
    int16_t extent = ReadSignedWord(p);
    int16_t end = static_cast<int16_t>(start + extent);
    int16_t a = static_cast<int16_t>(90 - start);
    int16_t b = static_cast<int16_t>(90 - end);
    if (a < 0) a = static_cast<int16_t>(a + 360);
    if (b < 0) b = static_cast<int16_t>(b + 360);
    VoArc arc{LastRect(p), 0, 0};
    arc.firstAngle = (extent < 0 ? a : b) * 10;
    arc.secondAngle = (extent < 0 ? b : a) * 10;
    EmitObject(p, code, arc);
}

// Points still to come of the polygon in progress, in the 16-bit arithmetic
// of the saved counters.
int Remaining(const SaveBlock& save) {
    return static_cast<int16_t>(save.polyCount - save.polyDone);
}

// Sends a new polygon from its size word, or the rest of one that a break cut
// off. Points pass through the buffer in chunks of 128, with a break request
// after each full chunk; the answer 1 leaves the polygon pending, with the
// buffer empty, so the SaveBlock alone carries it to the next read call.
// Only while the input is good: no read call goes on from a failed input, so
// a polygon whose data ran out is finished in the call that found it out, as
// a straight read finishes it.
void EmitPolygon(FilterProc* p, ShapeKind kind, PointBuffer& buffer) {
    SaveBlock& save = Save(p);
    FilterState& state = State(p);
    save.polyOpcode = static_cast<uint8_t>(state.opcode);
    if (!PolygonCutOff(save)) {
        uint16_t size = ReadWord(p);
        state.dataLength = size;
        int16_t count = 0;
        if (size >= kRegionHeader) {   // a polygon's head is a region's
            SkipInput(p, kRectBytes);  // the bounding rectangle
            count = static_cast<int16_t>((size - kRegionHeader) / 4);
        } else {
            // Too short to hold even its bounding rectangle: take the size
            // at its word, read no points and announce none.
            SkipRemainder(p, size, kSizeWordBytes);
        }
        save.polyCount = count;
        EmitObject(p, VO_POLY_BEGIN,
                   VoPolyBegin{kind == kFilledPoly ? uint32_t{RAZORI_POLY_CLOSED}
                                                   : uint32_t{RAZORI_POLY_OPEN},
                               static_cast<uint32_t>(count)});
        save.polyDone = 0;
    }
    save.polyPending = 0;

    int n = 0;
    while (n < Remaining(save)) {
        buffer.points[n] = ReadPoint(p);
        if (++n < RAZORI_POLY_CHUNK) continue;
        EmitObject(p, VO_POLY_POINTS, sizeof(buffer.points), buffer.points);
        save.polyDone = static_cast<int16_t>(save.polyDone + RAZORI_POLY_CHUNK);
        n = 0;
        if (EmitBreak(p, BREAK_DRAWING) == 1 && save.inputFailed == 0) {
            save.polyPending = 1;
            return;
        }
    }
    if (n > 0)
        EmitObject(p, VO_POLY_POINTS, static_cast<uint32_t>(n * sizeof(VoPoint)), buffer.points);
    EmitObject(p, VO_POLY_END, 0, nullptr);
    save.polyDone = 0;
}

// Sends the object of one shape; arcs read their angles, polygons their
// points.
void ShapeEmit(FilterProc* p, ShapeKind kind, PointBuffer& buffer) {
    switch (kind) {
    case kRectangle: EmitObject(p, VO_RECT, LastRect(p)); break;
    case kRoundRect: {
        const FilterState& state = State(p);
        buffer.roundRect = {LastRect(p), state.ovSize[0], state.ovSize[1]};
        EmitObject(p, VO_ROUNDRECT, sizeof(VoRoundRect), &buffer.roundRect);
        break;
    }
    case kOval: EmitObject(p, VO_ELLIPSE, LastRect(p)); break;
    case kArc: EmitArc(p, VO_ARC); break;
    case kPie: EmitArc(p, VO_PIE); break;
    case kFilledPoly:
    case kFramedPoly: EmitPolygon(p, kind, buffer); break;
    case kNoShape: break;
    }
}

// Regions are not drawn: the size word counts itself and the rest is passed over.
void SkipRegion(FilterProc* p) {
    uint16_t size = ReadWord(p);
    State(p).dataLength = size;
    SkipRemainder(p, size, kSizeWordBytes);
}

}  // namespace

// ------------------------------------------------------------------ lines

void DrawLine(FilterProc* p, ReadCall&) {
    SaveBlock& save = Save(p);
    uint16_t opcode = State(p).opcode;
    bool fromPen = opcode & 1;    // LineFrom, ShortLineFrom
    bool shortForm = opcode & 2;  // ShortLine, ShortLineFrom

    VoPoint start = fromPen ? VoPoint{save.penLoc[0], save.penLoc[1]} : ReadPoint(p);
    VoPoint end;
    if (shortForm) {
        int32_t dh = static_cast<int8_t>(ReadByte(p));
        int32_t dv = static_cast<int8_t>(ReadByte(p));
        end = {WrapAdd(start.x, dh), WrapAdd(start.y, dv)};
    } else {
        end = ReadPoint(p);
    }
    // Dashed lines are left to the comments that framed them: the operands
    // are read and the pen stays put.
    if (save.dashedLine) return;

    if (fromPen) {
        MoveTo(p, start);
        EmitObject(p, VO_LINE_TO, end);
    } else {
        EmitObject(p, VO_LINE, VoLine{start.x, start.y, end.x, end.y});
    }
    MoveTo(p, end);
    save.penLoc[0] = end.x;
    save.penLoc[1] = end.y;
}

// ----------------------------------------------------------------- shapes

// Guarded: the point buffer lives on the stack.
RAZORI_STACK_GUARDED void DrawShape(FilterProc* p, ReadCall&) {
    PointBuffer buffer;
    SaveBlock& save = Save(p);
    uint16_t opcode = State(p).opcode;
    const ShapeBase& base = kShapeBases[(opcode - 0x30) >> 4];
    unsigned verb = opcode & 7;
    bool sameForm = opcode & 8;
    if (verb >= kVerbCount) return;

    ShapeKind kind = verb == kFrame ? base.frameKind : base.otherKind;
    if (kind == kNoShape) {
        SkipRegion(p);
        return;
    }
    if (!sameForm && !IsPolygon(kind)) ReadRect(p, save.lastRect);

    // A polygon resumed after a break has had its leading attributes already,
    // and gets its trailing one only once it is complete.
    const VerbRule& rule = kVerbs[verb];
    if (!IsPolygon(kind) || !PolygonCutOff(save)) rule.before(p, kind == kRectangle);
    ShapeEmit(p, kind, buffer);
    if (rule.after && !PolygonCutOff(save)) rule.after(p);
}

// ---------------------------------------------------------------- regions

// A same-region form of one byte could otherwise make the filter convert and
// send a large region again and again: it sends the region in full only
// when the region has at most this many bytes per byte of the picture since
// the region's last use, and its bounding box otherwise.
constexpr uint32_t kRegionBytesPerByteSinceUse = 16;

// Without the extended report a region verb passes over its region and a
// same-region form reads nothing. With it, the verb sends its attributes as
// for the other shapes, the region (the last one a region verb read, for the
// same-region forms) and its restore; framing paints the band the pen
// covers inside the region, with the attributes of a paint.
void DrawRegion(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint16_t opcode = s.opcode;
    const unsigned verb = opcode & 7;
    const bool sameForm = opcode & 8;
    const uint32_t here = InputPosition(p);
    const uint32_t at = sameForm ? s.lastRegion : here;
    if (!sameForm) SkipRegion(p);
    if (!Extended(p) || verb >= kVerbCount || Save(p).inputFailed) return;
    bool boxOnly = false;
    if (!sameForm) {
        s.lastRegion = at;
        s.lastRegionUse = at;
        AppendHistory(p, HISTORY_LAST_REGION, at, static_cast<int32_t>(at),
                      static_cast<int32_t>(at));
    } else if (at != 0) {
        const uint64_t since = here > s.lastRegionUse ? here - s.lastRegionUse : 0;
        boxOnly = RegionSizeAt(p, at) > kRegionBytesPerByteSinceUse * since;
        // Kept at the opcode's own last byte: a read call that starts after
        // the opcode finds it in force, one that starts at it does not.
        s.lastRegionUse = here;
        AppendHistory(p, HISTORY_LAST_REGION, here - 1, static_cast<int32_t>(at),
                      static_cast<int32_t>(here));
    }
    const VerbRule& rule = verb == kFrame ? kVerbs[kPaint] : kVerbs[verb];
    rule.before(p, false);
    if (verb == kFrame) {
        const int32_t pen = Save(p).pnSize;  // the pen is square, as the host's pen records say
        SendRegionFrame(p, at, pen, pen, boxOnly);
    } else {
        SendRegion(p, RAZORI_REGION_FILL, at, boxOnly);
    }
    if (rule.after) rule.after(p);
}

}  // namespace razori
