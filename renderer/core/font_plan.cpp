#include "renderer/core/font_plan.h"

#include <array>
#include <cctype>
#include <string_view>

namespace razori::render {

namespace {

struct Kind {
    std::string_view key;  // lower case, no spaces; found anywhere in the name
    const char* generic;   // family fontconfig knows by kind
    bool symbol;
};

constexpr std::array<Kind, 14> kKinds{{
    {"helvetica", "sans-serif", false},
    {"geneva", "sans-serif", false},
    {"chicago", "sans-serif", false},
    {"charcoal", "sans-serif", false},
    {"arial", "sans-serif", false},
    {"applfont", "sans-serif", false},  // the application font, Geneva on most systems
    {"times", "serif", false},
    {"newyork", "serif", false},
    {"palatino", "serif", false},
    {"courier", "monospace", false},
    {"monaco", "monospace", false},
    {"symbol", "Standard Symbols PS", true},
    {"dingbats", "D050000L", true},
    {"zapfdingbats", "D050000L", true},
}};

std::string Squeezed(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

FamilyPlan PlanFamilies(const std::string& name) {
    FamilyPlan plan;
    if (!name.empty()) plan.families.push_back(name);
    std::string key = Squeezed(name);
    for (const Kind& k : kKinds) {
        if (key.find(k.key) == std::string::npos) continue;
        plan.families.push_back(k.generic);
        plan.symbol = k.symbol;
        break;
    }
    // Behind everything, as QuickDraw falls back on the system font.
    plan.families.push_back("sans-serif");
    return plan;
}

}  // namespace razori::render
