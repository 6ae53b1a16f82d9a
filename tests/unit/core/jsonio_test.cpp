/*
 * Pins down the JSON layer: which text its parsers accept, the exact text its writer gives, and
 * how its readers take typed values out of a parsed tree. ParseFirst stops after one value, while
 * ParseWhole allows nothing but white space after it, and both apply the nesting limit. The
 * readers return a status that tests true on failure, so EXPECT_FALSE means the value was taken.
 * Member and the readers are meant to be chained: a null pointer from a lookup is a valid input
 * for ReadInt and ReadNumberMap.
 */
#include "core/jsonio/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::jsonio {
namespace {

// A bad literal is recorded as a failure and the test goes on with a default Json, because a
// failed result holds no value to dereference.
Json Parsed(std::string_view text) {
    auto r = ParseWhole(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r : Json();
}

TEST(ParseFirst, EmptyInputIsEof) {
    for (std::string_view in : {"", " ", "\r\n\t "}) {
        auto r = ParseFirst(in);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "EOF");
    }
}

TEST(ParseFirst, ReadsOnlyTheFirstValue) {
    struct Case {
        std::string_view in;
        std::string_view want;
    } cases[] = {
        {R"({"a":1}{"a":2})", R"({"a":1})"},
        {R"( [1,2] trailing garbage )", "[1,2]"},
        {R"("text" 3)", R"("text")"},
        {"{\"a\":1}\n{not json", R"({"a":1})"},
    };
    for (const auto& c : cases) {
        auto r = ParseFirst(c.in);
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().message();
        EXPECT_EQ(*r, Parsed(c.want)) << c.in;
    }
}

TEST(ParseFirst, MalformedFirstValueFailsWithTheReadersMessage) {
    for (std::string_view in : {"{", "{\"a\":}", "nul", "[1,]", "\"\xFF\""}) {
        auto r = ParseFirst(in);
        ASSERT_FALSE(r.ok()) << in;
        EXPECT_TRUE(r.error().message().starts_with("json: parse error")) << r.error().message();
        // The JSON library starts its own messages with an exception tag, which must not reach the
        // caller.
        EXPECT_EQ(r.error().message().find("[json.exception"), std::string::npos);
    }
}

TEST(ParseFirst, NestingIsReadUpToItsLimit) {
    // Builds balanced arrays around inner, for example a depth of 2 around 1 gives [[1]].
    auto nested = [](size_t depth, std::string_view inner = "") {
        return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
    };
    const std::string tooDeep = "json: nested deeper than " + std::to_string(maxNesting) + " levels";
    // Objects count as levels too: one object around maxNesting - 1 arrays is exactly at the
    // limit, and one more array is over it. The two million open brackets are never closed, yet
    // the error must be the one about depth, so the limit has to act before the parser complains
    // about the missing end.
    struct Case {
        std::string in;
        bool ok;
    } cases[] = {
        {nested(maxNesting), true},
        {nested(maxNesting + 1), false},
        {std::string(2 * 1024 * 1024, '['), false},
        {"{\"a\":" + nested(maxNesting - 1) + "}", true},
        {"{\"a\":" + nested(maxNesting) + "}", false},
        // Brackets in strings, escaped quotes included, and after the first value do not count.
        {nested(maxNesting, "\"[[[\\\"[[[\""), true},
        {"[1] " + nested(maxNesting + 1), true},
        {"1 " + nested(maxNesting + 1), true},
    };
    for (const auto& c : cases) {
        auto r = ParseFirst(c.in);
        EXPECT_EQ(r.ok(), c.ok) << c.in.substr(0, 40) << "... of " << c.in.size();
        if (!c.ok && !r.ok()) {
            EXPECT_EQ(r.error().message(), tooDeep);
        }
    }
    EXPECT_FALSE(ParseWhole(nested(maxNesting + 1)).ok());
}

// The largest double is about 1.8e308, so 1e400 has to fail and not turn into infinity.
TEST(ParseWhole, NumbersBeyondDoubleRangeFail) {
    auto r = ParseWhole("[1e400]");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "json: number overflow parsing '1e400'");
}

TEST(ParseWhole, RejectsAnythingAfterTheValue) {
    EXPECT_TRUE(ParseWhole(" {\"a\":1} \n").ok());
    EXPECT_FALSE(ParseWhole("{\"a\":1} {}").ok());
    EXPECT_FALSE(ParseWhole("").ok());
}

// Members come out in the order they were added: version leads, although empty would sort before
// it. The indented layout keeps empty arrays and objects on one line.
TEST(Write, CompactAndIndentedLayouts) {
    OJson v = OJson::object();
    v["version"] = 3;
    v["events"] = OJson::array({OJson{{"type", "move"}, {"delay_ms", 0}}});
    v["empty"] = OJson::array();
    v["none"] = OJson::object();
    EXPECT_EQ(Write(v, Layout::Compact),
              R"({"version":3,"events":[{"type":"move","delay_ms":0}],"empty":[],"none":{}})");
    EXPECT_EQ(Write(v, Layout::Indented),
              "{\n"
              "  \"version\": 3,\n"
              "  \"events\": [\n"
              "    {\n"
              "      \"type\": \"move\",\n"
              "      \"delay_ms\": 0\n"
              "    }\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"none\": {}\n"
              "}");
}

// Angle brackets and ampersands are escaped so that the text can stand inside HTML, and U+2028 and
// U+2029 because older JavaScript treats them as line ends. Other valid non-ASCII text stays as it
// is. An invalid byte becomes U+FFFD, one for each of the two in the last row.
TEST(Write, EscapesStringsForSafeEmbedding) {
    struct Case {
        std::string_view in, want;
    } cases[] = {
        {"<b>&</b>", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\r\t\b\f\x01\x1f", R"("\n\r\t\b\f\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"매크로 é", "\"매크로 é\""},
        {"bad\xFF\xC0!", R"("bad\ufffd\ufffd!")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(OJson(std::string(c.in)), Layout::Compact), c.want);
        // Only the syntax is checked here. The last row could not compare equal, as its invalid
        // bytes were replaced on writing.
        auto back = ParseWhole(c.want);
        ASSERT_TRUE(back.ok()) << c.want;
    }
    EXPECT_EQ(Write(OJson{{"<key>", 1}}, Layout::Compact), R"({"\u003ckey\u003e":1})");
}

// Plain digits are used from 0.000001 up to 1e20, and an exponent just outside, at 1e-7 and 1e21.
// JSON has no infinity, so it is written as null and left out of the reading back below.
TEST(Write, NumbersInTheirShortestForm) {
    struct Case {
        double in;
        std::string_view want;
    } cases[] = {
        {600.0, "600"}, {0.5, "0.5"}, {10000.0, "10000"}, {0.1, "0.1"},
        {100000.0, "100000"}, {-2.25, "-2.25"}, {1e20, "100000000000000000000"},
        {1e21, "1e+21"}, {1e-7, "1e-7"}, {0.000001, "0.000001"}, {1.5e-10, "1.5e-10"},
        {0.0, "0"}, {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(OJson(c.in), Layout::Compact), c.want);
        if (std::isfinite(c.in)) {
            EXPECT_EQ(Parsed(c.want).get<double>(), c.in) << c.want;
        }
    }
    EXPECT_EQ(Write(OJson(int64_t{-9223372036854775807 - 1}), Layout::Compact),
              "-9223372036854775808");
    EXPECT_EQ(Write(OJson(true), Layout::Compact), "true");
    EXPECT_EQ(Write(OJson(nullptr), Layout::Compact), "null");
}

TEST(Member, ExactKeyFirstThenLetterCaseIgnored) {
    // The exact key must win even though Delay_MS comes first in the text. A member that holds
    // null is treated like a missing one, so callers need only one check.
    Json o = Parsed(R"({"Delay_MS": 1, "delay_ms": 2, "TYPE": "t", "x": null})");
    ASSERT_NE(Member(o, "delay_ms"), nullptr);
    EXPECT_EQ(Member(o, "delay_ms")->get<int64_t>(), 2);
    ASSERT_NE(Member(o, "type"), nullptr);
    EXPECT_EQ(Member(o, "type")->get<std::string>(), "t");
    EXPECT_EQ(Member(o, "x"), nullptr);
    EXPECT_EQ(Member(o, "missing"), nullptr);
    EXPECT_EQ(Member(Parsed("[1]"), "x"), nullptr);
}

// The spelling decides, not the value: 1.0 and 1e2 are whole numbers but are refused for being
// written as fractions or exponents. 18446744073709551615 fits an unsigned 64-bit integer and
// still fails, since the target is signed.
TEST(ReadInt, OnlyWholeNumbersThatFitIn64Bits) {
    struct Case {
        std::string_view json;
        bool ok;
        int64_t want;
    } cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"42", true, 42},
        {"-42", true, -42},
        {"9223372036854775807", true, 9223372036854775807},
        {"-9223372036854775808", true, -9223372036854775807 - 1},
        {"9223372036854775808", false, 0},
        {"18446744073709551615", false, 0},
        {"-9223372036854775809", false, 0},
        {"1.0", false, 0},
        {"1.5", false, 0},
        {"1e2", false, 0},
        {"1E0", false, 0},
        {"\"1\"", false, 0},
        {"true", false, 0},
        {"[]", false, 0},
        {"{}", false, 0},
    };
    for (const auto& c : cases) {
        Json v = Parsed(c.json);
        // Starting from 7 shows that a failed read leaves the target alone.
        int64_t out = 7;
        Status err = ReadInt(&v, "delay_ms", out);
        EXPECT_EQ(!err, c.ok) << c.json;
        EXPECT_EQ(out, c.ok ? c.want : 7) << c.json;
        if (err) {
            EXPECT_NE(err->message().find("\"delay_ms\""), std::string::npos) << err->message();
        }
    }
    int64_t untouched = 5;
    // No value is not an error: the target keeps its default, which makes optional members work
    // when Member finds nothing.
    EXPECT_FALSE(ReadInt(nullptr, "x", untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(ReadString, OnlyFromStrings) {
    std::string out = "keep";
    for (std::string_view bad : {"1", "true", "[\"a\"]", "{}"}) {
        Json v = Parsed(bad);
        Status err = ReadString(&v, "type", out);
        ASSERT_TRUE(err) << bad;
        EXPECT_EQ(out, "keep");
    }
    Json v = Parsed(R"("\u003cok\u003e")");
    EXPECT_FALSE(ReadString(&v, "type", out));
    EXPECT_EQ(out, "<ok>");
    Json n = Parsed("2");
    EXPECT_EQ(ReadString(&n, "type", out)->message(), R"(json: "type" must be a string, not number)");
}

TEST(ReadDoubleAndBool, AcceptTheirOwnTypesOnly) {
    double d = 0;
    Json whole = Parsed("600"), frac = Parsed("0.25"), text = Parsed("\"1\"");
    EXPECT_FALSE(ReadDouble(&whole, "v", d));
    EXPECT_EQ(d, 600);
    EXPECT_FALSE(ReadDouble(&frac, "v", d));
    EXPECT_EQ(d, 0.25);
    EXPECT_TRUE(ReadDouble(&text, "v", d));
    bool b = false;
    Json t = Parsed("true"), one = Parsed("1");
    EXPECT_FALSE(ReadBool(&t, "v", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ReadBool(&one, "v", b));
}

// Unlike Member, the map keeps letter case, so A and b stay as written, and a null value is stored
// as 0 instead of being skipped.
TEST(ReadNumberMap, ReadsNumbersByExactKey) {
    std::optional<std::map<std::string, double>> out;
    Json v = Parsed(R"({"b": 2, "A": 0.5, "z": null})");
    ASSERT_FALSE(ReadNumberMap(&v, "settings", out));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, (std::map<std::string, double>{{"A", 0.5}, {"b", 2}, {"z", 0}}));

    // A null pointer clears the map from the read before, where ReadInt would have kept its
    // target.
    ReadNumberMap(nullptr, "settings", out);
    EXPECT_FALSE(out.has_value());
    for (std::string_view bad : {R"({"a": "1"})", "[1]", "3"}) {
        Json b = Parsed(bad);
        EXPECT_TRUE(ReadNumberMap(&b, "settings", out)) << bad;
    }
}

TEST(ExpectObject, NullCountsAsEmptyObject) {
    EXPECT_FALSE(ExpectObject(Parsed("{}"), "x"));
    EXPECT_FALSE(ExpectObject(Parsed("null"), "x"));
    auto err = ExpectObject(Parsed("[]"), "the workspace");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "json: the workspace must be an object, not array");
}

}  // namespace
}  // namespace orvane::jsonio
