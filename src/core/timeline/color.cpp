/*
 * Converts a colour between its text, its three channels and the 32-bit Windows value, and
 * compares two colours channel by channel. Nothing here keeps state; LowerColor is simply a parse
 * followed by a format.
 */
#include "core/timeline/color.h"

#include <cstdlib>

namespace orvane::timeline {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bound is inclusive, and a negative tolerance matches nothing, not even equal channels.
bool within(uint8_t a, uint8_t b, int64_t tolerance) { return std::abs(int{a} - int{b}) <= tolerance; }

}  // namespace

std::optional<Rgb> ParseColor(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    uint8_t channels[3];
    // Channel i takes its digits from positions 1 + 2i and 2 + 2i, so green (i = 1) reads text[3]
    // and text[4].
    for (int i = 0; i < 3; ++i) {
        const int hi = hexDigit(text[1 + 2 * i]), lo = hexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return Rgb{channels[0], channels[1], channels[2]};
}

std::string FormatColor(Rgb c) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (uint8_t v : {c.r, c.g, c.b}) {
        out += digits[v >> 4];
        out += digits[v & 0xF];
    }
    return out;
}

std::string LowerColor(std::string text) {
    if (auto c = ParseColor(text)) return FormatColor(*c);
    return text;
}

Rgb FromColorref(uint32_t colorref) {
    return {static_cast<uint8_t>(colorref & 0xFF), static_cast<uint8_t>((colorref >> 8) & 0xFF),
            static_cast<uint8_t>((colorref >> 16) & 0xFF)};
}

// Red sits in the lowest byte: channels 0x12, 0x34, 0x56 give 0x563412.
uint32_t ToColorref(Rgb c) { return c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16); }

bool ColorMatches(Rgb want, Rgb seen, int64_t tolerance) {
    return within(want.r, seen.r, tolerance) && within(want.g, seen.g, tolerance) &&
           within(want.b, seen.b, tolerance);
}

}  // namespace orvane::timeline
