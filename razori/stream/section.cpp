// The start of a picture stream's one section: the vector section.
#include "platform/heap/process_heap.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"
#include "razori/stream/stream.h"

namespace razori {

namespace {

struct BuiltInFont {
    uint16_t number;
    uint8_t family;
    const char* name;
};

// Sent at every vector section start; there are no entries for 0 and 10.
constexpr BuiltInFont kBuiltInFonts[] = {
    {1, 2, "Applfont"},         {2, 2, "NewYork"},       {3, 2, "Geneva"},
    {4, 2, "Monaco"},           {5, 2, "Venice"},        {6, 2, "London"},
    {7, 2, "Athens"},           {8, 2, "San Francisco"}, {9, 2, "Toronto"},
    {11, 2, "Cairo"},           {12, 2, "Los Angeles"},  {13, 1, "Zapf Dingbats"},
    {20, 2, "Times New Roman"}, {21, 2, "Helvetica"},    {22, 2, "Courier New"},
    {23, 2, "Symbol"},          {24, 2, "Mobile"},
};
constexpr uint16_t kBuiltInFontCount = sizeof kBuiltInFonts / sizeof kBuiltInFonts[0];
static_assert(kBuiltInFontCount == 17);

}  // namespace

uint16_t StartVectorSection(FilterProc* p) {
    FilterState& s = State(p);
    SaveBlock& save = Save(p);
    EmitSectionKind(p, SECTION_VECTOR);
    // Set before PreScan, which may replace it with a colour found in the first opcodes and which
    // passes it on to a background pattern's brush.
    save.fgColor = 0;
    save.txSize = 20;
    save.pnSize = 1;
    if (!CreateHistories(p)) return RAZORI_NO_MEMORY;

    FontTableBegin(p);
    for (const BuiltInFont& font : kBuiltInFonts)
        FontTableEntry(p, font.number, font.family, font.name);
    // A second section start on the same open replaces the list of the first.
    heap::Release(s.fontNumbers);
    heap::Release(s.fontNamePositions);
    s.fontNamePositions = nullptr;
    // Zeroed before the allocation, so that a failure return leaves no count standing for a list
    // already released.
    s.fontCount = 0;
    s.fontNumbers = static_cast<uint16_t*>(heap::Allocate(kBuiltInFontCount * sizeof(uint16_t)));
    if (s.fontNumbers == nullptr) return RAZORI_NO_MEMORY;
    for (uint16_t i = 0; i < kBuiltInFontCount; ++i) s.fontNumbers[i] = kBuiltInFonts[i].number;
    s.fontCount = kBuiltInFontCount;
    ++s.fontListVersion;

    // Has to run before the header goes out: it fills bkBrush and may change the frame in
    // s.vectorHeader.
    PreScan(p);

    VectorHeader& h = s.vectorHeader;
    h.size = sizeof(VectorHeader);
    h.unitsPerInchX = 72;
    h.unitsPerInchY = 72;
    h.flags = 0x10000001;
    h.color = 0xFFFFFF;
    EmitVectorHeader(p, &h);
    if (s.extended) {
        // 72 pixels per inch as 16.16 Fixed, 0x00480000; each axis falls back to it on its own
        // when the open left its resolution at 0.
        constexpr uint32_t kScreen = 72u << 16;
        EmitAttribute(p, VA_RESOLUTION,
                      VaResolution{s.resolution[0] ? s.resolution[0] : kScreen,
                                   s.resolution[1] ? s.resolution[1] : kScreen});
    }

    save.polyPending = 0;
    save.hiliteMode = 0;
    // Cleared only after PreScan, which can set it on a malformed region although the input has
    // since been put back.
    Save(p).inputFailed = 0;
    save.textRotated = 0;
    save.pnPatBlack = 1;
    save.fillPatSolid = 1;
    // Taken after PreScan, so the pen starts with a colour the scan met, or with 0 if it met none.
    save.penColor = save.fgColor;
    return RAZORI_OK;
}

}  // namespace razori
