// Which container a file is, and the pictures it holds.
#include "host/containers/container.h"

#include "host/containers/read.h"
#include "host/picture_type.h"

namespace razori::host {
namespace {

struct KindName {
    ContainerKind kind;
    const char* name;
    const char* token;
};
constexpr KindName kKindNames[] = {
    {ContainerKind::Plain, "picture", "plain"},
    {ContainerKind::ResourceFork, "resource fork", "resource-fork"},
    {ContainerKind::AppleSingle, "AppleSingle", "applesingle"},
    {ContainerKind::AppleDouble, "AppleDouble", "appledouble"},
    {ContainerKind::MacBinary, "MacBinary", "macbinary"},
    {ContainerKind::BinHex, "BinHex", "binhex"},
};

const KindName& Of(ContainerKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k;
    return kKindNames[0];
}

bool IsPicture(ByteSource& bytes) { return PictureVersion(bytes, DetectFileId(bytes)) != 0; }

void Note(std::string* damage, const std::string& what) {
    if (damage->empty()) *damage = what;
}

}  // namespace

const char* ContainerKindName(ContainerKind kind) { return Of(kind).name; }
const char* ContainerKindToken(ContainerKind kind) { return Of(kind).token; }

uint16_t Crc16(const uint8_t* bytes, size_t n, uint16_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

ContainerKind DetectContainer(ByteSource& bytes) {
    uint8_t magic[4];
    if (containers::Get(bytes, 0, 4, magic)) {
        const uint32_t m = containers::Be32(magic);
        if (m == containers::kAppleSingleMagic) return ContainerKind::AppleSingle;
        if (m == containers::kAppleDoubleMagic) return ContainerKind::AppleDouble;
    }
    uint64_t line = 0;
    if (containers::FindBinHex(bytes, &line)) return ContainerKind::BinHex;
    if (containers::LooksLikeMacBinary(bytes)) return ContainerKind::MacBinary;
    // A resource fork's header and map hold together; it is no picture.
    Container probe;
    auto borrowed = std::shared_ptr<ByteSource>(&bytes, [](ByteSource*) {});
    if (!IsPicture(bytes) && ReadResourcePictures(borrowed, &probe))
        return ContainerKind::ResourceFork;
    return ContainerKind::Plain;
}

Container OpenContainer(const std::shared_ptr<ByteSource>& bytes, const ContainerLimits& limits) {
    Container c;
    if (!bytes) return c;
    c.kind = DetectContainer(*bytes);
    Forks forks;
    switch (c.kind) {
    case ContainerKind::Plain: c.pictures.push_back({false, 0, {}, bytes}); return c;
    case ContainerKind::ResourceFork: forks.resource = bytes; break;
    case ContainerKind::AppleSingle:
    case ContainerKind::AppleDouble:
        if (!ReadAppleSingle(bytes, &forks)) forks.damage = "its header is cut short";
        break;
    case ContainerKind::MacBinary: ReadMacBinary(bytes, &forks); break;
    case ContainerKind::BinHex: ReadBinHex(bytes, limits, &forks); break;
    }
    c.warnings = std::move(forks.warnings);
    c.damage = forks.damage;
    if (forks.data && forks.data->size() && IsPicture(*forks.data))
        c.pictures.push_back({false, 0, {}, forks.data});
    if (forks.resource && forks.resource->size() && !ReadResourcePictures(forks.resource, &c))
        Note(&c.damage, "its resource fork has no map that can be read");
    // A picture whose first bytes happen to look like a wrapper (BinHex's
    // line in its file header, say) is still the picture it is.
    if (c.pictures.empty() && IsPicture(*bytes)) {
        Container plain;
        plain.pictures.push_back({false, 0, {}, bytes});
        return plain;
    }
    return c;
}

std::string SafeName(const std::string& macRoman) {
    constexpr size_t kMost = 48;
    std::string out;
    for (char ch : macRoman) {
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        if (kept)
            out += static_cast<char>(c);
        else if (!out.empty() && out.back() != '_')
            out += '_';
        if (out.size() >= kMost) break;
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

std::string MacRomanToUtf8(const std::string& macRoman) {
    // The upper half of Mac Roman, 0x80 to 0xFF, as Unicode (0xDB the euro
    // sign, 0xF0 the Apple logo in the private use area).
    static constexpr char16_t kUpper[128] = {
        u'Ä', u'Å', u'Ç', u'É', u'Ñ', u'Ö', u'Ü', u'á', u'à',      u'â',      u'ä', u'ã', u'å',
        u'ç', u'é', u'è', u'ê', u'ë', u'í', u'ì', u'î', u'ï',      u'ñ',      u'ó', u'ò', u'ô',
        u'ö', u'õ', u'ú', u'ù', u'û', u'ü', u'†', u'°', u'¢',      u'£',      u'§', u'•', u'¶',
        u'ß', u'®', u'©', u'™', u'´', u'¨', u'≠', u'Æ', u'Ø',      u'∞',      u'±', u'≤', u'≥',
        u'¥', u'µ', u'∂', u'∑', u'∏', u'π', u'∫', u'ª', u'º',      u'Ω',      u'æ', u'ø', u'¿',
        u'¡', u'¬', u'√', u'ƒ', u'≈', u'∆', u'«', u'»', u'…',      u'\u00A0', u'À', u'Ã', u'Õ',
        u'Œ', u'œ', u'–', u'—', u'“', u'”', u'‘', u'’', u'÷',      u'◊',      u'ÿ', u'Ÿ', u'⁄',
        u'€', u'‹', u'›', u'ﬁ', u'ﬂ', u'‡', u'·', u'‚', u'„',      u'‰',      u'Â', u'Ê', u'Á',
        u'Ë', u'È', u'Í', u'Î', u'Ï', u'Ì', u'Ó', u'Ô', u'\uF8FF', u'Ò',      u'Ú', u'Û', u'Ù',
        u'ı', u'ˆ', u'˜', u'¯', u'˘', u'˙', u'˚', u'¸', u'˝',      u'˛',      u'ˇ',
    };
    std::string out;
    for (char ch : macRoman) {
        const auto c = static_cast<unsigned char>(ch);
        const char32_t u = c < 0x80 ? c : kUpper[c - 0x80];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string PictureSuffix(const ContainedPicture& picture) {
    if (!picture.resource) return "";
    std::string suffix = "PICT-" + std::to_string(picture.id);
    const std::string name = SafeName(picture.name);
    if (!name.empty()) suffix += "-" + name;
    return suffix;
}

}  // namespace razori::host
