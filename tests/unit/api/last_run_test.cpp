// GET /api/last-run: the timing report of the latest run, exact bytes.
#include <chrono>
#include <regex>
#include <thread>

#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiLastRunTest = ApiTest;

// Polls every 2 ms on the real clock, so virtual waits on the fake desktop do not shorten its
// limit. After 5 seconds it returns false, and a run that does not end fails the test instead of
// hanging it.
bool waitUntilIdle(ApiTest& t, agent::Agent& a) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (a.mode() == agent::Mode::Idle) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    (void)t;
    return false;
}

// Returns the digits of the first "id" in the body, or an empty string when there is no number, as
// in {"run":null}. Tests splice the result into the exact text they expect, since the id is not
// known beforehand.
std::string idOf(const std::string& body) {
    std::smatch m;
    return std::regex_search(body, m, std::regex("\"id\":([0-9]+)")) ? m[1].str() : "";
}

TEST_F(ApiLastRunTest, NullBeforeAnyRunAndOnlyGet) {
    Reply reply = get("/api/last-run");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"run\":null}\n");
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    expectSecurityHeaders(reply);
    // post carries the token, so this refusal is about the method and not about a missing header.
    expectError(post("/api/last-run"), 405, "Method");
    Reply foreign = get("/api/last-run", {{"Host", "example.com"}});
    EXPECT_NE(foreign.status, 200);
}

TEST_F(ApiLastRunTest, ReportsARunningThenAFinishedRun) {
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1), clickAt(2, 2)})).status, 200);
    // The countdown holds the run back before its first step, so the report read next is still
    // "running" with every figure at 0. Waits are still real at this point.
    ASSERT_EQ(post("/api/play", "{\"repeat\":1,\"speed\":1,\"countdown\":15}").status, 200);
    Reply running = get("/api/last-run");
    const std::string first = idOf(running.body);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(running.body,
              "{\"run\":{\"actualMs\":0,\"ended\":\"running\",\"error\":\"\",\"id\":" + first +
                  ",\"maxLateMs\":0,\"meanLateMs\":0,\"nominalMs\":0,\"p99LateMs\":0,\"passes\":0,"
                  "\"speed\":1,\"steps\":0,\"waiting\":\"\",\"jitter\":0,\"scatter\":0,\"windows\":[],\"images\":[]}}\n");
    ASSERT_EQ(post("/api/stop").status, 200);
    // Joining first makes sure the worker has ended, so the report cannot still say "running".
    agent.joinWorkers();
    EXPECT_NE(get("/api/last-run").body.find("\"ended\":\"stopped\""), std::string::npos);

    // Virtual time: every wait lands on its due time, each injection takes 1 ms.
    desktop.clock.useVirtualWaits();
    desktop.injector.setInjectionCost(std::chrono::milliseconds(1));
    // Speed 4 turns each 200 ms delay into 50 ms, so 2 passes of 2 clicks give 4 steps and 4 x 50
    // = 200 ms nominal. The actual time is also 200, not 212, because the 3 ms spent on a click
    // come out of the following wait instead of pushing later steps back.
    ASSERT_EQ(post("/api/play", "{\"repeat\":2,\"speed\":4,\"countdown\":0}").status, 200);
    agent.joinWorkers();
    ASSERT_TRUE(waitUntilIdle(*this, agent));
    Reply done = get("/api/last-run");
    const std::string second = idOf(done.body);
    // Compared as numbers because as text "10" would sort before "9".
    EXPECT_GT(std::stoll(second), std::stoll(first));
    // Two clicks 50 ms apart per pass; each click is three calls (3 ms).
    EXPECT_EQ(done.body,
              "{\"run\":{\"actualMs\":200,\"ended\":\"finished\",\"error\":\"\",\"id\":" + second +
                  ",\"maxLateMs\":0,\"meanLateMs\":0,\"nominalMs\":200,\"p99LateMs\":0,"
                  "\"passes\":2,\"speed\":4,\"steps\":4,\"waiting\":\"\",\"jitter\":0,\"scatter\":0,\"windows\":[],\"images\":[]}}\n");
}

// A varied run says so; its steps are measured against their own varied due
// times, so the variation shows as no lateness.
TEST_F(ApiLastRunTest, AVariedRunReportsItsVariationAndNoLateness) {
    // Without virtual waits, 50 passes of two 200 ms steps would take about 20 seconds.
    desktop.clock.useVirtualWaits();
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(100, 100), clickAt(200, 200)})).status, 200);
    ASSERT_EQ(post("/api/play", "{\"repeat\":50,\"speed\":1,\"countdown\":0,\"jitter\":20,"
                                "\"scatter\":10,\"seed\":7}")
                  .status,
              200);
    agent.joinWorkers();
    ASSERT_TRUE(waitUntilIdle(*this, agent));
    const std::string body = get("/api/last-run").body;
    EXPECT_NE(body.find("\"maxLateMs\":0,"), std::string::npos) << body;
    // 50 passes of 2 clicks make 100 steps. The seed stands between windows and images, and
    // appears here because the run is varied; the plain runs above have no such field.
    EXPECT_NE(body.find("\"steps\":100,\"waiting\":\"\",\"jitter\":20,\"scatter\":10,\"windows\":[],\"seed\":7,\"images\":[]}}\n"),
              std::string::npos)
        << body;
}

// A varied run given no seed reports the one it drew (one the page's numbers
// hold exactly), and that seed plays the same run again.
TEST_F(ApiLastRunTest, AVariedRunWithoutASeedReportsTheSeedItDrew) {
    desktop.clock.useVirtualWaits();
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(100, 100), clickAt(200, 200)})).status, 200);
    // The seed argument is either empty or a JSON fragment with its own leading comma, such as
    // ,"seed":7, placed before the closing brace. Injections are cleared first so that the
    // returned list holds this run alone.
    auto playOnce = [&](const std::string& seed) {
        desktop.injector.clearInjections();
        const std::string body =
            R"({"repeat":20,"speed":1,"countdown":0,"jitter":20,"scatter":10)" + seed + "}";
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // returns one.
        EXPECT_EQ(post("/api/play", body).status, 200);
        agent.joinWorkers();
        EXPECT_TRUE(waitUntilIdle(*this, agent));
        return desktop.injector.injections();  // the points (the clock runs on between runs)
    };
    const auto first = playOnce("");
    // Read before the next playOnce, since the endpoint reports only the latest run.
    const std::string body = get("/api/last-run").body;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(body, m, std::regex(R"("scatter":10,"windows":\[\],"seed":([0-9]+),"images":\[\]\}\}\n$)"))) << body;
    // The bound is 9007199254740991, the largest safe integer in JavaScript.
    EXPECT_LE(std::stoull(m[1].str()), (uint64_t{1} << 53) - 1);
    // Sending the reported seed back must give the same points in the same order. The next line
    // leaves the seed out again, so a new one is drawn and the points differ.
    EXPECT_EQ(playOnce(",\"seed\":" + m[1].str()), first);
    EXPECT_NE(playOnce(""), first);
}

// A run whose flow jumps tells each loop's passes and the outcomes it took.
TEST_F(ApiLastRunTest, ARunWithJumpsReportsItsLoopsAndOutcomes) {
    desktop.clock.useVirtualWaits();
    timeline::Event top = clickAt(1, 1);
    top.Label = "top";
    // The colour does not show up within the 30 ms, so each pass ends this step in a timeout, and
    // "next" lets the run go on to the jump instead of stopping there.
    timeline::Event wait{.Type = "wait_color", .X = 5, .Y = 5, .DelayMs = 10, .Ms = 30, .Color = "#ff0000",
                         .Until = "appears"};
    wait.OnTimeout = "next";
    // Times counts the jumps back, not the passes: 2 jumps after the first pass make 3 passes.
    timeline::Event loop{.Type = "jump", .To = "top", .Times = 2};
    ASSERT_EQ(post("/api/events", eventsBody({top, wait, loop})).status, 200);
    ASSERT_EQ(post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    agent.joinWorkers();
    ASSERT_TRUE(waitUntilIdle(*this, agent));
    const std::string body = get("/api/last-run").body;
    // Steps are numbered from 1, so the wait is 2 and the jump is 3. Played is 9 because the jump
    // counts as a step too: 3 passes of 3 steps. firstOutcomes lists the three timeouts one by one
    // in order, while outcomes folds equal ones into a single entry with times 3.
    EXPECT_NE(body.find(R"("windows":[],"images":[],"played":9,"loops":[{"step":3,"to":"top","passes":3}],)"
                        R"("firstOutcomes":[{"step":2,"on":"timeout","then":"next","times":1},)"
                        R"({"step":2,"on":"timeout","then":"next","times":1},)"
                        R"({"step":2,"on":"timeout","then":"next","times":1}],)"
                        R"("outcomes":[{"step":2,"on":"timeout","then":"next","times":3}]}})"),
              std::string::npos)
        << body;
}

TEST_F(ApiLastRunTest, AFailedRunCarriesItsErrorAsText) {
    desktop.clock.useVirtualWaits();
    // With 0 the very first injection fails. The play request is still answered with 200, so the
    // failure shows up only in the report.
    desktop.injector.failInjectionAfter(0, "<b>denied</b>");
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1)})).status, 200);
    ASSERT_EQ(post("/api/play", "{\"repeat\":1,\"speed\":1,\"countdown\":0}").status, 200);
    agent.joinWorkers();
    Reply reply = get("/api/last-run");
    EXPECT_NE(reply.body.find("\"ended\":\"failed\",\"error\":\"SetCursorPos: \\u003cb\\u003edenied"
                              "\\u003c/b\\u003e\""),
              std::string::npos)
        << reply.body;
}

TEST_F(ApiLastRunTest, TheWindowsOfARunEndItsReport) {
    desktop.clock.useVirtualWaits();
    timeline::WindowInfo a;
    // The window's top is 50 while the first click below was recorded with an origin of y 0. The
    // left edge is 40 in both, so the difference in height alone makes the report say "moved".
    a.handle = 3, a.exe = "a.exe", a.cls = "A", a.left = 40, a.top = 50;
    desktop.programs.setTopWindows({a});
    // Through the JSON form as the page sends it.
    ASSERT_EQ(post("/api/events", R"({"events":[{"type":"click","x":1,"y":2,"button":"left","delay_ms":0,)"
                                  R"("window":{"exe":"a.exe","class":"A","origin":{"x":40,"y":0}}},)"
                                  R"({"type":"click","button":"left","delay_ms":5,"window":{"exe":"b.exe","wait_ms":0}}]})")
                  .status,
              200);
    // The explicit 0 has to survive the round trip through the agent and not be dropped as if it
    // were unset.
    EXPECT_NE(get("/api/events").body.find(R"("window":{"exe":"b.exe","wait_ms":0})"), std::string::npos);
    ASSERT_EQ(post("/api/play", "{\"repeat\":1,\"speed\":1,\"countdown\":0}").status, 200);
    agent.joinWorkers();
    ASSERT_TRUE(waitUntilIdle(*this, agent));
    const std::string body = get("/api/last-run").body;
    // The message names the program and the failing action, counted from 1, so the second click is
    // number 2.
    EXPECT_NE(body.find("\"error\":\"창을 찾지 못했습니다: b.exe · 2번째 동작\""), std::string::npos) << body;
    // The windows are listed in step order, and the one that was not found keeps its entry. Its
    // class is empty because the event gave none.
    EXPECT_NE(body.find("\"windows\":[{\"exe\":\"a.exe\",\"class\":\"A\",\"found\":true,\"moved\":true,"
                        "\"waited_ms\":0},{\"exe\":\"b.exe\",\"class\":\"\",\"found\":false,\"moved\":false,"
                        "\"waited_ms\":0}]"),
              std::string::npos)
        << body;
}

}  // namespace
}  // namespace orvane::apitest
