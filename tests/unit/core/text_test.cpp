/*
 * Checks the text helpers on UTF-8 input: quoting for display, decoding, recognizing and trimming
 * white space, and two ways of comparing without letter case. Apart from the white space test,
 * which goes through single code points, each test is a table of inputs and expected results.
 * Several tables include malformed bytes, because those must be handled in a defined way and not
 * dropped or mistaken for real characters.
 */
#include "core/text/format.h"

#include <gtest/gtest.h>

namespace orvane::text {
namespace {

TEST(Quote, EscapesWhatCannotBeShownAsIs) {
    struct Case {
        std::string_view in, want;
    } cases[] = {
        {"", R"("")"},
        {"Click", R"("Click")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"tab\there\nnl\r\a\b\f\v", R"("tab\there\nnl\r\a\b\f\v")"},
        {std::string_view("nul\0", 4), R"("nul\x00")"},
        {"\x1b[0m", R"("\x1b[0m")"},
        {"del\x7f", R"("del\x7f")"},
        {"클릭", "\"클릭\""},
        {"\xC2\x85", R"("\u0085")"},                 // C1 control
        {"\xC2\xA0", R"("\u00a0")"},                 // no-break space
        {"\xE2\x80\xAE", R"("\u202e")"},             // right-to-left override
        {"\xEF\xBB\xBF", R"("\ufeff")"},             // byte-order mark
        {"\xF3\xA0\x80\x81", R"("\U000e0001")"},     // language tag
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji stays
        {"bad\xFF", R"("bad\xff")"},
        {"\xE2\x82", R"("\xe2\x82")"},               // truncated sequence
        {"\xC0\xAF", R"("\xc0\xaf")"},               // overlong "/"
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"},       // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(DecodeUtf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        std::string_view in;
        char32_t want;
        // Needed besides the result, because U+FFFD stands for malformed input but is also a
        // character that text can really contain.
        bool valid;
        // This is 1 for malformed input even when four bytes are there, so decoding resumes at the
        // very next byte.
        size_t advance;
    } cases[] = {
        {"A", U'A', true, 1},
        {"\xC3\xA9", 0xE9, true, 2},
        {"\xEA\xB0\x80", 0xAC00, true, 3},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, true, 4},
        {"\xF4\x90\x80\x80", 0xFFFD, false, 1},  // beyond U+10FFFF
        {"\xE0\x80\x80", 0xFFFD, false, 1},      // overlong
        {"\x80", 0xFFFD, false, 1},
        {"\xEF\xBF\xBD", 0xFFFD, true, 3},       // a real U+FFFD is fine
    };
    for (const auto& c : cases) {
        size_t i = 0;
        bool valid = false;
        EXPECT_EQ(DecodeUtf8(c.in, i, valid), c.want);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(i, c.advance);
    }
}

TEST(UnicodeSpace, IsTheWhiteSpaceProperty) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                       0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(IsUnicodeSpace(c)) << std::hex << static_cast<uint32_t>(c);
    // 0x08 and 0x0E lie just outside the range 0x09 to 0x0D. The zero-width space 0x200B is not
    // white space despite its name.
    for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x41, 0x180E, 0x200B, 0xFEFF, 0xAC00})
        EXPECT_FALSE(IsUnicodeSpace(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(TrimUnicodeSpace, TrimsBothEndsOnly) {
    struct Case {
        // Trimming goes by whole characters, not bytes: the ideographic space takes three bytes
        // and the no-break space two.
        std::string_view in, want;
    } cases[] = {
        {"  abc  ", "abc"},
        {"\tab c\t", "ab c"},
        {"\xE3\x80\x80매크로\xC2\xA0", "매크로"},  // ideographic and no-break space
        {"\xE2\x80\x83x\xE2\x80\xA9", "x"},         // em space, paragraph separator
        {"   ", ""},
        {"", ""},
        {"\xFF ", "\xFF"},  // a malformed byte is not space
    };
    for (const auto& c : cases) EXPECT_EQ(TrimUnicodeSpace(c.in), c.want) << c.in;
}

TEST(EqualFold, IgnoresLetterCaseOnly) {
    struct Case {
        // Sides of different byte length can still match: the Kelvin sign takes three bytes and k
        // one, so a length check up front would be wrong here. Malformed bytes match by value.
        std::string_view a, b;
        bool want;
    } cases[] = {
        {"localhost:8765", "LOCALHOST:8765", true},
        {"Delay_MS", "delay_ms", true},
        {"delay_ms", "delay_m", false},
        {"ÉTÉ", "été", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},  // final sigma folds with sigma
        {"МАКРОС", "макрос", true},
        {"\xE2\x84\xAA", "k", true},  // Kelvin sign
        {"\xC5\xBF", "S", true},      // long s
        {"İ", "i", false},
        {"매크로", "매크로", true},
        {"\xFF", "\xFF", true},
        {"\xFF", "\xFE", false},
        {"\xFF", "\xEF\xBF\xBD", false},  // a malformed byte is not U+FFFD
        {"a", "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

// HTTP names and tokens are ASCII: only A-Z fold.
TEST(EqualAsciiFold, FoldsAsciiLettersOnly) {
    struct Case {
        // The characters in the last case differ by 0x20, just as A and a do, so folding by that
        // bit without a range check would match them. The Kelvin string is written in two pieces
        // because e and d are hex digits and would be read as part of the escape.
        std::string_view a, b;
        bool want;
    } cases[] = {
        {"Transfer-Encoding", "transfer-encoding", true},
        {"chunked", "CHUNKED", true},
        {"chun\xE2\x84\xAA" "ed", "chunked", false},  // Kelvin sign
        {"\xC5\xBF", "s", false},                   // long s
        {"ÉTÉ", "été", false},
        {"chunked", "chunke", false},
        {"@[", "`{", false},  // neighbours of the letter ranges
    };
    for (const auto& c : cases) EXPECT_EQ(EqualAsciiFold(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace orvane::text
