// The renderer's portable core in every build, the Windows one too: the
// character codes of text runs to Unicode (iconv, or Windows' code pages)
// and font names to the families an SVG names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/core/font_plan.h"
#include "renderer/core/text_codes.h"

namespace razori::render {
namespace {

struct CodeCase {
    const char* what;
    std::vector<uint32_t> codes;
    uint32_t charSet;
    bool symbol;
    const char* utf8;
};

const CodeCase kCodes[] = {
    {"ASCII", {'A', 'b', ' ', '1'}, 0, false, "Ab 1"},
    {"Macintosh Roman",
     {0x8E, 0xA5, 0xAA, 0xD2, 0xD3, 0xC9},
     0,
     false,
     "\xC3\xA9\xE2\x80\xA2\xE2\x84\xA2\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA6"},
    {"the default set of a script font reads Roman bytes",
     {0x4142, 0x8E},
     0x10000100,
     false,
     "AB\xC3\xA9"},
    {"Japanese (CP932)",
     {0x82A0, 0x8341, 'A'},
     0x13A40000,
     false,
     "\xE3\x81\x82\xE3\x82\xA2"
     "A"},
    {"Korean (CP949)", {0xB0A1}, 0x13B50000, false, "\xEA\xB0\x80"},
    {"Traditional Chinese (CP950)", {0xA440}, 0x13B60000, false, "\xE4\xB8\x80"},
    {"Simplified Chinese (CP936)", {0xD6D0}, 0x13A80000, false, "\xE4\xB8\xAD"},
    {"Greek (CP1253)", {0xE1, 0xE2}, 0x14E50100, false, "\xCE\xB1\xCE\xB2"},
    {"Hebrew (CP1255)", {0xE0}, 0x14E70100, false, "\xD7\x90"},
    {"Arabic (CP1256)", {0xC7}, 0x14E80100, false, "\xD8\xA7"},
    {"symbol fonts keep their byte codes", {'a', 0xA5, 0xD6}, 0, true, "a\xC2\xA5\xC3\x96"},
    {"an unknown sequence is a replacement",
     {0x82, 'A'},
     0x13A40000,
     false,
     "\xEF\xBF\xBD"
     "A"},
};

TEST(TextCodes, BecomeUnicode) {
    TextCodes codes;
    for (const CodeCase& c : kCodes)
        EXPECT_EQ(codes.toUtf8(c.codes, c.charSet, c.symbol), c.utf8) << c.what;
}

TEST(TextCodes, CodePagesAndLanguagesOfCharacterSets) {
    EXPECT_EQ(CodePageName(0x13A40000), "CP932");
    EXPECT_EQ(CodePageLanguage(0x13A40000), "ja");
    EXPECT_EQ(CodePageName(0x14E50100), "CP1253");
    EXPECT_EQ(CodePageLanguage(0x14E50100), "el");
    EXPECT_EQ(CodePageName(0x10000100), "");
    EXPECT_EQ(CodePageName(0), "");
    EXPECT_EQ(CodePageLanguage(0), "");
}

struct FontCase {
    const char* name;
    std::vector<std::string> families;
    bool symbol;
};

const FontCase kFonts[] = {
    {"Helvetica", {"Helvetica", "sans-serif", "sans-serif"}, false},
    {"Geneva", {"Geneva", "sans-serif", "sans-serif"}, false},
    {"Applfont", {"Applfont", "sans-serif", "sans-serif"}, false},
    {"Times New Roman", {"Times New Roman", "serif", "sans-serif"}, false},
    {"NewYork", {"NewYork", "serif", "sans-serif"}, false},
    {"New York", {"New York", "serif", "sans-serif"}, false},
    {"Courier New", {"Courier New", "monospace", "sans-serif"}, false},
    {"Monaco", {"Monaco", "monospace", "sans-serif"}, false},
    {"Symbol", {"Symbol", "Standard Symbols PS", "sans-serif"}, true},
    {"Zapf Dingbats", {"Zapf Dingbats", "D050000L", "sans-serif"}, true},
    {"Osaka", {"Osaka", "sans-serif"}, false},
    {"", {"sans-serif"}, false},
};

TEST(Fonts, MacintoshNamesAskForTheirKindOfFamily) {
    for (const FontCase& f : kFonts) {
        FamilyPlan plan = PlanFamilies(f.name);
        EXPECT_EQ(plan.families, f.families) << f.name;
        EXPECT_EQ(plan.symbol, f.symbol) << f.name;
    }
}

}  // namespace
}  // namespace razori::render
