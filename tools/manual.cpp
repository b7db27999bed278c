#include "tools/manual.h"

namespace razori::tool {
namespace {

// Text as roff shows it: backslashes and hyphens spelt out, and a line
// that starts with a control character made a text line.
std::string Escape(const std::string& line) {
    std::string out;
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
    for (char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// A help text kept as printed: no filling, no adjusting.
std::string Verbatim(const std::string& text) {
    std::string out = ".nf\n";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // An empty line would end the paragraph in some readers.
        out += line.empty() ? ".sp\n" : Escape(line) + "\n";
        start = end + 1;
    }
    return out + ".fi\n";
}

}  // namespace

std::string ManualPage(const std::string& version, const std::vector<ManualCommand>& commands) {
    std::string page;
    page += ".TH RAZORI 1 \"\" \"razori " + version + "\" \"User Commands\"\n";
    page += ".SH NAME\nrazori \\- look at, convert and take apart Apple QuickDraw pictures\n";
    page += ".SH SYNOPSIS\n";
    for (const ManualCommand& c : commands) page += ".B razori " + Escape(c.name) + "\n.br\n";
    page += ".B razori \\-\\-version\n";
    page +=
        ".SH DESCRIPTION\n"
        "razori reads QuickDraw pictures (PICT, versions 1 and 2) through its filter "
        "library, the way a document-conversion host reads them.\n";
    for (const ManualCommand& c : commands)
        page += ".TP\n.B " + Escape(c.name) + "\n" + Escape(c.summary) + "\n";
    page += ".SH COMMANDS\n";
    for (const ManualCommand& c : commands)
        page += ".SS " + Escape(c.name) + "\n" + Verbatim(c.usage);
    page +=
        ".SH ENVIRONMENT\n.TP\n.B RAZORI_FILTER\n"
        "The filter library to load, instead of the one installed beside the command.\n";
    return page;
}

}  // namespace razori::tool
