#include "renderer/core/options.h"

#include <cctype>

#include "renderer/core/css_colors.h"

namespace razori::render {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct FormatName {
    const char* name;
    Format format;
};
// The first name of each format is its extension.
constexpr FormatName kFormatNames[] = {
    {"png", Format::Png},   {"svg", Format::Svg},   {"pdf", Format::Pdf},   {"jpg", Format::Jpeg},
    {"jpeg", Format::Jpeg}, {"webp", Format::Webp}, {"tiff", Format::Tiff}, {"tif", Format::Tiff},
};

struct FormatFacts {
    Format format;
    bool raster;
    const char* title;
};
constexpr FormatFacts kFormatFacts[] = {
    {Format::Png, true, "PNG"},   {Format::Svg, false, "SVG"},  {Format::Pdf, false, "PDF"},
    {Format::Jpeg, true, "JPEG"}, {Format::Webp, true, "WebP"}, {Format::Tiff, true, "TIFF"},
};

const FormatFacts& FactsOf(Format format) {
    for (const FormatFacts& f : kFormatFacts)
        if (f.format == format) return f;
    return kFormatFacts[0];
}

}  // namespace

bool IsRaster(Format format) { return FactsOf(format).raster; }

const char* FormatTitle(Format format) { return FactsOf(format).title; }

std::optional<Format> FormatFromName(const std::string& name) {
    const std::string n = Lower(name);
    for (const FormatName& f : kFormatNames)
        if (n == f.name) return f.format;
    return std::nullopt;
}

std::optional<SvgText> SvgTextFromName(const std::string& name) {
    std::string n = Lower(name);
    if (n == "text") return SvgText::Text;
    if (n == "cairo") return SvgText::Glyphs;
    return std::nullopt;
}

std::optional<PdfWriterKind> PdfWriterFromName(const std::string& name) {
    std::string n = Lower(name);
    if (n == "own") return PdfWriterKind::Own;
    if (n == "cairo") return PdfWriterKind::Cairo;
    return std::nullopt;
}

std::optional<Format> FormatFromPath(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    return FormatFromName(path.substr(dot + 1));
}

const char* FormatExtension(Format format) {
    for (const FormatName& f : kFormatNames)
        if (f.format == format) return f.name;
    return "png";
}

bool ParseBackground(const std::string& text, std::optional<Background>* out) {
    std::string t = Lower(text);
    if (t == "none" || t == "transparent") {
        out->reset();
        return true;
    }
    if (std::optional<uint32_t> named = NamedColor(t)) {
        *out = Background{*named, 255};
        return true;
    }
    if (!t.empty() && t[0] == '#') t = t.substr(1);
    if (t.size() != 3 && t.size() != 4 && t.size() != 6 && t.size() != 8) return false;
    if (t.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    const uint32_t v = static_cast<uint32_t>(std::stoul(t, nullptr, 16));
    switch (t.size()) {
    case 3:  // #RGB: each digit twice
        *out =
            Background{(v >> 8 & 0xF) * 0x110000 | (v >> 4 & 0xF) * 0x1100 | (v & 0xF) * 0x11, 255};
        return true;
    case 4:  // #RGBA
        *out =
            Background{(v >> 12 & 0xF) * 0x110000 | (v >> 8 & 0xF) * 0x1100 | (v >> 4 & 0xF) * 0x11,
                       static_cast<uint8_t>((v & 0xF) * 0x11)};
        return true;
    case 6: *out = Background{v, 255}; return true;
    case 8: *out = Background{v >> 8, static_cast<uint8_t>(v & 0xFF)}; return true;
    default: return false;
    }
}

}  // namespace razori::render
