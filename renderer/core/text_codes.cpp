#include "renderer/core/text_codes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <array>
#include <cerrno>
#include <vector>

namespace razori::render {

namespace {

#if !defined(_WIN32)
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
#endif

struct CodePage {
    uint32_t number;
    const char* language;
};

constexpr std::array<CodePage, 7> kCodePages{{
    {932, "ja"},
    {936, "zh-cn"},
    {949, "ko"},
    {950, "zh-tw"},
    {1253, "el"},
    {1255, "he"},
    {1256, "ar"},
}};

uint32_t CodePageOf(uint32_t charSet) {
    uint32_t high = charSet >> 16;
    return high >= 0x1000 ? high - 0x1000 : 0;
}

void AppendReplacement(std::string* out) { *out += "\xEF\xBF\xBD"; }

// Macintosh Roman's upper half, as the C library's MACINTOSH converter
// reads it (the Apple logo at 0xF0 in the private use area). Kept here so
// that the one-byte fonts read the same where the C library has no such
// converter (the WebAssembly module's).
constexpr std::array<uint16_t, 128> kMacRoman{{
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x0394, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xE01E, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
}};

void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | c >> 6));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | c >> 12));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One byte a character: Macintosh Roman, or the bytes as Unicode's first
// 256 characters (symbol fonts).
std::string OneByteText(const std::vector<char>& bytes, bool roman) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        auto c = static_cast<unsigned char>(b);
        AppendUtf8(&out, roman && c >= 0x80 ? kMacRoman[c - 0x80] : c);
    }
    return out;
}

}  // namespace

std::string CodePageName(uint32_t charSet) {
    uint32_t page = CodePageOf(charSet);
    return page == 0 ? std::string() : "CP" + std::to_string(page);
}

std::string CodePageLanguage(uint32_t charSet) {
    uint32_t page = CodePageOf(charSet);
    for (const CodePage& c : kCodePages)
        if (c.number == page) return c.language;
    return {};
}

#if defined(_WIN32)

// Windows has no iconv: the system's own tables of the code pages, a
// character at a time, so that a sequence the code page does not know is
// one replacement and the text goes on after it, as with iconv.
TextCodes::~TextCodes() = default;

void* TextCodes::converter(const std::string&) { return nullptr; }

std::string TextCodes::toUtf8(std::span<const uint32_t> codes, uint32_t charSet, bool symbol) {
    const uint32_t page = CodePageOf(charSet);
    std::vector<char> bytes;
    for (uint32_t code : codes) {
        uint8_t high = static_cast<uint8_t>(code >> 8), low = static_cast<uint8_t>(code);
        if (high) bytes.push_back(static_cast<char>(high));
        if (low || high) bytes.push_back(static_cast<char>(low));
    }
    if (symbol || page == 0) return OneByteText(bytes, !symbol);
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const int length =
            i + 1 < bytes.size() && IsDBCSLeadByteEx(page, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        wchar_t wide[2];
        const int units =
            MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &bytes[i], length, wide, 2);
        char utf8[8];
        const int made = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8,
                                                         nullptr, nullptr)
                                   : 0;
        if (made <= 0) {
            // One byte the code page does not know here.
            AppendReplacement(&out);
            ++i;
            continue;
        }
        out.append(utf8, static_cast<size_t>(made));
        i += static_cast<size_t>(length);
    }
    return out;
}

#else

TextCodes::~TextCodes() {
    for (auto& [name, cd] : converters_)
        if (cd != reinterpret_cast<void*>(kNoConverter)) iconv_close(reinterpret_cast<iconv_t>(cd));
}

void* TextCodes::converter(const std::string& from) {
    auto it = converters_.find(from);
    if (it != converters_.end()) return it->second;
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    return converters_[from] = reinterpret_cast<void*>(cd);
}

std::string TextCodes::toUtf8(std::span<const uint32_t> codes, uint32_t charSet, bool symbol) {
    std::string page = CodePageName(charSet);
    const char* from = symbol ? "ISO-8859-1" : page.empty() ? "MACINTOSH" : page.c_str();
    std::vector<char> bytes;
    for (uint32_t code : codes) {
        uint8_t high = static_cast<uint8_t>(code >> 8), low = static_cast<uint8_t>(code);
        if (high) bytes.push_back(static_cast<char>(high));
        if (low || high) bytes.push_back(static_cast<char>(low));
    }
    if (symbol || page.empty()) return OneByteText(bytes, !symbol);
    std::string out;
    auto cd = reinterpret_cast<iconv_t>(converter(from));
    if (cd == kNoConverter) {
        for (size_t i = 0; i < bytes.size(); ++i) AppendReplacement(&out);
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    std::array<char, 256> buffer;
    while (inLeft > 0) {
        char* to = buffer.data();
        size_t toLeft = buffer.size();
        size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer.data(), static_cast<size_t>(to - buffer.data()));
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one byte the code page does not know here.
        AppendReplacement(&out);
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Stateful conversions (CP1255 waits for combining marks) hold back
    // their last character until they are flushed.
    char* to = buffer.data();
    size_t toLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer.data(), static_cast<size_t>(to - buffer.data()));
    return out;
}

#endif

}  // namespace razori::render
