// GET /api/progress: where the latest run is (countdown, pass, steps, time
// played and left), read without a token, exact bytes.
#include <chrono>
#include <thread>

#include "fixture.h"

namespace orvane::apitest {
namespace {

using namespace std::chrono_literals;

timeline::Event waitFor(int64_t ms) {
    timeline::Event e;
    e.Type = "wait";
    e.Ms = ms;
    return e;
}

class ApiProgressTest : public ApiTest {
protected:
    // Polls until the answer holds `part`, for at most 5 s.
    std::string waitForProgress(const std::string& part) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        std::string body;
        while (std::chrono::steady_clock::now() < end) {
            body = get("/api/progress").body;
            if (body.find(part) != std::string::npos) break;
            std::this_thread::sleep_for(2ms);
        }
        return body;
    }
};

TEST_F(ApiProgressTest, NullBeforeAnyRunTokenlessAndOnlyGet) {
    Reply reply = get("/api/progress");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"run\":null}\n");
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    expectSecurityHeaders(reply);
    expectError(post("/api/progress"), 405, "Method");
    EXPECT_NE(get("/api/progress", {{"Host", "example.com"}}).status, 200);
}

// The clock stands still: the countdown's seconds left are exact, rounded up.
TEST_F(ApiProgressTest, CountsDownInWholeSecondsThenStops) {
    desktop.clock.useManualClock();
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1), waitFor(300), clickAt(2, 2)})).status, 200);
    ASSERT_EQ(post("/api/play", "{\"repeat\":4,\"speed\":2,\"countdown\":3}").status, 200);
    // Per pass: (200 + 0 + 200) / 2 for the delays, 300 / 2 for the wait.
    const std::string counting =
        "{\"run\":{\"countdown\":3,\"ended\":false,\"leftMs\":1400,\"pass\":0,\"passes\":4,\"playedMs\":0,"
        "\"step\":0,\"steps\":3}}\n";
    EXPECT_EQ(get("/api/progress").body, counting);
    desktop.clock.advance(2001ms);
    EXPECT_NE(get("/api/progress").body.find("\"countdown\":1,"), std::string::npos);
    ASSERT_EQ(post("/api/stop").status, 200);
    agent.joinWorkers();
    EXPECT_EQ(get("/api/progress").body,
              "{\"run\":{\"countdown\":0,\"ended\":true,\"leftMs\":1400,\"pass\":0,\"passes\":4,\"playedMs\":0,"
              "\"step\":0,\"steps\":3}}\n");
}

// In the middle of a wait: the pass under way, the steps done in it, the
// time played since the countdown and the schedule's time left.
TEST_F(ApiProgressTest, TellsThePassTheStepsAndTheTimeDuringARun) {
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1), waitFor(60000), clickAt(2, 2)})).status, 200);
    ASSERT_EQ(post("/api/play", "{\"repeat\":2,\"speed\":1,\"countdown\":0}").status, 200);
    const std::string body = waitForProgress("\"step\":1,");
    // 2 passes of 200 + 0 + 200 ms of delays and a 60 s wait; the first click's 200 ms are behind.
    EXPECT_NE(body.find("{\"run\":{\"countdown\":0,\"ended\":false,\"leftMs\":120600,\"pass\":1,\"passes\":2,"
                        "\"playedMs\":"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(",\"step\":1,\"steps\":3}}\n"), std::string::npos) << body;
    ASSERT_EQ(post("/api/stop").status, 200);
    agent.joinWorkers();
}

TEST_F(ApiProgressTest, AFinishedRunHasPlayedItsWholeSchedule) {
    desktop.clock.useVirtualWaits();
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1), waitFor(100), clickAt(2, 2)})).status, 200);
    ASSERT_EQ(post("/api/play", "{\"repeat\":3,\"speed\":1,\"countdown\":0}").status, 200);
    agent.joinWorkers();
    EXPECT_EQ(waitForProgress("\"ended\":true"),
              "{\"run\":{\"countdown\":0,\"ended\":true,\"leftMs\":0,\"pass\":3,\"passes\":3,\"playedMs\":1500,"
              "\"step\":3,\"steps\":3}}\n");
}

// A run without a count of passes says so: until stopped, or for some
// minutes with the time left by the clock.
TEST_F(ApiProgressTest, ARunUntilStoppedOrForSomeMinutesHasNoCountOfPasses) {
    desktop.clock.useManualClock();
    ASSERT_EQ(post("/api/events", eventsBody({clickAt(1, 1), waitFor(300), clickAt(2, 2)})).status, 200);
    ASSERT_EQ(post("/api/play", R"({"repeat":4,"speed":1,"countdown":3,"until_stopped":true})").status, 200);
    EXPECT_EQ(get("/api/progress").body,
              "{\"run\":{\"countdown\":3,\"ended\":false,\"leftMs\":0,\"pass\":0,\"passes\":0,\"playedMs\":0,"
              "\"step\":0,\"steps\":3,\"untilStopped\":true}}\n");
    ASSERT_EQ(post("/api/stop").status, 200);
    agent.joinWorkers();
    ASSERT_EQ(post("/api/play", R"({"repeat":4,"speed":1,"countdown":3,"minutes":2})").status, 200);
    EXPECT_EQ(get("/api/progress").body,
              "{\"run\":{\"countdown\":3,\"ended\":false,\"leftMs\":120000,\"pass\":0,\"passes\":0,\"playedMs\":0,"
              "\"step\":0,\"steps\":3,\"minutes\":2}}\n");
    ASSERT_EQ(post("/api/stop").status, 200);
    agent.joinWorkers();
}

}  // namespace
}  // namespace orvane::apitest
