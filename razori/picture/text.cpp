// The text opcodes LongText, DHText, DVText and DHDVText, and the font and
// style attributes sent before every text run.
#include <bit>
#include <cstdint>
#include <cstring>

#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"

namespace razori {
namespace {

// The script fonts from kFirstScriptFont on come in blocks of 512, the
// first for script 1.
constexpr uint16_t kFontsPerScript = 512;

struct ScriptCharSet {
    uint32_t script;  // Script Manager script code
    uint32_t code;    // 0x1000 + Windows code page; low half 0x0100 single-byte
};

constexpr ScriptCharSet kScriptCharSets[] = {
    {1, 0x13A40000},   // Japanese, 932
    {2, 0x13B60000},   // Traditional Chinese, 950
    {3, 0x13B50000},   // Korean, 949
    {4, 0x14E80100},   // Arabic, 1256
    {5, 0x14E70100},   // Hebrew, 1255
    {6, 0x14E50100},   // Greek, 1253
    {25, 0x13A80000},  // Simplified Chinese, 936
};
constexpr uint32_t kDefaultCharSet = 0x10000100;

uint32_t CharSetOfFont(uint16_t font) {
    uint32_t script = (font - kFirstScriptFont) / kFontsPerScript + 1u;
    for (const ScriptCharSet& entry : kScriptCharSets)
        if (entry.script == script) return entry.code;
    return kDefaultCharSet;
}

// The styles of TEXT_ATTR_STYLE, by QuickDraw face bit from bit 0. Condense
// (bit 5) and extend (bit 6) have no counterpart.
constexpr uint32_t kStyleOfFaceBit[] = {TEXT_STYLE_BOLD, TEXT_STYLE_ITALIC, TEXT_STYLE_UNDERLINE,
                                        TEXT_STYLE_OUTLINE, TEXT_STYLE_SHADOW};
constexpr uint32_t kStyledFaceBits =
    (1u << (sizeof kStyleOfFaceBit / sizeof kStyleOfFaceBit[0])) - 1;

// txSize scaled by the vertical text ratio, truncated toward zero; 16-bit
// sizes times 16-bit numerators fit in 32 bits.
int32_t ScaledTextSize(const FilterProc* p) {
    const FilterState& state = State(p);
    int32_t numerator = state.txRatio[0];
    int32_t denominator = state.txRatio[1];
    int32_t size = Save(p).txSize;
    // TxRatio never records a zero denominator; should one arrive anyway the
    // size is left unscaled rather than divided by zero.
    // A ratio of 1 (the usual one) needs no division.
    if (denominator == 0 || numerator == denominator) return size;
    return size * numerator / denominator;
}

// Every text run looks its font up, and a picture may name thousands of
// fonts; runs in the same font, while the list has not changed, take the
// answer of the last lookup.
bool FontInTable(FilterState& state, uint16_t font) {
    if (state.fontLookupVersion != state.fontListVersion + 1u || state.fontLookupNumber != font) {
        state.fontLookupFound = FindFont(state, font) >= 0 ? 1 : 0;
        state.fontLookupNumber = font;
        state.fontLookupVersion = state.fontListVersion + 1u;
    }
    return state.fontLookupFound != 0;
}

// The Macintosh character code of a byte, or -1 for the bytes that are not
// sent: the control codes and DEL. 208 is the Macintosh en dash, which the
// host gets as the ASCII hyphen-minus.
int32_t MapSingleByte(uint8_t b) {
    if (b == 208) return 45;
    if (b < 32 || b == 127) return -1;
    return b;
}

void SendCharacters(FilterProc* p, uint32_t count) {
    if (IsScriptFont(Save(p).txFont)) {
        // Big-endian two-byte codes; an odd last byte is left to the pad rule.
        for (uint32_t i = 0; i < count / 2; ++i) EmitChar(p, ReadWord(p));
        return;
    }
    // Where the buffer holds the whole run its bytes are taken in one step
    // and the characters sent from there, with the routine and the user
    // values in locals: the host's calls would make them reload after every
    // character. Otherwise byte by byte, so that a run that the data cut
    // short reports each missing byte as before.
    const uint8_t* run = TakeInput(p, count);
    if (run != nullptr) {
        const auto emit = RoutineOf<SOEmitCharFn>(p, SO_EMIT_CHAR);
        if (emit == nullptr) return;  // SODummy: no call is made
        const uintptr_t user1 = p->user1, user2 = p->user2;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t code = MapSingleByte(run[i]);
            if (code >= 0) emit(static_cast<uint32_t>(code), user1, user2);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t code = MapSingleByte(ReadByte(p));
        if (code >= 0) EmitChar(p, static_cast<uint32_t>(code));
    }
}

// Operands of the four text opcodes, LongText (0x28) to DHDVText (0x2B).
struct TextForm {
    bool absolute;  // a point (v, h) instead of deltas from textLoc
    bool dh;
    bool dv;
    bool padsOddCount;  // version 2: an odd count takes in its pad byte
};
constexpr TextForm kTextForms[] = {
    {true, false, false, false},  // LongText
    {false, true, false, true},   // DHText
    {false, false, true, true},   // DVText
    {false, true, true, false},   // DHDVText
};

}  // namespace

// Compared 32 numbers a step, in vectors of eight lanes (the compiler's
// vector types: SSE2 where there is SSE2, scalar code elsewhere); the block
// that holds the font is then searched one by one.
int32_t FindFont(const FilterState& state, uint16_t font) {
    using Lanes = uint16_t __attribute__((vector_size(16)));
    constexpr uint32_t kLanes = sizeof(Lanes) / sizeof(uint16_t);
    const Lanes fonts = Lanes{} + font;
    const uint16_t* numbers = state.fontNumbers;
    const uint32_t count = state.fontCount;
    uint32_t i = 0;
    for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
        Lanes a, b, c, d;
        std::memcpy(&a, numbers + i, sizeof a);
        std::memcpy(&b, numbers + i + kLanes, sizeof b);
        std::memcpy(&c, numbers + i + 2 * kLanes, sizeof c);
        std::memcpy(&d, numbers + i + 3 * kLanes, sizeof d);
        auto equal = (a == fonts) | (b == fonts) | (c == fonts) | (d == fonts);
        uint64_t halves[2];
        std::memcpy(halves, &equal, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
    }
    for (; i < count; ++i)
        if (numbers[i] == font) return static_cast<int32_t>(i);
    return -1;
}

void TextSetup(FilterProc* p) {
    const SaveBlock& save = Save(p);
    FilterState& state = State(p);

    for (uint32_t selector : kStyleOfFaceBit) SetTextAttribute(p, TEXT_ATTR_STYLE, selector, 0, 0);
    // The set bits one by one, lowest first: a test of every bit would be a
    // branch the processor cannot foresee.
    for (uint32_t bits = save.txFace & kStyledFaceBits; bits != 0; bits &= bits - 1)
        SetTextAttribute(p, TEXT_ATTR_STYLE, kStyleOfFaceBit[std::countr_zero(bits)], 1, 0);

    uint16_t size = static_cast<uint16_t>(ScaledTextSize(p));
    if (size != 0) SetTextAttribute(p, TEXT_ATTR_SIZE, size, 0, 0);

    if (FontInTable(state, save.txFont)) {
        SelectFont(p, save.txFont);
        if (IsScriptFont(save.txFont)) SelectCharSet(p, CharSetOfFont(save.txFont));
    }

    SetTextAttribute(p, TEXT_ATTR_SPACE_EXTRA, 1, state.spExtra, 0);
}

void DrawText(FilterProc* p, ReadCall&) {
    SaveBlock& save = Save(p);
    const FilterState& state = State(p);
    const TextForm& form = kTextForms[(state.opcode - 0x28) & 3];

    int32_t x = save.textLoc[0];
    int32_t y = save.textLoc[1];
    if (form.absolute) {
        y = ReadSignedWord(p);
        x = ReadSignedWord(p);
    }
    if (form.dh) x = WrapAdd(x, ReadByte(p));
    if (form.dv) y = WrapAdd(y, ReadByte(p));
    uint32_t count = ReadByte(p);
    if (state.picVersion == 2 && form.padsOddCount && (count & 1)) ++count;

    // Rotated text is not translated; only its place is kept for the
    // relative opcodes that follow.
    if (save.textRotated) {
        SkipForward(p, count);
        save.textLoc[0] = x;
        save.textLoc[1] = y;
        return;
    }

    EmitObject(p, VO_TEXT_FRAME, VoTextFrame{x, WrapSubtract(y, ScaledTextSize(p)), 0, 0});
    EmitObject(p, VO_TEXT_BEGIN, 0, nullptr);
    TextSetup(p);
    SendCharacters(p, count);
    EmitSpecialChar(p, 13);
    EmitObject(p, VO_TEXT_END, 0, nullptr);
    save.textLoc[0] = x;
    save.textLoc[1] = y;
}

}  // namespace razori
