/*
 * Reads UTF-8 text one code point at a time to quote, trim and compare it. DecodeUtf8 is the base
 * of Quote, TrimUnicodeSpace and EqualFold: it moves the caller's index forward on every call, by
 * one byte when the input is malformed, so their loops end on any input. Quote then picks an
 * escape or the character itself, and EqualFold compares the images that Fold gives.
 * EqualAsciiFold works on bare bytes and needs no decoding.
 */
#include "core/text/format.h"

#include <cstdint>
#include <iterator>
#include <tuple>

namespace orvane::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Both ends belong to the range.
struct Range {
    char32_t lo, hi;
};

bool InRanges(char32_t c, const Range* ranges, size_t n) {
    for (size_t k = 0; k < n; ++k)
        if (c >= ranges[k].lo && c <= ranges[k].hi) return true;
    return false;
}

// Invisible format characters that would make a quoted text misleading
// (bidirectional overrides, zero-width characters, byte-order mark, tags).
constexpr Range kFormatChars[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD},
    {0x070F, 0x070F}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// Surrogates, private use and noncharacters have no glyph of their own.
constexpr Range kNoGlyph[] = {
    {0xD800, 0xF8FF}, {0xFDD0, 0xFDEF}, {0xF0000, 0x10FFFF},
};

bool IsPrintable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c != U' ' && IsUnicodeSpace(c)) return false;
    // Catches the last two code points of each plane, which are noncharacters: 0x1FFFE & 0xFFFE is
    // 0xFFFE, and so is 0x1FFFF & 0xFFFE.
    if ((c & 0xFFFE) == 0xFFFE) return false;
    if (InRanges(c, kFormatChars, std::size(kFormatChars))) return false;
    return !InRanges(c, kNoGlyph, std::size(kNoGlyph));
}

// Writes exactly the given number of digits, highest first and zero-padded: 0x1B with 2 digits
// shifts by 4, then 0, and gives "1b".
void AppendHex(std::string& out, uint32_t v, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

// Expects a valid code point, since it checks neither surrogates nor the upper limit. U+AC00 takes
// the three-byte branch and becomes EA B0 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool AppendShortEscape(std::string& out, char32_t c) {
    switch (c) {
        case '\a': out += "\\a"; return true;
        case '\b': out += "\\b"; return true;
        case '\f': out += "\\f"; return true;
        case '\n': out += "\\n"; return true;
        case '\r': out += "\\r"; return true;
        case '\t': out += "\\t"; return true;
        case '\v': out += "\\v"; return true;
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        default: return false;
    }
}

void AppendQuotedRune(std::string& out, char32_t c) {
    // This comes before the printable test because the quote and the backslash are printable and
    // would otherwise go out unescaped.
    if (AppendShortEscape(out, c)) return;
    if (IsPrintable(c)) {
        AppendUtf8(out, c);
    } else if (c < 0x80) {
        out += "\\x";
        AppendHex(out, c, 2);
    } else if (c < 0x10000) {
        out += "\\u";
        AppendHex(out, c, 4);
    } else {
        out += "\\U";
        AppendHex(out, c, 8);
    }
}

// Each simple-case-folding orbit maps to one member (the lower-case letter),
// so two letters match when their images are equal.
char32_t FoldPair(char32_t c, char32_t lo, char32_t hi, bool upperEven) {
    // 0 means "not in this range" and lets the caller try the next one. Inside the range upper and
    // lower case alternate: with upperEven, 0x100 gives 0x101 and 0x101 stays; without it, 0x139
    // gives 0x13A.
    if (c < lo || c > hi) return 0;
    bool even = (c % 2) == 0;
    return even == upperEven ? c + 1 : c;
}

char32_t FoldLatin(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
        case 0xB5: return 0x3BC;    // micro sign ~ Greek mu
        case 0x178: return 0xFF;    // Y with diaeresis
        case 0x17F: return U's';    // long s
        case 0x212A: return U'k';   // Kelvin sign
        case 0x212B: return 0xE5;   // Angstrom sign
        case 0x1E9E: return 0xDF;   // capital sharp s
        default: break;
    }
    // Must come before the ranges below: 0x100 to 0x137 would pair these two and turn 0x130 into
    // 0x131.
    if (c == 0x130 || c == 0x131) return c;  // dotted/dotless i fold to nothing else
    for (auto [lo, hi, upperEven] : {std::tuple{0x100u, 0x137u, true}, std::tuple{0x139u, 0x148u, false},
                                     std::tuple{0x14Au, 0x177u, true}, std::tuple{0x179u, 0x17Eu, false}})
        if (char32_t f = FoldPair(c, lo, hi, upperEven)) return f;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
    return c;
}

char32_t FoldGreekCyrillic(char32_t c) {
    // The gap at 0x3A2 is an unassigned code point. Capital sigma 0x3A3 gives 0x3C3, the same
    // image as final sigma below.
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    switch (c) {
        case 0x386: return 0x3AC;
        case 0x388: case 0x389: case 0x38A: return c + 37;
        case 0x38C: return 0x3CC;
        case 0x38E: case 0x38F: return c + 63;
        case 0x3C2: return 0x3C3;  // final sigma
        case 0x3D0: return 0x3B2;
        case 0x3D1: return 0x3B8;
        case 0x3D5: return 0x3C6;
        case 0x3D6: return 0x3C0;
        case 0x3F0: return 0x3BA;
        case 0x3F1: return 0x3C1;
        case 0x3F5: return 0x3B5;
        case 0x4C0: return 0x4CF;
        default: break;
    }
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x531 && c <= 0x556) return c + 48;  // Armenian
    for (auto [lo, hi, upperEven] : {std::tuple{0x460u, 0x481u, true}, std::tuple{0x48Au, 0x4BFu, true},
                                     std::tuple{0x4C1u, 0x4CEu, false}, std::tuple{0x4D0u, 0x52Fu, true}})
        if (char32_t f = FoldPair(c, lo, hi, upperEven)) return f;
    return c;
}

char32_t Fold(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    char32_t f = FoldLatin(c);
    // A code point that neither function changes is its own image and matches only what folds to
    // it.
    return f != c ? f : FoldGreekCyrillic(c);
}

}  // namespace

bool IsUnicodeSpace(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Needs i < s.size(), as the first byte is read unchecked. A real U+FFFD in the text returns the
// same value as a malformed byte, so callers must look at valid to tell them apart.
char32_t DecodeUtf8(std::string_view s, size_t& i, bool& valid) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    valid = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // A length of 0 marks a continuation byte, 0x80 to 0xBF, which cannot start a character.
    int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    char32_t c = len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
    // The length test comes before the loop reads further bytes, so a character cut off at the end
    // of the text is malformed and not read past.
    bool ok = len != 0 && b0 <= 0xF4 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
        unsigned char b = byte(i + k);
        ok = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
    }
    // Smallest code point for each length, which rejects overlong forms: C0 AF decodes to 0x2F,
    // below the 0x80 that two bytes require.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok) ok = c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
        valid = false;
        // Skipping one byte lets decoding resume at the next possible start: E2 82 41 gives two
        // malformed bytes and then "A".
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (size_t i = 0; i < s.size();) {
        // DecodeUtf8 moves i on, so the start is kept to find the raw byte again when it is
        // malformed.
        size_t start = i;
        bool valid = false;
        char32_t c = DecodeUtf8(s, i, valid);
        if (!valid) {
            out += "\\x";
            AppendHex(out, static_cast<unsigned char>(s[start]), 2);
            continue;
        }
        AppendQuotedRune(out, c);
    }
    out += '"';
    return out;
}

std::string_view TrimUnicodeSpace(std::string_view s) {
    // begin equal to s.size() means no character to keep has been seen yet. For " a b " begin
    // becomes 1 and end goes from 2 to 4, leaving "a b"; text of spaces alone leaves begin above
    // end and gives an empty view. The result points into s and lives no longer than its text.
    size_t begin = s.size(), end = 0;
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        bool valid = false;
        char32_t c = DecodeUtf8(s, i, valid);
        // A malformed byte is not a space, so it is kept.
        if (valid && IsUnicodeSpace(c)) continue;
        if (begin == s.size()) begin = start;
        end = i;
    }
    return begin < end ? s.substr(begin, end - begin) : std::string_view{};
}

bool EqualAsciiFold(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // ASCII folding never changes the length, so unequal sizes cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool EqualFold(std::string_view a, std::string_view b) {
    // Each text has its own index because equal letters can differ in length: the Kelvin sign
    // takes three bytes and matches the one-byte "k". Sizes are therefore not compared first.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t ai = i, bj = j;
        bool va = false, vb = false;
        char32_t ca = DecodeUtf8(a, i, va);
        char32_t cb = DecodeUtf8(b, j, vb);
        if (!va || !vb) {
            // Malformed bytes match only the same malformed byte.
            if (va != vb || a[ai] != b[bj]) return false;
            continue;
        }
        if (ca != cb && Fold(ca) != Fold(cb)) return false;
    }
    // If one text ended first, it is only a prefix of the other and does not match.
    return i == a.size() && j == b.size();
}

}  // namespace orvane::text
