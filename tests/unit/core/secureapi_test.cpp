/*
 * Checks which requests MutationGuard lets through and how AllowedHost, ParseMediaType and
 * ConstantTimeEqual judge their input. The table of guard cases starts from the headers of
 * ValidHeaders, changes one thing and passes the map through Lookup, which turns it into the
 * callback the guard asks for headers. A refusal can therefore be traced to that one change. The
 * other functions are called directly with text.
 */
#include "core/secureapi/guard.h"

#include <gtest/gtest.h>

#include "core/text/format.h"

namespace orvane::secureapi {
namespace {

// Compared as text, so 08765 does not match although it is the same number.
constexpr std::string_view kPort = "8765";
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Letter case in the name is ignored, but the rest must match exactly: the port is required, and a
// trailing dot, a space at either end or the IPv6 loopback address is refused.
TEST(AllowedHost, OnlyTheLoopbackNamesWithThePort) {
    struct Case {
        std::string_view host;
        bool want;
    } cases[] = {
        {"127.0.0.1:8765", true},
        {"localhost:8765", true},
        {"LOCALHOST:8765", true},
        {"LocalHost:8765", true},
        {"localhost", false},
        {"127.0.0.1", false},
        {"127.0.0.1:08765", false},
        {"127.0.0.1:876", false},
        {"[::1]:8765", false},
        {"127.0.0.2:8765", false},
        {"evil.example:8765", false},
        {"localhost.:8765", false},
        {"localhost:8765 ", false},
        {" localhost:8765", false},
        {"localhost:8766", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedHost(c.host, kPort), c.want) << c.host;
}

using Headers = std::map<std::string, std::string>;

// Adapts a header map to the callback MutationGuard takes. The closure holds a reference, so the
// map must outlive it; pass a named map, not a temporary.
HeaderLookup Lookup(const Headers& headers) {
    return [&headers](std::string_view name) -> std::optional<std::string> {
        for (const auto& [k, v] : headers)
            if (text::EqualFold(k, name)) return v;
        // A missing header gives nullopt, one sent without a value an empty string; the cases
        // below test the two separately.
        return std::nullopt;
    };
}

// Has no Origin and no Sec-Fetch-Site, so the unchanged request also shows that the guard accepts
// their absence.
Headers ValidHeaders() {
    return {{"Host", "127.0.0.1:8765"},
            {"X-Macro-Token", std::string(kToken)},
            {"Content-Type", "application/json"}};
}

TEST(MutationGuard, EachRuleAlone) {
    struct Case {
        const char* what;
        std::string method = "POST";
        Headers set = {};
        std::vector<std::string> drop = {};
        // The token the guard expects, not the one sent. The case with an empty expected token
        // sends an empty one too, so the two are equal and the request must still be refused.
        std::string token = std::string(kToken);
        bool want = false;
    } cases[] = {
        {.what = "valid", .want = true},
        {.what = "method lower case", .method = "post"},
        {.what = "method GET", .method = "GET"},
        {.what = "host LOCALHOST", .set = {{"Host", "LOCALHOST:8765"}}, .want = true},
        {.what = "host other", .set = {{"Host", "attacker.example:8765"}}},
        {.what = "host missing", .drop = {"Host"}},
        {.what = "expected token empty", .set = {{"X-Macro-Token", ""}}, .token = ""},
        {.what = "token missing", .drop = {"X-Macro-Token"}},
        {.what = "token case differs", .set = {{"X-Macro-Token", "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"}}},
        {.what = "token prefix", .set = {{"X-Macro-Token", std::string(kToken.substr(0, 63))}}},
        {.what = "content type charset", .set = {{"Content-Type", "application/json; charset=utf-8"}}, .want = true},
        {.what = "content type mixed case", .set = {{"Content-Type", "Application/JSON"}}, .want = true},
        {.what = "content type text", .set = {{"Content-Type", "text/plain"}}},
        {.what = "content type missing", .drop = {"Content-Type"}},
        {.what = "content type garbage", .set = {{"Content-Type", "application/json; charset"}}},
        {.what = "content type json suffix", .set = {{"Content-Type", "application/jsonx"}}},
        {.what = "origin own", .set = {{"Origin", "http://127.0.0.1:8765"}}, .want = true},
        {.what = "origin localhost", .set = {{"Origin", "http://LocalHost:8765"}}, .want = true},
        {.what = "origin empty", .set = {{"Origin", ""}}, .want = true},
        {.what = "origin null", .set = {{"Origin", "null"}}},
        {.what = "origin trailing slash", .set = {{"Origin", "http://127.0.0.1:8765/"}}},
        {.what = "origin https", .set = {{"Origin", "https://127.0.0.1:8765"}}},
        {.what = "origin other", .set = {{"Origin", "http://evil.example"}}},
        {.what = "fetch same-origin", .set = {{"Sec-Fetch-Site", "same-origin"}}, .want = true},
        {.what = "fetch empty", .set = {{"Sec-Fetch-Site", ""}}, .want = true},
        {.what = "fetch same-site", .set = {{"Sec-Fetch-Site", "same-site"}}},
        {.what = "fetch cross-site", .set = {{"Sec-Fetch-Site", "cross-site"}}},
        {.what = "fetch none", .set = {{"Sec-Fetch-Site", "none"}}},
        {.what = "fetch upper case", .set = {{"Sec-Fetch-Site", "Same-Origin"}}},
    };
    for (const auto& c : cases) {
        Headers h = ValidHeaders();
        // A key must be spelled as in ValidHeaders to replace its value; another spelling would
        // add a second entry.
        for (const auto& [k, v] : c.set) h[k] = v;
        for (const auto& k : c.drop) h.erase(k);
        EXPECT_EQ(MutationGuard(c.method, Lookup(h), c.token, kPort), c.want) << c.what;
    }
}

TEST(MutationGuard, HeaderNamesAreMatchedWithoutCase) {
    Headers h = {{"host", "localhost:8765"}, {"x-macro-token", std::string(kToken)},
                 {"CONTENT-TYPE", "application/json"}};
    EXPECT_TRUE(MutationGuard("POST", Lookup(h), kToken, kPort));
}

TEST(MutationGuard, ChecksStopAtTheFirstFailure) {
    // A refused method never looks at a single header.
    std::vector<std::string> asked;
    // Records each name asked for and reports it missing, so the first header the guard requires
    // is also where it fails.
    HeaderLookup spy = [&](std::string_view name) -> std::optional<std::string> {
        asked.emplace_back(name);
        return std::nullopt;
    };
    EXPECT_FALSE(MutationGuard("PUT", spy, kToken, kPort));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(MutationGuard("POST", spy, kToken, kPort));
    // The list was still empty after the PUT call, so it belongs to the POST call alone: once Host
    // was missing, no further header was looked up.
    EXPECT_EQ(asked, std::vector<std::string>{"Host"});
}

// The type and the parameter names come back in lower case while values keep theirs: CHARSET=UTF-8
// yields charset with the value UTF-8. Names are compared after that folding, so a=1; A=2 counts
// as a duplicate and is refused.
TEST(ParseMediaType, TypeAndParameters) {
    struct Case {
        std::string_view in;
        bool ok;
        std::string type = "";
        std::map<std::string, std::string> params = {};
    } cases[] = {
        {"application/json", true, "application/json"},
        {"Application/JSON", true, "application/json"},
        {"application/json; charset=utf-8", true, "application/json", {{"charset", "utf-8"}}},
        {"application/json;CHARSET=UTF-8", true, "application/json", {{"charset", "UTF-8"}}},
        {"application/json ; charset = utf-8", false},
        {"text/plain;a=1; b=\"x \\\"y\\\"\"", true, "text/plain", {{"a", "1"}, {"b", "x \"y\""}}},
        {"application/json;", true, "application/json"},
        {"  application/json  ", true, "application/json"},
        {"application/vnd.api+json", true, "application/vnd.api+json"},
        {"application", false},
        {"application/", false},
        {"/json", false},
        {"application/json/x", false},
        {"application /json", false},
        {"application/json; charset", false},
        {"application/json; charset=", false},
        {"application/json; charset=\"utf-8", false},
        {"application/json; a=1; A=2", false},
        {"application/json, text/plain", false},
        {"application/json; =x", false},
        {"appli\xC3\xA9/json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto r = ParseMediaType(c.in);
        // Has to be an ASSERT, because the lines below read through r, which holds no value after
        // a refusal.
        ASSERT_EQ(r.ok(), c.ok) << c.in;
        if (!c.ok) continue;
        EXPECT_EQ(r->type, c.type) << c.in;
        EXPECT_EQ(r->params, c.params) << c.in;
    }
}

TEST(ConstantTimeEqual, ComparesBytes) {
    EXPECT_TRUE(ConstantTimeEqual("", ""));
    EXPECT_TRUE(ConstantTimeEqual(kToken, std::string(kToken)));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "ABC"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
    // The explicit length keeps the NUL byte, so two bytes are compared with one. A comparison
    // that stopped at NUL would call them equal.
    EXPECT_FALSE(ConstantTimeEqual(std::string_view("a\0", 2), "a"));
}

}  // namespace
}  // namespace orvane::secureapi
