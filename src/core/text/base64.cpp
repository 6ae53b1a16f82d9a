/*
 * Turns bytes into padded Base64 text and back. Both directions rest on one alphabet string: the
 * encoder indexes it directly, the decoder uses a reverse table built from it at compile time.
 */
#include "core/text/base64.h"

#include <array>
#include <cstdint>

namespace orvane::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> decodeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kDecode = decodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    // One or two bytes remain, set at the high end of a 24-bit group with zeros below. A lone 0x4D
    // gives the values 19 and 16, so "TQ==".
    if (const size_t rest = bytes.size() - i) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4) return std::nullopt;
    // Counting stops at two, so a third "=" is looked up like any character and refused: its table
    // entry is -1.
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(Base64DecodedSize(text.size()));
    uint32_t v = 0;
    int bits = 0;
    for (size_t i = 0; i < text.size() - pad; ++i) {
        const int8_t d = kDecode[static_cast<uint8_t>(text[i])];
        if (d < 0) return std::nullopt;
        // Old bits may fall off the top of the unsigned v: at most the low 12 are still needed
        // here.
        v = (v << 6) | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    // What is left over must be the padding's zero bits.
    if ((v & ((1u << bits) - 1)) != 0) return std::nullopt;
    if (pad && (text.size() - pad) % 4 == 1) return std::nullopt;
    return out;
}

}  // namespace orvane::text
