// Request bodies: the size limit, the first JSON value, the reading rules, and
// connections that stay sound when a body is left unread.
#include <filesystem>

#include "api/api.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiBodyTest = ApiTest;

// One table row: a body, where it is posted, and the answer it must get. The text is written
// without the newline that ends it on the wire; the test adds that before comparing.
struct BodyCase {
    std::string path;
    std::string body;
    int status;
    std::string text;  // empty: any non-empty message
};

TEST_F(ApiBodyTest, BodiesAreReadByTheSharedRules) {
    // The 400 rows fail while the body is being read: no value at all, a value cut short, or a
    // field of the wrong type. A count written as 1e2 is refused too, although it is a whole
    // number. The two 409 rows read well and are refused for their values; a missing repeat gets
    // the same answer as a repeat of 0.
    const BodyCase cases[] = {
        {"/api/events", "", 400, "EOF"},
        {"/api/events", " \r\n\t ", 400, "EOF"},
        {"/api/events", "{\"events\":[", 400, ""},
        {"/api/events", "[1]", 400, ""},
        {"/api/events", "\"events\"", 400, ""},
        {"/api/events", "{\"events\":\"none\"}", 400, ""},
        {"/api/events", "{\"events\":[{\"type\":\"click\",\"x\":1.5}]}", 400, ""},
        {"/api/play", "{\"repeat\":1.5,\"speed\":1,\"countdown\":0}", 400, ""},
        {"/api/play", "{\"repeat\":\"1\",\"speed\":1,\"countdown\":0}", 400, ""},
        {"/api/play", "{\"repeat\":1,\"speed\":\"fast\",\"countdown\":0}", 400, ""},
        {"/api/play", "{\"repeat\":1e2,\"speed\":1,\"countdown\":0}", 400, ""},
        {"/api/play", "{\"repeat\":0,\"speed\":1,\"countdown\":0}", 409, "반복·속도·카운트다운 설정 오류"},
        {"/api/play", "{\"speed\":1,\"countdown\":0}", 409, "반복·속도·카운트다운 설정 오류"},
        {"/api/settings", "{\"autostart\":\"yes\"}", 400, ""},
        {"/api/settings", "{\"autostart\":1}", 400, ""},
        {"/api/profiles/save", "{\"name\":7}", 400, ""},
        {"/api/profiles/save", "{\"name\":\"a\",\"settings\":{\"clickInterval\":\"x\"}}", 400, ""},
        {"/api/profiles/load", "", 400, "EOF"},
        {"/api/profiles/delete", "{\"name\":[]}", 400, ""},
    };
    // The macro starts with one event, so a refused body that still replaced or emptied it would
    // show. It is set again for each row to keep the rows independent.
    const timeline::Events before{clickAt(3, 4)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        setEvents(before);
        Reply reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        if (c.text.empty()) {
            // The message ends in a newline, so a length of 1 would be a blank message; more than
            // 1 means there is some text.
            EXPECT_GT(reply.body.size(), 1u);
        } else {
            EXPECT_EQ(reply.body, c.text + "\n");
        }
        EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(events(), before);
        EXPECT_EQ(mode(), agent::Mode::Idle);
    }
}

TEST_F(ApiBodyTest, OnlyTheFirstJsonValueCounts) {
    timeline::Events first{clickAt(1, 1)}, second{clickAt(2, 2)};
    // Two whole objects back to back: the first one is stored and the second has no effect, not
    // even as an error.
    Reply reply = post("/api/events", eventsBody(first) + eventsBody(second));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(events(), first);

    // What follows the first value need not even be JSON.
    reply = post("/api/events", eventsBody(second) + " this is not json");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(events(), second);
}

TEST_F(ApiBodyTest, KeysMatchExactlyFirstThenWithoutCase) {
    // Both the outer key and a key inside an event are in the wrong case and still match, while
    // the unknown key is passed over without an error.
    Reply reply = post("/api/events", "{\"EVENTS\":[{\"TYPE\":\"click\",\"x\":5,\"y\":6,"
                                      "\"button\":\"left\",\"delay_ms\":200}],\"other\":1}");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(events(), timeline::Events{clickAt(5, 6)});
}

TEST_F(ApiBodyTest, NullAndMissingListsEmptyTheMacro) {
    for (std::string body : {"{}", "{\"events\":null}", "null"}) {
        SCOPED_TRACE(body);
        // Each round has to start with an event again, because the round before has just emptied
        // the macro.
        setEvents({clickAt(1, 1)});
        Reply reply = post("/api/events", body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "{\"ok\":true}\n");
        EXPECT_TRUE(events().empty());
        EXPECT_TRUE(std::filesystem::exists(dir / "workspace.json"));
    }
}

// {"events":[]} followed by spaces up to `size` bytes, closing brace last.
std::string paddedBody(size_t size) {
    std::string head = "{\"events\":[]";
    // The head is 12 bytes and the brace one more, so a size of 2097152 takes 2097139 spaces. The
    // size must be at least 13, or the unsigned subtraction wraps round. With the brace last, the
    // value is complete only at the final byte, so a reader cannot finish early and miss the
    // limit.
    return head + std::string(size - head.size() - 1, ' ') + "}";
}

TEST_F(ApiBodyTest, TheLimitIsTwoMebibytesExactly) {
    // 2 * 1024 * 1024 is 2097152. The number is spelled out so that a changed constant stops the
    // test here instead of moving the limit unnoticed.
    ASSERT_EQ(api::maxBodyBytes, 2097152u);
    setEvents({clickAt(1, 1)});
    Reply reply = post("/api/events", paddedBody(api::maxBodyBytes));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(events().empty());

    // The accepted body has emptied the macro. It gets an event again, so that the body one byte
    // over the limit can be seen to change nothing.
    setEvents({clickAt(1, 1)});
    reply = post("/api/events", paddedBody(api::maxBodyBytes + 1));
    expectError(reply, 400, "http: request body too large");
    EXPECT_EQ(events(), timeline::Events{clickAt(1, 1)});
}

TEST_F(ApiBodyTest, TheLimitHoldsForChunkedAndMuchLargerBodies) {
    Client client(port);
    // Chunks announce no total length, so the limit has to be kept by counting the bytes that
    // arrive. Here 32 chunks of 65536 bytes make exactly the limit.
    Reply reply = client.postChunked("/api/events", guardHeaders(), paddedBody(api::maxBodyBytes), 65536);
    EXPECT_EQ(reply.status, 200) << reply.body;

    // 512 full chunks reach the limit and a last chunk of one byte goes over it.
    reply = client.postChunked("/api/events", guardHeaders(), paddedBody(api::maxBodyBytes + 1), 4096);
    expectError(reply, 400, "http: request body too large");

    // The client is still sending when the answer comes; it must still get it.
    reply = post("/api/events", paddedBody(3 * api::maxBodyBytes));
    expectError(reply, 400, "http: request body too large");
}

TEST_F(ApiBodyTest, APostWithoutLengthHasAnEmptyBody) {
    // Written by hand to have neither a Content-Length nor chunks. "Connection: close" makes the
    // server end the connection, which lets rawExchange return before its three seconds are up.
    std::string request = "POST /api/events HTTP/1.1\r\nHost: " + hostPort() +
                          "\r\nX-Macro-Token: " + std::string(testToken) +
                          "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    std::string answer = rawExchange(port, request, std::chrono::seconds(3));
    // rfind with position 0 can match only at the start, so this checks what the answer begins
    // with.
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\n\r\nEOF\n"), std::string::npos) << answer;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit. The caller looks for "HTTP/1.1 " with its
    // trailing space, which a status line has and a request line, ending right after the version,
    // has not.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A request left with its body unread, then a second request on the same
// connection. A small body is read and dropped, so the second request is
// served; a large one ends the connection. Either way the body's bytes are
// never taken for a request of their own.
TEST_F(ApiBodyTest, AnUnreadBodyNeverBecomesTheNextRequest) {
    // The body is itself a complete request, for the route that hands out the token. If its bytes
    // were taken for a request, there would be one answer too many, or the token would show up in
    // them.
    const std::string hidden = "GET /api/boot HTTP/1.1\r\nHost: " + hostPort() + "\r\n\r\n";
    const std::string next = "GET /api/health HTTP/1.1\r\nHost: " + hostPort() + "\r\n\r\n";
    struct Case {
        std::string method, path;
        size_t padding;
        // How many answers the whole conversation gives: 2 when the connection goes on to the
        // second request, 1 when it ends after the first.
        size_t answers;
    };
    // Size is not the only thing that decides: the GET and PUT rows carry a small body too, and
    // the connection still ends after one answer.
    const Case cases[] = {
        {"POST", "/api/events", 0, 2},      {"POST", "/api/status", 0, 2},
        {"POST", "/api/record", 0, 2},      {"POST", "/nope", 0, 2},
        {"POST", "/api/events", 300000, 1}, {"POST", "/", 300000, 1},
        {"GET", "/api/boot", 0, 1},         {"PUT", "/api/events", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + std::to_string(c.padding));
        std::string body = hidden + std::string(c.padding, ' ');
        std::string first = c.method + " " + c.path + " HTTP/1.1\r\nHost: " + hostPort() +
                            "\r\nContent-Type: text/plain\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
        std::string answers = rawConversation(port, {first, next});
        EXPECT_EQ(answers.rfind("HTTP/1.1 ", 0), 0u) << answers;
        EXPECT_EQ(count(answers, "HTTP/1.1 "), c.answers) << answers;
        if (c.answers == 2) {
            // The second answer must be the one from /api/health, not one to the request hidden in
            // the body.
            EXPECT_NE(answers.find("\"ready\":true"), std::string::npos);
        }
        if (c.path != "/api/boot") {  // the one answer that hands out the token
            EXPECT_EQ(answers.find(testToken), std::string::npos) << answers;
        }
    }
    EXPECT_EQ(mode(), agent::Mode::Idle);
}

TEST_F(ApiBodyTest, KeepAliveSurvivesRefusedAndBodilessRequests) {
    Client client(port, /*keepAlive=*/true);
    const Call calls[] = {
        {"POST", "/api/events", {{"Content-Type", "application/json"}}, "{\"events\":[]}"},
        {"POST", "/api/stop", guardHeaders(), "{\"ignored\":true}"},
        {"PUT", "/api/status", {}, "{}"},
        {"GET", "/api/health", {}, ""},
        {"POST", "/api/events", guardHeaders(), eventsBody({clickAt(9, 9)})},
        {"POST", "/api/events", guardHeaders(), paddedBody(api::maxBodyBytes + 1)},
    };
    // Matched to the calls by index, so a new call needs its status at the same place here.
    const int statuses[] = {403, 200, 405, 200, 200, 400};
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(calls[i].method + " " + calls[i].path);
        EXPECT_EQ(client.send(calls[i]).status, statuses[i]);
        // A health request after every call shows that the next exchange still works and that no
        // leftover body bytes have got mixed into its answer.
        Reply health = client.send({"GET", "/api/health", {}, ""});
        EXPECT_EQ(health.status, 200);
        EXPECT_EQ(health.body, "{\"name\":\"Orvane\",\"ready\":true,\"version\":\"7.0.0-beta1\"}\n");
    }
    // The event from the fifth call is still there, so the oversized body after it changed
    // nothing.
    EXPECT_EQ(events(), timeline::Events{clickAt(9, 9)});
}

}  // namespace
}  // namespace orvane::apitest
