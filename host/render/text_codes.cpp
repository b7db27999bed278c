#include "host/render/text_codes.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <vector>

namespace razori::render {

namespace {

// What iconv_open returns on failure; it must not be passed to iconv or iconv_close.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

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

// For example 0x13A40000 has the high half 0x13A4, less 0x1000 is 0x3A4, or 932. A high half below
// 0x1000 gives 0, the default set.
uint32_t CodePageOf(uint32_t charSet) {
    uint32_t high = charSet >> 16;
    return high >= 0x1000 ? high - 0x1000 : 0;
}

void AppendReplacement(std::string* out) { *out += "\xEF\xBF\xBD"; }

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

TextCodes::~TextCodes() {
    for (auto& [name, cd] : converters_)
        if (cd != reinterpret_cast<void*>(kNoConverter)) iconv_close(reinterpret_cast<iconv_t>(cd));
}

// A failed open is stored too, so an unknown name is not looked up again for later runs.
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

}  // namespace razori::render
