// The host check, the mutation guard and the method rules, over a real socket.
#include <algorithm>
#include <cctype>

#include "fixture.h"

namespace orvane::apitest {
namespace {

std::string upper(std::string s) {
    // toupper() is undefined for negative values, which a plain char may hold, hence the unsigned
    // char parameter.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

struct HostCase {
    std::string host;  // "{port}" stands for the server's port
    bool allowed;
};

std::string withPort(std::string text, int port) {
    auto at = text.find("{port}");
    // 6 is the length of "{port}".
    if (at != std::string::npos) text.replace(at, 6, std::to_string(port));
    return text;
}

using ApiHostTest = ApiTest;

TEST_F(ApiHostTest, OnlyTheLoopbackHostWithThePortIsServed) {
    // Apart from letter case the host is matched literally. The refused entries are near misses: a
    // missing port, a leading zero in the port, a trailing dot, and other loopback forms such as
    // [::1] and 127.0.0.2.
    const HostCase cases[] = {
        {"127.0.0.1:{port}", true},   {"localhost:{port}", true},  {"LOCALHOST:{port}", true},
        {"LocalHost:{port}", true},   {"localhost", false},        {"127.0.0.1", false},
        {"127.0.0.1:0{port}", false}, {"[::1]:{port}", false},     {"127.0.0.2:{port}", false},
        {"evil.example:{port}", false}, {"127.0.0.1:{port}.", false}, {"localhost.:{port}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        Reply reply = get("/api/health", {{"Host", withPort(c.host, port)}});
        if (c.allowed) {
            EXPECT_EQ(reply.status, 200);
            expectSecurityHeaders(reply);
        } else {
            expectError(reply, 403, "Invalid host");
            // A refused host gets the bare error answer. The security headers belong to requests
            // that passed the host check, as the 403 of the guard shows in the tests below.
            expectNoSecurityHeaders(reply);
        }
    }
}

TEST_F(ApiHostTest, AWrongHostIsRefusedBeforeAnyRouteOrGuard) {
    // The paths cover a read-only endpoint, a mutation, the page root and a path that does not
    // exist. With a good host, POST to the first would give 405 and to the last 404; here all must
    // give the same 403.
    for (std::string path : {"/api/boot", "/api/stop", "/", "/nowhere"}) {
        SCOPED_TRACE(path);
        // Token and content type are right, so the host is the only reason left for the refusal.
        Call call{"POST", path, guardHeaders(), "{}"};
        call.headers.emplace_back("Host", "attacker.example:" + std::to_string(port));
        Reply reply = send(call);
        expectError(reply, 403, "Invalid host");
        // Boot normally answers with the token, so this path is the one that would give it away if
        // the host were checked too late.
        EXPECT_EQ(reply.body.find(testToken), std::string::npos);
        expectNoSecurityHeaders(reply);
    }
}

TEST_F(ApiHostTest, ARequestWithoutHostIsRefused) {
    // HTTP/1.1 requires a Host header, so the request is sent as HTTP/1.0, where leaving it out is
    // legal and the host check itself has to refuse it.
    std::string answer = rawExchange(port, "GET /api/boot HTTP/1.0\r\n\r\n");
    // rfind() with position 0 finds a match only at the very start, so this is a test for a
    // prefix.
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\n\r\nInvalid host\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find(testToken), std::string::npos);
}

struct GuardCase {
    const char* what;
    // An empty string is not the same as nullopt: it sends the header with an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> change;  // nullopt: leave out
    bool passes;
};

class ApiGuardTest : public ApiTest {
protected:
    // Starts from the two headers that pass and applies the changes of the case. A name already in
    // the list has its value replaced, a new one such as Origin is appended, and an entry set to
    // nullopt stays in the list until the last loop skips it.
    Call mutation(const GuardCase& c) {
        std::vector<std::pair<std::string, std::optional<std::string>>> headers = {
            {"X-Macro-Token", std::string(testToken)}, {"Content-Type", "application/json"}};
        for (const auto& [name, value] : c.change) {
            // Names are compared exactly. A case that spelled a name differently would add a
            // second header instead of replacing the first.
            auto same = [&](const auto& h) { return h.first == name; };
            auto at = std::find_if(headers.begin(), headers.end(), same);
            if (at == headers.end())
                headers.emplace_back(name, value);
            else
                at->second = value;
        }
        Call call{"POST", "/api/events", {}, eventsBody({clickAt(7, 8)})};
        for (const auto& [name, value] : headers)
            if (value) call.headers.emplace_back(name, withPort(*value, port));
        return call;
    }
};

TEST_F(ApiGuardTest, MutationsNeedTokenJsonAndTheAgentsOwnOrigin) {
    // Each case departs from a passing request in one header at most, so a 403 has one cause.
    // Origin and Sec-Fetch-Site may be absent, but once sent they must name the agent's own
    // origin. The token is compared with its case, unlike the media type and the host name.
    const GuardCase cases[] = {
        {"all right", {}, true},
        {"token absent", {{"X-Macro-Token", std::nullopt}}, false},
        {"token empty", {{"X-Macro-Token", ""}}, false},
        {"token in upper case", {{"X-Macro-Token", upper(std::string(testToken))}}, false},
        {"token one short", {{"X-Macro-Token", std::string(testToken.substr(1))}}, false},
        {"json with charset", {{"Content-Type", "application/json; charset=utf-8"}}, true},
        {"json in mixed case", {{"Content-Type", "Application/JSON"}}, true},
        {"text/plain", {{"Content-Type", "text/plain"}}, false},
        {"json-like type", {{"Content-Type", "application/json-patch+json"}}, false},
        {"unparsable type", {{"Content-Type", "application/"}}, false},
        {"own origin", {{"Origin", "http://127.0.0.1:{port}"}}, true},
        {"own origin by name", {{"Origin", "http://LOCALHOST:{port}"}}, true},
        {"origin null", {{"Origin", "null"}}, false},
        {"origin with trailing slash", {{"Origin", "http://127.0.0.1:{port}/"}}, false},
        {"foreign origin", {{"Origin", "http://evil.example"}}, false},
        {"same-origin fetch", {{"Sec-Fetch-Site", "same-origin"}}, true},
        {"same-site fetch", {{"Sec-Fetch-Site", "same-site"}}, false},
        {"cross-site fetch", {{"Sec-Fetch-Site", "cross-site"}}, false},
        {"user-initiated fetch", {{"Sec-Fetch-Site", "none"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier passing case stored. Without this, a refused case would find the
        // old click and the check for an empty macro would fail.
        setEvents({});
        Reply reply = send(mutation(c));
        if (c.passes) {
            EXPECT_EQ(reply.status, 200) << reply.body;
            // The status alone does not prove that the request was carried out, so the stored
            // macro is compared as well.
            EXPECT_EQ(events(), timeline::Events{clickAt(7, 8)});
        } else {
            expectError(reply, 403, "Forbidden");
            expectSecurityHeaders(reply);
            EXPECT_TRUE(events().empty());
        }
    }
}

// Requests the client library would not send as they are.
struct RawCase {
    const char* what;
    std::string method;
    std::string contentType;  // empty: no Content-Type header
    // Only the start of the status line, so the reason phrase is left open.
    std::string statusLine;
};

TEST_F(ApiGuardTest, RawMutationsWithoutTypeOrWithALowerCaseMethodChangeNothing) {
    const RawCase cases[] = {
        {"no content type", "POST", "", "HTTP/1.1 403"},
        // The server refuses a method it does not know before any route.
        {"lower-case post", "post", "application/json", "HTTP/1.1 400"},
    };
    const std::string body = eventsBody({clickAt(1, 2)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The token is right in both cases, which leaves the missing type or the method as the
        // cause. Connection: close asks the server to end the connection after its answer.
        std::string request = c.method + " /api/events HTTP/1.1\r\nHost: " + hostPort() +
                              "\r\nX-Macro-Token: " + std::string(testToken) +
                              "\r\nConnection: close\r\n";
        // This has to come before the Content-Length line, which ends with the blank line that
        // closes the headers.
        if (!c.contentType.empty()) request += "Content-Type: " + c.contentType + "\r\n";
        // The length matches the body in bytes, so the request is not refused for its framing.
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::string answer = rawExchange(port, request);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << answer;
        // Searches the whole exchange, so a success that followed a first error answer would be
        // found too.
        EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
        EXPECT_TRUE(events().empty());
    }
}

struct MethodCase {
    std::string method;
    std::string path;
    int status;
    std::string text;
};

using ApiMethodTest = ApiTest;

TEST_F(ApiMethodTest, ReadOnlyEndpointsTakeGetAndMutationsTakeTheGuard) {
    // Read-only endpoints answer a wrong method with 405 "Method"; guarded ones answer 403
    // "Forbidden", even with the right token. /api/events can be read with GET but belongs to the
    // guarded group, so PUT, HEAD and OPTIONS get 403 there. /api/profiles is read-only, while the
    // paths below it are guarded.
    const MethodCase cases[] = {
        {"PUT", "/api/status", 405, "Method"},      {"HEAD", "/api/status", 405, ""},
        {"POST", "/api/status", 405, "Method"},     {"DELETE", "/api/boot", 405, "Method"},
        {"POST", "/api/boot", 405, "Method"},       {"HEAD", "/api/boot", 405, ""},
        {"PATCH", "/api/health", 405, "Method"},    {"OPTIONS", "/api/profiles", 405, "Method"},
        {"POST", "/api/profiles", 405, "Method"},   {"PUT", "/api/events", 403, "Forbidden"},
        {"HEAD", "/api/events", 403, ""},           {"OPTIONS", "/api/events", 403, "Forbidden"},
        {"GET", "/api/record", 403, "Forbidden"},   {"GET", "/api/stop", 403, "Forbidden"},
        {"GET", "/api/play", 403, "Forbidden"},     {"GET", "/api/overlay", 403, "Forbidden"},
        {"GET", "/api/settings", 403, "Forbidden"}, {"GET", "/api/quit", 403, "Forbidden"},
        {"PUT", "/api/profiles/save", 403, "Forbidden"},
        {"GET", "/api/profiles/load", 403, "Forbidden"},
        {"DELETE", "/api/profiles/delete", 403, "Forbidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        Reply reply = send({c.method, c.path, guardHeaders(), "{}"});
        EXPECT_EQ(reply.status, c.status);
        // An answer to HEAD has no body, so expectError(), which wants the text and a newline,
        // cannot be used.
        if (c.method == "HEAD") {
            EXPECT_EQ(reply.body, "");
        } else {
            expectError(reply, c.status, c.text);
        }
        expectSecurityHeaders(reply);
    }
    // None of the GET requests to record, play or overlay may have started anything.
    EXPECT_EQ(mode(), agent::Mode::Idle);
}

// Without Access-Control headers a browser keeps a page of another origin from reading the answer,
// and a failed preflight keeps it from sending the JSON mutation at all.
TEST_F(ApiMethodTest, NoAnswerCarriesCrossOriginHeaders) {
    const Call calls[] = {
        {"GET", "/api/boot", {{"Origin", "http://evil.example"}}, ""},
        {"OPTIONS", "/api/events",
         {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}}, ""},
        {"GET", "/", {{"Origin", "http://evil.example"}}, ""},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.method + " " + call.path);
        Reply reply = send(call);
        // There must have been an answer; otherwise the loop below would run over no headers and
        // prove nothing.
        EXPECT_NE(reply.status, 0);
        for (const auto& [name, value] : reply.headers)
            EXPECT_NE(upper(name).rfind("ACCESS-CONTROL-", 0), 0u) << name;
    }
}

TEST_F(ApiMethodTest, PathsThatNameNothingAnswer404WithTheSecurityHeaders) {
    // Paths match exactly: a trailing slash, another letter case or the folder of a page file
    // names nothing. The POST carries full guard headers, so the 404 does not hide a refusal by
    // the guard.
    for (std::string path : {"/api/", "/api/boot/", "/api/unknown", "/API/boot", "/nope",
                             "/app.js/", "/web/index.html", "/api/profiles/"}) {
        for (std::string method : {"GET", "POST"}) {
            SCOPED_TRACE(method + " " + path);
            Reply reply = send({method, path, guardHeaders(), "{}"});
            expectError(reply, 404, "404 page not found");
            expectSecurityHeaders(reply);
        }
    }
}

}  // namespace
}  // namespace orvane::apitest
