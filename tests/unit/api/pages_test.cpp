// The page files at the site root: content types, redirect, HEAD and ranges.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/pages.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

// Reads in binary mode so that the bytes compare equal to a served body on any platform. A file
// that cannot be opened gives nullopt, which keeps a missing file apart from an empty one.
std::optional<std::string> webFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORVANE_WEB_DIR) / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using ApiPagesTest = ApiTest;

// The page files as the folder holds them now (hidden files are not the page's).
std::vector<std::string> webFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_WEB_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with(".")) names.push_back(name);
    }
    // Directory iteration has no fixed order, so the names are sorted to compare with the sorted
    // list of embedded names.
    std::sort(names.begin(), names.end());
    return names;
}

// Every file of web/, and no other, is embedded and served whole with the
// type its kind needs. A new kind of file fails here until it has its type.
TEST_F(ApiPagesTest, EachPageFileIsServedWithItsType) {
    const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
    };
    const std::vector<std::string> names = webFolder();
    ASSERT_FALSE(names.empty()) << ORVANE_WEB_DIR;
    std::vector<std::string> embedded;
    for (const api::PageFile& file : api::embeddedPages()) embedded.emplace_back(file.name);
    std::sort(embedded.begin(), embedded.end());
    // Both lists are sorted, so the order of embedding does not matter, while a missing, extra or
    // doubled name fails.
    EXPECT_EQ(embedded, names) << "the embedded page files are not the files of web/ (rebuild)";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Stays empty when no extension matches, which is how an unknown kind of file is caught
        // below.
        std::string_view type;
        for (const auto& [ext, t] : types)
            if (name.ends_with(ext)) type = t;
        EXPECT_FALSE(type.empty()) << "no content type is known for this kind of page file";
        // The index is asked for as "/" because its own name answers with a redirect instead of
        // the page.
        Reply reply = get(name == "index.html" ? "/" : "/" + name);
        EXPECT_EQ(reply.status, 200);
        // webFile gives an optional; if the file could not be read, nullopt equals no body and the
        // check fails.
        EXPECT_EQ(reply.body, webFile(name));
        EXPECT_EQ(reply.header("Content-Type"), type);
        expectSecurityHeaders(reply);
    }
}

// The page's script keeps its address: index.html loads /app.js alone, and
// app.js adds every other script of web/ by name (each still served under it).
TEST_F(ApiPagesTest, ThePageScriptIsAtItsOldAddressAndAddsEveryPart) {
    auto index = webFile("index.html");
    auto script = webFile("app.js");
    ASSERT_TRUE(index && script) << "web/index.html or web/app.js is missing";
    Reply reply = get("/app.js");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, *script);
    EXPECT_EQ(reply.header("Content-Type"), "text/javascript; charset=utf-8");
    size_t tags = 0;
    for (size_t at = index->find("<script"); at != std::string::npos; at = index->find("<script", at + 1)) ++tags;
    EXPECT_EQ(tags, 1u);
    EXPECT_NE(index->find("<script src=\"app.js\" defer></script>"), std::string::npos);
    for (const std::string& name : webFolder()) {
        if (!name.ends_with(".js") || name == "app.js") continue;
        SCOPED_TRACE(name);
        EXPECT_NE(script->find("'" + name + "'"), std::string::npos) << "app.js does not add this part";
        EXPECT_EQ(get("/" + name).status, 200);
    }
}

// The .ico path answers with the bytes of favicon.svg and the SVG type, so the type follows the
// content sent and not the extension asked for.
TEST_F(ApiPagesTest, TheBrowsersIconRequestGetsThePagesMark) {
    auto mark = webFile("favicon.svg");
    ASSERT_TRUE(mark) << "web/favicon.svg is missing";
    Reply icon = get("/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.body, *mark);
    EXPECT_EQ(icon.header("Content-Type"), "image/svg+xml");
    expectSecurityHeaders(icon);
}

TEST_F(ApiPagesTest, TheRootIsTheIndexAndTheIndexRedirectsToTheRoot) {
    auto index = webFile("index.html");
    if (!index) GTEST_SKIP() << "web/index.html is not there";
    // The root gives the page under POST and PUT too, whatever body comes with the request.
    for (std::string method : {"GET", "POST", "PUT"}) {
        SCOPED_TRACE(method);
        Reply root = send({method, "/", {}, "{}"});
        EXPECT_EQ(root.status, 200);
        EXPECT_EQ(root.body, *index);
        expectSecurityHeaders(root);
    }
    Reply moved = get("/index.html");
    EXPECT_EQ(moved.status, 301);
    // The target is relative: resolved against /index.html it gives the folder itself, so it names
    // no host or port.
    EXPECT_EQ(moved.header("Location"), "./");
    expectSecurityHeaders(moved);
}

TEST_F(ApiPagesTest, HeadGivesTheHeadersOnly) {
    auto index = webFile("index.html");
    if (!index) GTEST_SKIP() << "web/index.html is not there";
    Reply head = send({"HEAD", "/", {}, ""});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // The length is that of the page a GET would send, though the body here is empty.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(index->size()));
    EXPECT_EQ(head.header("Content-Type"), "text/html; charset=utf-8");
    expectSecurityHeaders(head);
}

// One Range header and the slice of the page it must give; for a 200 answer the slice is the whole
// page.
struct RangeCase {
    std::string range;
    int status;
    size_t start, length;  // of the answer's body
};

TEST_F(ApiPagesTest, ASingleRangeIsHonoured) {
    auto index = webFile("index.html");
    // The cases reach byte 90 and count back from the end, so a page under 100 bytes could not
    // hold them and the test is skipped.
    if (!index || index->size() < 100) GTEST_SKIP() << "web/index.html is not there";
    const size_t n = index->size();
    // With a page of 1000 bytes, "bytes=-5" gives start 995 and length 5, and "bytes=90-99999999"
    // is cut at the end to length 910. Two separate ranges in one header are not answered in
    // parts: the whole page comes with 200.
    const RangeCase cases[] = {
        {"bytes=0-9", 206, 0, 10},   {"bytes=10-", 206, 10, n - 10}, {"bytes=-5", 206, n - 5, 5},
        {"bytes=5-5", 206, 5, 1},    {"bytes=90-99999999", 206, 90, n - 90},
        {"bytes=0-1,5-6", 200, 0, n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        Reply reply = get("/", {{"Range", c.range}});
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, index->substr(c.start, c.length));
        if (c.status == 206) {
            // Content-Range names the last byte inclusively, hence the minus one: start 10 and
            // length 990 of 1000 read "bytes 10-999/1000".
            EXPECT_EQ(reply.header("Content-Range"),
                      "bytes " + std::to_string(c.start) + "-" +
                          std::to_string(c.start + c.length - 1) + "/" + std::to_string(n));
        }
        expectSecurityHeaders(reply);
    }
    Reply unsatisfiable = get("/", {{"Range", "bytes=" + std::to_string(n) + "-"}});
    expectError(unsatisfiable, 416, "invalid range: failed to overlap");
    EXPECT_EQ(unsatisfiable.header("Content-Range"), "bytes */" + std::to_string(n));
    // With this If-Range value the Range is set aside and the whole page is sent, so a client
    // cannot join pieces of two different contents.
    Reply ifRange = get("/", {{"Range", "bytes=0-9"}, {"If-Range", "\"some-tag\""}});
    EXPECT_EQ(ifRange.status, 200);
    EXPECT_EQ(ifRange.body, *index);
}

TEST_F(ApiPagesTest, RangesNeverCutAnApiAnswer) {
    // Ranges belong to the page files; an API answer comes whole with 200 and without
    // Content-Range, even when a range is asked for.
    Reply reply = get("/api/health", {{"Range", "bytes=0-3"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"name\":\"Orvane\",\"ready\":true,\"version\":\"7.0.0-beta1\"}\n");
    EXPECT_FALSE(reply.header("Content-Range"));
}

TEST_F(ApiPagesTest, AMalformedRequestStillGetsAPlainAnswer) {
    // The last byte lies before the first, so the header is malformed and not just out of reach;
    // it gets 416 too, as plain text.
    Reply reply = get("/", {{"Range", "bytes=9-1"}});
    EXPECT_EQ(reply.status, 416);
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    expectSecurityHeaders(reply);
}

// What parseRange must say of a header. With both flags false and no range, the content is to be
// sent whole.
struct ParseCase {
    std::string header;
    bool invalid, unsatisfiable;
    std::optional<api::ByteRange> range;
};

TEST(ApiParseRange, FollowsTheByteRangeRules) {
    using R = api::ByteRange;
    // All cases are for content of 10 bytes. A suffix longer than that is cut to the whole, so
    // "bytes=-100" gives start 0 and length 10. Ranges past the end are dropped first:
    // "bytes=10-12,2-3" leaves only 2-3, start 2 and length 2. If none is left the header is
    // unsatisfiable, and if two are left no range is given. Empty list items and blanks around
    // numbers are allowed, a sign before a number is not.
    const ParseCase cases[] = {
        {"", false, false, std::nullopt},
        {"bytes=0-0", false, false, R{0, 1}},
        {"bytes= 2 - 4 ", false, false, R{2, 3}},
        {"bytes=-100", false, false, R{0, 10}},
        {"bytes=8-", false, false, R{8, 2}},
        {"bytes=,3-4,", false, false, R{3, 2}},
        {"bytes=10-", false, true, std::nullopt},
        {"bytes=-0", false, true, std::nullopt},
        {"bytes=10-12,20-", false, true, std::nullopt},
        {"bytes=10-12,2-3", false, false, R{2, 2}},
        {"bytes=0-4,5-9", false, false, std::nullopt},
        {"bytes=0-9,0-9", false, false, std::nullopt},
        {"bytes=", false, false, std::nullopt},
        {"bytes=4-2", true, false, std::nullopt},
        {"bytes=a-2", true, false, std::nullopt},
        {"bytes=--2", true, false, std::nullopt},
        {"bytes=-", true, false, std::nullopt},
        {"bytes=+1-2", true, false, std::nullopt},
        {"items=0-1", true, false, std::nullopt},
        {"bytes=1", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        api::RangeAnswer answer = api::parseRange(c.header, 10);
        EXPECT_EQ(answer.invalid, c.invalid);
        EXPECT_EQ(answer.unsatisfiable, c.unsatisfiable);
        // Stops the test on a mismatch, since the lines below read answer.range and need it to
        // hold a value.
        ASSERT_EQ(answer.range.has_value(), c.range.has_value());
        if (c.range) {
            EXPECT_EQ(answer.range->start, c.range->start);
            EXPECT_EQ(answer.range->length, c.range->length);
        }
    }
}

TEST(ApiContentType, ChosenByExtension) {
    EXPECT_EQ(api::contentTypeFor("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(api::contentTypeFor("app.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(api::contentTypeFor("style.css"), "text/css; charset=utf-8");
    EXPECT_EQ(api::contentTypeFor("installed.svg"), "image/svg+xml");
}

}  // namespace
}  // namespace orvane::apitest
