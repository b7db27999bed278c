// BinHex 4.0: text. A first line "(This file must be converted with
// BinHex 4.0)" (or another ending: some programs write their own), then between two colons
// characters of 6 bits each (lines of any length; white space between them is not part of the
// data), which run-length coded (0x90, then a count: the byte before it that many times in all,
// 0x90 0x00 a 0x90 itself) give the header (name, type, creator, flags, the two forks' lengths, a
// CRC), the data fork and its CRC, the resource fork and its CRC.
#include <cstring>
#include <string>
#include <vector>

#include "host/containers/container.h"
#include "host/containers/read.h"

namespace razori::host {
namespace {

using containers::Be16;
using containers::Be32;

constexpr char kFirstLine[] = "(This file must be converted";
constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// The value of each character, 0xFF for one that is not in the alphabet.
struct Values {
    uint8_t of[256];
    constexpr Values() : of() {
        for (uint8_t& v : of) v = 0xFF;
        for (uint8_t i = 0; i < 64; ++i) of[static_cast<uint8_t>(kAlphabet[i])] = i;
    }
};
constexpr Values kValues;

// The decoded bytes in order, read from the text a piece at a time.
class Decoder {
public:
    Decoder(ByteSource& text, uint64_t start) : text_(text), position_(start) {}

    // The next decoded byte; false at the closing colon, at the end of the
    // text, or at a character that is not BinHex's (then error() says so).
    bool next(uint8_t* out) {
        for (;;) {
            if (repeat_) {
                --repeat_;
                *out = last_;
                return true;
            }
            uint8_t b = 0;
            if (!raw(&b)) return false;
            if (b != 0x90) {
                *out = last_ = b;
                return true;
            }
            uint8_t count = 0;
            if (!raw(&count)) return false;
            if (count == 0) {
                *out = last_ = 0x90;
                return true;
            }
            repeat_ = count - 1u;  // the byte before was the first of them
        }
    }

    const std::string& error() const { return error_; }
    bool closed() const { return closed_; }

private:
    // The next byte of 8 bits made of the characters.
    bool raw(uint8_t* out) {
        while (bits_ < 8) {
            uint8_t c = 0;
            if (!character(&c)) return false;
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
            if (c == ':') {
                closed_ = true;
                return false;
            }
            const uint8_t v = kValues.of[c];
            if (v == 0xFF) {
                error_ =
                    "a character that is not BinHex's at byte " + std::to_string(position_ - 1);
                return false;
            }
            accumulator_ = (accumulator_ << 6 | v) & 0xFFFFFF;
            bits_ += 6;
        }
        bits_ -= 8;
        *out = static_cast<uint8_t>(accumulator_ >> bits_);
        return true;
    }

    bool character(uint8_t* c) {
        if (at_ == filled_) {
            uint32_t got = 0;
            if (!text_.readAt(position_, buffer_, sizeof buffer_, &got) || got == 0) return false;
            at_ = 0;
            filled_ = got;
        }
        *c = buffer_[at_++];
        ++position_;
        return true;
    }

    ByteSource& text_;
    uint64_t position_;
    uint8_t buffer_[4096];
    uint32_t at_ = 0, filled_ = 0;
    uint32_t accumulator_ = 0;
    int bits_ = 0;
    uint8_t last_ = 0;
    uint32_t repeat_ = 0;
    bool closed_ = false;
    std::string error_;
};

// Why the decoded stream ended early: the text's own error, or its end.
std::string Early(const Decoder& d, const char* what) {
    if (!d.error().empty()) return d.error();
    return std::string(what) + (d.closed() ? " ends at the closing colon" : " is cut short");
}

// A fork of `length` bytes and its CRC; false when the text ends first
// (what of the fork came is kept).
bool ReadFork(Decoder& d, uint64_t length, const char* name, std::vector<uint8_t>* bytes,
              Forks* forks) {
    bytes->reserve(static_cast<size_t>(std::min<uint64_t>(length, 1 << 16)));
    uint8_t b = 0;
    while (bytes->size() < length && d.next(&b)) bytes->push_back(b);
    uint8_t crc[2] = {};
    if (bytes->size() < length || !d.next(&crc[0]) || !d.next(&crc[1])) {
        if (forks->damage.empty())
            forks->damage = Early(d, (std::string("its ") + name + " fork").c_str());
        return false;
    }
    if (Crc16(bytes->data(), bytes->size()) != Be16(crc))
        forks->warnings.push_back(std::string("its ") + name + " fork's CRC does not match");
    return true;
}

}  // namespace

namespace containers {

bool FindBinHex(ByteSource& bytes, uint64_t* lineStart) {
    uint8_t head[kBinHexSearch];
    uint32_t got = 0;
    if (!bytes.readAt(0, head, sizeof head, &got)) return false;
    const std::string_view text(reinterpret_cast<const char*>(head), got);
    const size_t at = text.find(kFirstLine);
    if (at == std::string_view::npos) return false;
    *lineStart = at;
    return true;
}

}  // namespace containers

bool ReadBinHex(const std::shared_ptr<ByteSource>& bytes, const ContainerLimits& limits,
                Forks* forks) {
    uint64_t line = 0;
    if (!bytes || !containers::FindBinHex(*bytes, &line)) return false;
    // The data start after the first colon that follows the first line.
    uint64_t start = line + sizeof kFirstLine - 1;
    for (;; ++start) {
        uint8_t c = 0;
        uint32_t got = 0;
        if (!bytes->readAt(start, &c, 1, &got) || got == 0) {
            forks->damage = "no data follow its first line";
            return true;
        }
        if (c == ':') break;
    }
    Decoder d(*bytes, start + 1);
    // The header: a name of 1 to 63 bytes, a zero byte, type, creator,
    // flags, the forks' lengths, its CRC.
    uint8_t header[64 + 21];
    uint8_t nameLength = 0;
    if (!d.next(&nameLength) || nameLength < 1 || nameLength > 63) {
        forks->damage = d.error().empty() ? "its header has no file name" : d.error();
        return true;
    }
    header[0] = nameLength;
    const size_t headerBytes = 1u + nameLength + 1 + 4 + 4 + 2 + 4 + 4;
    for (size_t i = 1; i < headerBytes + 2; ++i) {
        if (!d.next(&header[i])) {
            forks->damage = Early(d, "its header");
            return true;
        }
    }
    if (Crc16(header, headerBytes) != Be16(header + headerBytes))
        forks->warnings.push_back("its header's CRC does not match");
    const uint64_t dataLength = Be32(header + headerBytes - 8);
    const uint64_t resourceLength = Be32(header + headerBytes - 4);
    if (dataLength + resourceLength > limits.maxDecoded) {
        forks->damage = "its forks (" + std::to_string(dataLength + resourceLength) +
                        " bytes) are more than a container may decode (" +
                        std::to_string(limits.maxDecoded) + ")";
        return true;
    }
    std::vector<uint8_t> data, resource;
    const bool dataWhole = ReadFork(d, dataLength, "data", &data, forks);
    if (dataWhole) ReadFork(d, resourceLength, "resource", &resource, forks);
    if (!data.empty()) forks->data = MemorySource(std::move(data));
    if (!resource.empty()) forks->resource = MemorySource(std::move(resource));
    return true;
}

}  // namespace razori::host
