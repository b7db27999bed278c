// The character codes of a text run as Unicode, converted with the C
// library's iconv (on Windows, which has none, the system's code pages):
//   - one-byte fonts: Macintosh Roman ("MACINTOSH");
//   - fonts of other scripts (two-byte codes): the Windows code page the
//     run's character set names (its high half is 0x1000 plus the code
//     page: CP932, CP936, CP949, CP950, CP1253, CP1255, CP1256), each code
//     taken as its high byte (when not 0) and its low byte; code page 0
//     (the default set) reads those bytes as Macintosh Roman;
//   - symbol fonts: the bytes unchanged, as ISO-8859-1 gives them, so that
//     they reach the font's own encoding.
// A sequence the code page does not know becomes U+FFFD.
#ifndef RAZORI_RENDERER_CORE_TEXT_CODES_H
#define RAZORI_RENDERER_CORE_TEXT_CODES_H

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace razori::render {

// The iconv name of a character set's code page; empty for code page 0.
std::string CodePageName(uint32_t charSet);
// The fontconfig language of a character set's code page; empty if none.
std::string CodePageLanguage(uint32_t charSet);

class TextCodes {
public:
    TextCodes() = default;
    ~TextCodes();
    TextCodes(const TextCodes&) = delete;
    TextCodes& operator=(const TextCodes&) = delete;

    // charSet: the run's SOSelectCharSet code, 0 when none was selected.
    std::string toUtf8(std::span<const uint32_t> codes, uint32_t charSet, bool symbol);

private:
    // iconv's descriptor as a pointer-sized value; (iconv_t)-1 when the
    // conversion is unknown (Windows: unused).
    void* converter(const std::string& from);
    std::map<std::string, void*> converters_;
};

}  // namespace razori::render

#endif
