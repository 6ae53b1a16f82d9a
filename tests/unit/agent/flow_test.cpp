// Jumps, loops, the outcomes of waits and runs that go on until stopped or
// for a while, played on the fake desktop.
#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "agent/player.h"
#include "agent/run_flow.h"
#include "agent/run_report.h"
#include "harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using platform::fake::Injection;
using test::colorWait;
using test::eventually;
using test::Harness;
using test::key;
using test::step;

constexpr uint32_t red = 0x0000FF, black = 0x000000;

// A key press named by its letter; every step of these macros presses one.
timeline::Event press(char letter, int64_t delay = 10, std::string label = "") {
    auto e = key("key_down", letter, delay);
    e.Label = std::move(label);
    return e;
}

timeline::Event jump(std::string to, int64_t times, int64_t delay = 0) {
    auto e = step("jump", delay);
    e.To = std::move(to), e.Times = times;
    return e;
}

// A wait for red at (5, 5), 100 ms at most, with its rules.
timeline::Event waitRed(std::string onTimeout, std::string timeoutTo = "", std::string onFound = "next",
                        std::string foundTo = "") {
    auto e = colorWait(5, 5, "#ff0000", "appears", 0, 100, 10);
    e.OnTimeout = std::move(onTimeout), e.OnTimeoutTo = std::move(timeoutTo);
    e.OnFound = std::move(onFound), e.OnFoundTo = std::move(foundTo);
    return e;
}

agent::PlaySettings times(int64_t repeat) { return {.repeat = repeat}; }

struct FlowCase {
    const char* name;
    timeline::Events steps;
    uint32_t screen;  // the colour at every point
    agent::PlaySettings settings;
    std::string pressed;  // the letters pressed, in order
    agent::RunEnd ended;
    std::string error;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

std::string pressedLetters(Harness& h) {
    std::string out;
    for (const Injection& i : h.desktop.injector.injections())
        if (i.kind == Injection::Kind::Key && !i.up) out += static_cast<char>(i.vk);
    return out;
}

class Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Flow, GoesWhereJumpsAndOutcomesSay) {
    const auto& c = GetParam();
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.scriptScreen([&](int32_t, int32_t, std::chrono::nanoseconds) -> Result<uint32_t> { return c.screen; });
    h.start();
    h.setEvents(c.steps);
    ASSERT_FALSE(agent::play(h.agent, c.settings));
    h.agent.joinWorkers();
    const auto f = h.agent.lastRun()->figures();
    EXPECT_EQ(pressedLetters(h), c.pressed);
    EXPECT_EQ(f.ended, c.ended);
    EXPECT_EQ(f.error, c.error);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Flow,
    ::testing::Values(
        FlowCase{"TimeoutJumpsToAFallback", {waitRed("jump", "fallback"), press('A'), press('B', 10, "fallback")},
                 black, times(1), "B", agent::RunEnd::Finished, ""},
        FlowCase{"TimeoutGoesOn", {waitRed("next"), press('A')}, black, times(1), "A", agent::RunEnd::Finished, ""},
        FlowCase{"TimeoutEndsTheRunAsFinished", {press('A'), waitRed("end"), press('B')}, black, times(3), "A",
                 agent::RunEnd::Finished, ""},
        FlowCase{"TimeoutFailsByDefault", {waitRed("fail"), press('A')}, black, times(1), "", agent::RunEnd::Failed,
                 "1: (5, 5) 위치에 #ff0000 색이 100ms 동안 나타나지 않았습니다"},
        FlowCase{"SuccessJumps", {waitRed("fail", "", "jump", "skip"), press('A'), press('B', 10, "skip")}, red,
                 times(1), "B", agent::RunEnd::Finished, ""},
        FlowCase{"SuccessGoesOnByDefault", {waitRed("jump", "skip"), press('A'), press('B', 10, "skip")}, red,
                 times(1), "AB", agent::RunEnd::Finished, ""},
        // A section followed by a jump with times 2 plays three times.
        FlowCase{"LoopOfThree", {press('A', 10, "top"), jump("top", 2), press('B')}, black, times(1), "AAAB",
                 agent::RunEnd::Finished, ""},
        FlowCase{"ForwardJumpSkips", {press('A'), jump("end", 1), press('B'), press('C', 10, "end")}, black, times(2),
                 "ACAC", agent::RunEnd::Finished, ""},
        // The inner loop runs its count again on every pass of the outer one.
        FlowCase{"NestedLoops",
                 {press('A', 10, "outer"), press('B', 10, "inner"), jump("inner", 2), press('C'), jump("outer", 1)},
                 black, times(1), "ABBBCABBBC", agent::RunEnd::Finished, ""},
        // Each pass of the macro counts its loops from the start.
        FlowCase{"EachPassCountsAgain", {press('A', 10, "top"), jump("top", 1), press('B')}, black, times(2),
                 "AABAAB", agent::RunEnd::Finished, ""},
        // A timed-out wait that jumps back: a retry loop, ended by a loop count.
        FlowCase{"RetryUntilTheCountRunsOut",
                 {press('A', 10, "retry"), waitRed("jump", "gave up"), press('B'), jump("end", 1),
                  press('C', 10, "gave up"), jump("retry", 2), press('D', 10, "end")},
                 black, times(1), "ACACACD", agent::RunEnd::Finished, ""},
        // The speed divides a 1 ms delay down to nothing: the loop would spin.
        FlowCase{"SpinningLoopEndsTheRun", {press('A', 1, "top"), jump("top", 0)}, black, {.repeat = 1, .speed = 10},
                 std::string(1001, 'A'), agent::RunEnd::Failed,
                 "2: 반복 구간이 한 번에 1ms도 걸리지 않고 1,000번 이어서 돌아 재생을 멈췄어요 (지연 시간이나 대기 동작을 넣으세요)"},
        FlowCase{"SpinningRepeatEndsTheRun", {press('A', 0)}, black, {.untilStopped = true}, std::string(1000, 'A'),
                 agent::RunEnd::Failed,
                 "반복 재생이 한 번에 1ms도 걸리지 않고 1,000번 이어서 돌아 재생을 멈췄어요 (지연 시간이나 대기 동작을 넣으세요)"},
        // 1,000 loop passes of zero time that are bounded by their count are no spin.
        FlowCase{"AShortBoundedLoopIsNoSpin", {press('A', 1, "top"), jump("top", 999)}, black,
                 {.repeat = 1, .speed = 10}, std::string(1000, 'A'), agent::RunEnd::Finished, ""}),
    [](const auto& info) { return std::string(info.param.name); });

Harness& played(Harness& h, const timeline::Events& steps, const agent::PlaySettings& settings) {
    h.desktop.clock.useVirtualWaits();
    h.start();
    h.setEvents(steps);
    EXPECT_FALSE(agent::play(h.agent, settings));
    h.agent.joinWorkers();
    return h;
}

std::vector<int64_t> injectedAtMs(Harness& h) {
    std::vector<int64_t> out;
    for (auto t : h.desktop.injector.injectionTimes())
        out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    return out;
}

TEST(FlowSchedule, ALoopPlaysAsItsStepsWrittenOut) {
    // With jitter and a seed, a loop and the same steps written out one
    // after the other are due at the same moments: a jump costs no time
    // and draws no offset.
    const agent::PlaySettings varied{.repeat = 2, .jitter = 4, .seed = 77};
    Harness looped;
    played(looped, {press('A', 10, "top"), press('B', 15), jump("top", 3)}, varied);
    timeline::Events unrolled;
    for (int i = 0; i < 4; ++i) unrolled.insert(unrolled.end(), {press('A', 10), press('B', 15)});
    Harness written;
    played(written, unrolled, varied);
    EXPECT_EQ(pressedLetters(looped), std::string("ABABABAB") + "ABABABAB");
    EXPECT_EQ(looped.desktop.injector.injectionTimes(), written.desktop.injector.injectionTimes());
    const auto f = looped.agent.lastRun()->figures();
    EXPECT_EQ(f.nominalMs, 2 * 4 * 25);
    EXPECT_EQ(f.actualMs, written.agent.lastRun()->figures().actualMs);
}

TEST(FlowSchedule, AJumpsOwnDelayIsItsOnlyTime) {
    Harness h;
    h.desktop.injector.setInjectionCost(1ms);
    played(h, {press('A', 10, "top"), jump("top", 2, 5)}, times(1));
    // The last jump is passed after its delay; the key's release ends the run.
    EXPECT_EQ(injectedAtMs(h), (std::vector<int64_t>{10, 25, 40, 45}));
}

TEST(FlowReport, CountsStepsLoopPassesAndOutcomes) {
    Harness h;
    h.desktop.screen.scriptScreen([](int32_t, int32_t, std::chrono::nanoseconds) -> Result<uint32_t> { return black; });
    played(h, {press('A', 10, "retry"), waitRed("jump", "gave up"), press('B'), press('C', 10, "gave up"),
               jump("retry", 11)},
           times(1));
    const auto f = h.agent.lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    EXPECT_EQ(f.steps, 24);   // A and C, twelve times
    EXPECT_EQ(f.played, 48);  // and the wait and the jump
    EXPECT_EQ(f.loops, (std::vector<agent::LoopSeen>{{.step = 5, .to = "retry", .passes = 12}}));
    const agent::OutcomeSeen timeout{.step = 2, .on = "timeout", .then = "jump", .to = "gave up", .times = 1};
    EXPECT_EQ(f.firstOutcomes, std::vector<agent::OutcomeSeen>(agent::firstOutcomesKept, timeout));
    auto counted = timeout;
    counted.times = 12;
    EXPECT_EQ(f.outcomes, std::vector<agent::OutcomeSeen>{counted});
}

TEST(FlowLength, ARunForSomeMinutesEndsByTheClockWhereverItIs) {
    Harness each;
    played(each, {press('A', 1000)}, {.repeat = 1, .minutes = 2});
    auto f = each.agent.lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    EXPECT_EQ(f.passes, 119);  // the 120th press would be due at the end itself
    EXPECT_EQ(pressedLetters(each), std::string(119, 'A'));
    EXPECT_EQ(each.desktop.clock.elapsed(), 120s);

    Harness longWait;  // a wait beyond the end, and a colour wait, are cut at it
    longWait.desktop.screen.scriptScreen([](int32_t, int32_t, std::chrono::nanoseconds) -> Result<uint32_t> { return black; });
    auto wait = step("wait");
    wait.Ms = 50000;
    auto color = colorWait(5, 5, "#ff0000", "appears", 0, 600000);
    played(longWait, {press('A', 0), wait, color, press('B')}, {.repeat = 1, .minutes = 1});
    f = longWait.agent.lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(pressedLetters(longWait), "A");
    EXPECT_EQ(longWait.desktop.clock.elapsed(), 60s);
    EXPECT_EQ(longWait.lastError(), "");
}

TEST(FlowLength, UntilStoppedEndsAtTheStopWithEverythingReleased) {
    for (bool loop : {false, true}) {
        Harness h;  // real waits
        h.start();
        auto shift = key("key_down", 0x10, 0);
        auto button = step("mouse_down", 0);
        button.Button = "left";
        auto release = button;
        release.Type = "mouse_up";
        const timeline::Events steps =
            loop ? timeline::Events{shift, button, press('A', 2, "top"), jump("top", 0)}
                 : timeline::Events{shift, button, press('A', 2), key("key_up", 0x10, 0), release};
        h.setEvents(steps);
        ASSERT_FALSE(agent::play(h.agent, {.repeat = 1, .untilStopped = !loop}));
        ASSERT_TRUE(eventually([&] { return pressedLetters(h).size() > 20; })) << loop;
        h.desktop.hotkeys.pressF8();
        auto ended = std::async(std::launch::async, [&] { h.agent.joinWorkers(); });
        ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
        const auto f = h.agent.lastRun()->figures();
        EXPECT_EQ(f.ended, agent::RunEnd::Stopped);
        EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
        EXPECT_TRUE(h.desktop.injector.heldButtons().empty());
        EXPECT_EQ(h.mode(), agent::Mode::Idle);
    }
}

TEST(FlowRefusals, LengthsAndMarksAreCheckedBeforeAnythingPlays) {
    Harness h;
    h.start();
    h.setEvents({press('A', 10, "top"), jump("Top", 2)});
    EXPECT_EQ(agent::play(h.agent, times(1))->message(), "2: 이동할 이름표를 찾을 수 없어요 ('Top')");
    h.setEvents({press('A', 0, "top"), jump("top", 0)});
    EXPECT_EQ(agent::play(h.agent, times(1))->message(),
              "2: 반복 구간('top'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요");
    h.setEvents({press('A')});
    EXPECT_EQ(agent::play(h.agent, {.repeat = 1, .untilStopped = true, .minutes = 5})->message(),
              "'멈출 때까지'와 '몇 분 동안'은 함께 고를 수 없어요");
    for (int64_t minutes : {-1, 1441})
        EXPECT_EQ(agent::play(h.agent, {.repeat = 1, .minutes = minutes})->message(), "반복 시간은 1~1440분으로 입력하세요");
    // The repeat count is still checked as it always was.
    EXPECT_EQ(agent::play(h.agent, {.repeat = 0, .untilStopped = true})->message(), "반복·속도·카운트다운 설정 오류");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_TRUE(h.desktop.injector.injections().empty());
}

TEST(FlowPlan, LoopsCountInTheRunsPlannedLength) {
    const timeline::Events nested = {press('A', 10, "outer"), press('B', 10, "inner"), jump("inner", 2),
                                     press('C', 10), jump("outer", 1, 5)};
    // outer x2: (A 10 + inner x3 of B 10 + C 10 + the jump's 5) = 2 x 55.
    EXPECT_EQ(agent::plannedMs(nested, times(3)), 3 * 110);
    EXPECT_EQ(agent::plannedMs({press('A', 10, "top"), jump("top", 0), press('B', 10)}, times(1)), 0);
    EXPECT_EQ(agent::plannedMs(nested, {.repeat = 1, .minutes = 3}), 180000);
    EXPECT_EQ(agent::plannedMs(nested, {.repeat = 1, .untilStopped = true}), 0);
}

TEST(RunFlowCounts, ALoopLeftByAJumpCountsAgainWhenTheFlowComesBack) {
    const timeline::Events steps = {press('A', 10, "top"), press('B', 10, "inner"), jump("inner", 3), press('C', 10, "out")};
    agent::RunFlow flow(steps);
    const auto t = platform::Clock::time_point{} + 1h;
    EXPECT_EQ(flow.atJump(2), 1u);
    EXPECT_FALSE(flow.landed(2, 1, t));
    EXPECT_EQ(flow.atJump(2), 1u);
    EXPECT_FALSE(flow.landed(2, 1, t + 1s));
    EXPECT_FALSE(flow.landed(1, 3, t + 2s));  // an outcome jumps out of the loop, to "out"
    EXPECT_FALSE(flow.landed(3, 0, t + 3s));  // and back to the top
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(flow.atJump(2), 1u) << i;  // three jumps again, not one
        EXPECT_FALSE(flow.landed(2, 1, t + 4s + i * 1s));
    }
    EXPECT_EQ(flow.atJump(2), agent::RunFlow::none);
}

}  // namespace
}  // namespace orvane
