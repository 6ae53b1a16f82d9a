// The identity rule and the quit handshake, against a scripted port.
#include "installer/handshake.h"

#include <gtest/gtest.h>

#include "fake_http.h"

namespace orvane::installer {
namespace {

using test::bootBody;
using test::FakePort;
using test::Request;
using test::reply;

// The rows pin both edges of the rule: the token has exactly 64 bytes, and the version starts with
// a digit from 2 to 7 followed by a dot. So "7." passes while "7", "70.1" and "7-0" fail. Text
// after the closing brace is tolerated, but the row cut at 50 bytes ends inside the token, after
// its first 40 characters, and fails.
TEST(AgentIdentity, TakesOnlyOurAgentsOfMajorVersionsTwoToSeven) {
    const std::string token(64, 'f');
    auto body = [&](std::string_view version, const std::string& tok) {
        return R"({"token":")" + tok + R"(","version":")" + std::string(version) + R"("})";
    };
    struct Case {
        std::string what, body;
        bool agent;
    } cases[] = {
        {"this build", body("7.0.0-beta1", token), true},
        {"an old major version", body("2.4.1", token), true},
        {"major 6", body("6.0", token), true},
        {"two characters are enough", body("7.", token), true},
        {"extra members", R"({"name":"x","token":")" + token + R"(","version":"5.1","ready":true})", true},
        {"keys in other letter case", R"({"TOKEN":")" + token + R"(","Version":"3.0"})", true},
        {"data after the record", body("7.0.0", token) + "garbage", true},
        {"version 8.0", body("8.0", token), false},
        {"version 1.9", body("1.9", token), false},
        {"the single character 7", body("7", token), false},
        {"major 70", body("70.1", token), false},
        {"no dot after the major", body("7-0", token), false},
        {"token of 63 bytes", body("7.0.0-beta1", std::string(63, 'f')), false},
        {"token of 65 bytes", body("7.0.0-beta1", std::string(65, 'f')), false},
        {"no token", R"({"version":"7.0.0-beta1"})", false},
        {"token as a number", R"({"token":1,"version":"7.0.0-beta1"})", false},
        {"version as a number", R"({"token":")" + token + R"(","version":7.0})", false},
        {"an array", "[" + body("7.0.0", token) + "]", false},
        {"null", "null", false},
        {"empty body", "", false},
        {"an HTML page", "<html><body>Moved</body></html>", false},
        {"cut inside the record", body("7.0.0", token).substr(0, 50), false},
    };
    for (const auto& c : cases) EXPECT_EQ(agentIdentity(c.body).has_value(), c.agent) << c.what;
    // The table only asks whether an identity was found; this part checks that the token and
    // version come back unchanged.
    auto id = agentIdentity(body("6.2", token));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->token, token);
    EXPECT_EQ(id->version, "6.2");
}

// The padding puts the closing brace exactly on the limit or one byte past it. The head has 101
// bytes and the tail 2, so padded(4096) holds 3993 filler characters and padded(4097) one more. A
// total below 103 would wrap the unsigned subtraction.
TEST(AgentIdentity, ReadsOnlyTheFirst4096Bytes) {
    const std::string head = R"({"token":")" + std::string(64, 'a') + R"(","version":"7.0.0","pad":")";
    auto padded = [&](size_t total) {
        std::string tail = "\"}";
        return head + std::string(total - head.size() - tail.size(), 'x') + tail;
    };
    EXPECT_TRUE(agentIdentity(padded(4096)));
    EXPECT_FALSE(agentIdentity(padded(4097)));  // the closing brace lies beyond the limit
}

class Handshake : public ::testing::Test {
protected:
    // Pauses are recorded instead of slept, so a test can count the waits and still finish at
    // once. Set `port.answer` before calling this; otherwise the port refuses the connection.
    Status run() {
        auto client = port.client(handshakeTimeout);
        return stopPreviousVersion(*client, [this](std::chrono::milliseconds d) { pauses.push_back(d); });
    }
    // An agent that answers everything, quits with `quitStatus` and leaves
    // after `answersAfterQuit` more answers (-1: never).
    void agent(int quitStatus, int answersAfterQuit, std::string version = "6.1.0") {
        // The scalars are captured by value because this function has returned by the time the
        // port is asked. `after` and `quit` live inside the stored closure, hence `mutable`, and
        // start afresh with each call of agent().
        port.answer = [=, after = 0, quit = false](const Request& r) mutable -> Result<HttpReply> {
            if (r.method == "POST") {
                quit = quitStatus == 200;
                return reply(quitStatus, R"({"ok":true})");
            }
            if (quit) {
                // With answersAfterQuit = 2, two probes after the quit are still answered and the
                // third is refused. A negative count skips this test, so the agent stays for good.
                if (answersAfterQuit >= 0 && after >= answersAfterQuit) return test::refused();
                ++after;
            }
            return reply(200, bootBody(version));
        };
    }
    FakePort port;
    std::vector<std::chrono::milliseconds> pauses;
};

// A refused connection means there is no earlier agent to stop: one probe, no quit request and no
// waiting.
TEST_F(Handshake, NothingOnThePortIsSuccessAtOnce) {
    EXPECT_TRUE(test::Succeeded(run()));
    ASSERT_EQ(port.requests.size(), 1u);
    EXPECT_EQ(port.requests[0].method, "GET");
    EXPECT_EQ(port.requests[0].path, "/api/boot");
    EXPECT_EQ(port.requests[0].limit, 4096u);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(Handshake, AskedAgentQuitsWithItsTokenAndLeaves) {
    agent(200, 2);
    EXPECT_TRUE(test::Succeeded(run()));
    ASSERT_EQ(port.count("POST", "/api/quit"), 1);
    // Index 0 is the identity probe, so the quit request must come directly after it.
    const Request& quit = port.requests[1];
    EXPECT_EQ(quit.body, "{}");
    EXPECT_EQ(quit.headers, (HttpHeaders{{"X-Macro-Token", std::string(64, 'a')},
                                         {"Content-Type", "application/json"}}));
    // Two more answers, then the probe that finds the port closed.
    EXPECT_EQ(port.count("GET", "/api/boot"), 1 + 3);
    // One pause goes with each of the three probes after the quit, including the one that finds
    // the port closed.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, leavePause));
    for (const auto& r : port.requests) EXPECT_EQ(r.timeout, std::chrono::milliseconds(1200));
}

// Having the same version as the installer does not spare an agent. With no answers left after the
// quit, the first probe already finds it gone.
TEST_F(Handshake, AgentOfThisVeryBuildIsAskedToo) {
    agent(200, 0, "7.0.0-beta1");
    EXPECT_TRUE(test::Succeeded(run()));
    EXPECT_EQ(port.count("POST", "/api/quit"), 1);
}

// None of these answers may lead to a POST, since that would send a quit request to a program that
// is not ours. In the last row the raw string leaves \r\n as JSON escapes, which decode to two
// bytes: 62 + 2 makes the required 64, so the length rule alone would accept a token that cannot
// go into a header.
TEST_F(Handshake, ForeignAnswersStopBeforeAnyQuit) {
    const std::string token(64, 'a');
    const std::vector<std::pair<std::string, HttpReply>> answers = {
        {"redirect", reply(302, "")},
        {"redirect with a page", reply(301, "<a href=\"/elsewhere\">moved</a>")},
        {"version 8.0", reply(200, bootBody("8.0"))},
        {"token of 63 bytes", reply(200, bootBody("7.0.0-beta1", 63))},
        {"not found page", reply(404, "404 page not found")},
        {"token with a line break",
         reply(200, R"({"token":")" + std::string(62, 'a') + R"(\r\n","version":"7.0"})")},
    };
    for (const auto& [what, answer] : answers) {
        // A new port for each row empties the request list, so the count of quits below belongs to
        // this row alone.
        port = FakePort{};
        port.answer = [&](const Request&) -> Result<HttpReply> { return answer; };
        auto err = run();
        ASSERT_TRUE(err) << what;
        EXPECT_EQ(err->message(), portTakenMessage) << what;
        EXPECT_EQ(port.count("POST", "/api/quit"), 0) << what;
    }
}

// The body alone decides who is listening: a 500 with a valid identity still gets the quit
// request. The counter grows only on GET, so the first probe is answered and the next one is
// refused.
TEST_F(Handshake, StatusOfTheIdentityIsNotLookedAt) {
    port.answer = [answered = 0](const Request& r) mutable -> Result<HttpReply> {
        if (r.method == "POST") return reply(200);
        if (answered++ == 0) return reply(500, bootBody("4.0"));
        return test::refused();
    };
    EXPECT_TRUE(test::Succeeded(run()));
    EXPECT_EQ(port.count("POST", "/api/quit"), 1);
}

// An answer other than 200 is reported by its status number, a broken connection by the text of
// the transport error. The 307 row shows that a redirect is not followed for the quit either.
TEST_F(Handshake, QuitFailuresCarryTheirCause) {
    struct Case {
        std::string what;
        Result<HttpReply> quit;
        std::string message;
    } cases[] = {
        {"refused token", reply(403, "token"), "이전 실행 도구 종료 거부: 403"},
        {"server error", reply(500), "이전 실행 도구 종료 거부: 500"},
        {"redirect", reply(307), "이전 실행 도구 종료 거부: 307"},
        {"connection lost", Error("POST http://127.0.0.1:8765/api/quit: the connection ended"),
         "이전 실행 도구 종료 실패: POST http://127.0.0.1:8765/api/quit: the connection ended"},
    };
    for (const auto& c : cases) {
        port = FakePort{};
        port.answer = [&](const Request& r) -> Result<HttpReply> {
            if (r.method == "POST") return c.quit;
            return reply(200, bootBody("7.0.0-beta1"));
        };
        auto err = run();
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->message(), c.message) << c.what;
        // The two requests are the identity probe and the quit itself.
        EXPECT_EQ(port.requests.size(), 2u) << c.what;  // no waiting after a failed quit
    }
    // %w keeps the transport error attached.
    port = FakePort{};
    port.answer = [](const Request& r) -> Result<HttpReply> {
        if (r.method == "POST") return Error("lost");
        return reply(200, bootBody("7.0"));
    };
    auto err = run();
    // The cause holds the bare transport error, without the prefix that the outer message puts
    // before it.
    ASSERT_TRUE(err && err->cause());
    EXPECT_EQ(err->cause()->message(), "lost");
}

// After the quit there are 35 probes with 100 ms each, which bounds the wait at 3.5 seconds of
// pauses. The extra GET in the count is the identity probe before the quit.
TEST_F(Handshake, AgentThatNeverLeavesFailsAfter35Probes) {
    agent(200, -1);
    auto err = run();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), notLeftMessage);
    EXPECT_EQ(port.count("GET", "/api/boot"), 1 + 35);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(35, std::chrono::milliseconds(100)));
}

// This is the other side of the same bound: 34 probes are answered and the 35th is refused, which
// still counts as leaving in time. One more answer would make it a failure.
TEST_F(Handshake, AgentLeavingOnTheLastProbeIsSuccess) {
    agent(200, 34);
    EXPECT_TRUE(test::Succeeded(run()));
    EXPECT_EQ(port.count("GET", "/api/boot"), 1 + 35);
}

}  // namespace
}  // namespace orvane::installer
