// The fonts of the picture's font table as installed font families. The
// classic Macintosh faces go to the generic family of their kind; any other
// name is asked for as it is, with a sans family behind it:
//
//   Helvetica, Geneva, Chicago, Arial, application font  ->  sans-serif
//   Times, New York, Palatino                             ->  serif
//   Courier, Monaco                                       ->  monospace
//   Symbol, Zapf Dingbats                                 ->  the font itself, else a
//                                                             symbol family; the text's
//                                                             bytes go straight to the
//                                                             font's own encoding
//
// The name comes before its generic family, so that a system's own aliases
// (Helvetica to a metric-compatible sans, Symbol to Standard Symbols PS)
// are found first. The same list is what fontconfig is asked (fonts.h) and
// what SVG text names as its font-family.
#ifndef RAZORI_RENDERER_CORE_FONT_PLAN_H
#define RAZORI_RENDERER_CORE_FONT_PLAN_H

#include <string>
#include <vector>

namespace razori::render {

struct FontRequest {
    std::string name;  // from the font table; empty when none was selected
    bool bold = false;
    bool italic = false;
    std::string language;  // fontconfig language ("ja", "el"...), or empty
};

// The families asked for, in order, and whether the font is a symbol font.
struct FamilyPlan {
    std::vector<std::string> families;
    bool symbol = false;
};
FamilyPlan PlanFamilies(const std::string& name);

}  // namespace razori::render

#endif
