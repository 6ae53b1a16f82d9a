/*
 * Plays recorded steps against a fake desktop and compares the input calls, waits, times and run
 * figures that come out. The first tests hand one step straight to playEvent; the later ones put
 * steps into a Harness and call play, which returns an error at once or leaves a worker running.
 * joinWorkers waits for that worker and loop.sync then lets its end step on the loop finish, so
 * mode and lastError are read after both. With useVirtualWaits, set before the run, waits are
 * recorded and cost no real time; tests that stop a run midway use real waits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numeric>

#include "agent/player.h"
#include "agent/run_report.h"
#include "harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using platform::fake::Injection;
using test::Harness;
using test::eventually;
using test::key;
using test::step;

Injection cursorAt(int32_t x, int32_t y) { return {Injection::Kind::Cursor, x, y}; }
Injection keyInput(uint16_t vk, bool up) { return {Injection::Kind::Key, 0, 0, vk, up}; }
// The position stays zero because the pointer is moved by a Cursor call of its own, ahead of the
// button or wheel call. The data argument matters for the wheel and is 0 for buttons.
Injection mouseInput(uint32_t flags, uint32_t data = 0) {
    return {Injection::Kind::Mouse, 0, 0, 0, false, flags, data};
}

struct InjectCase {
    const char* name;
    timeline::Event step;
    std::vector<Injection> calls;
};

// Works on its own copy of the event, so a step can be built and placed inside one table row.
// Button and Delta are overwritten as well, with empty and 0 unless given.
timeline::Event at(timeline::Event e, int64_t x, int64_t y, std::string button = "", int64_t delta = 0) {
    e.X = x, e.Y = y, e.Button = std::move(button), e.Delta = delta;
    return e;
}

class PlayEvent : public ::testing::TestWithParam<InjectCase> {};

// A false result from playEvent means success. The whole list of calls is compared, so an extra
// call, a missing one or a changed order fails the case.
TEST_P(PlayEvent, MakesExactlyTheseCalls) {
    platform::fake::FakeDesktop desktop(std::filesystem::temp_directory_path());
    ASSERT_FALSE(agent::playEvent(desktop.injector, GetParam().step));
    EXPECT_EQ(desktop.injector.injections(), GetParam().calls);
}

// A click becomes three calls: cursor, press, release. A scroll distance travels as unsigned
// 32-bit data, so -240 wraps to 2^32 - 240 = 0xFFFFFF10. Negative coordinates pass through
// unchanged, as on a monitor left of the main one. click_here drops the cursor call, so its 0, 0
// must not show up as a move.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayEvent,
    ::testing::Values(
        InjectCase{"RightClick", at(step("click"), 500, 300, "right"),
                   {cursorAt(500, 300), mouseInput(0x0008), mouseInput(0x0010)}},
        InjectCase{"LeftDown", at(step("mouse_down"), 1, 2, "left"), {cursorAt(1, 2), mouseInput(0x0002)}},
        InjectCase{"MiddleUp", at(step("mouse_up"), 1, 2, "middle"), {cursorAt(1, 2), mouseInput(0x0040)}},
        InjectCase{"ScrollNegative", at(step("scroll"), 3, 4, "", -240),
                   {cursorAt(3, 4), mouseInput(0x0800, 0xFFFFFF10u)}},
        InjectCase{"KeyDown", key("key_down", 13), {keyInput(13, false)}},
        InjectCase{"KeyUp", key("key_up", 13), {keyInput(13, true)}},
        InjectCase{"MoveNeverSendsInput", at(step("move"), -1920, -5), {cursorAt(-1920, -5)}},
        InjectCase{"WaitDoesNothing", step("wait"), {}},
        InjectCase{"ClickHereMovesNothing", at(step("click_here"), 0, 0, "right"),
                   {mouseInput(0x0008), mouseInput(0x0010)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayEventErrors, NameTheFailedCallAndStopTheStep) {
    platform::fake::FakeDesktop desktop(std::filesystem::temp_directory_path());
    // One call succeeds and the next fails: the click's cursor move goes out, its press is
    // refused. The refused press is not recorded, which is why the list below holds a single
    // entry.
    desktop.injector.failInjectionAfter(1, "Access is denied.");
    auto err = agent::playEvent(desktop.injector, at(step("click"), 5, 5, "left"));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "SendInput mouse: Access is denied.");
    EXPECT_EQ(desktop.injector.injections(), (std::vector<Injection>{cursorAt(5, 5)}));  // no release after a failed press

    // The count starts anew here, so 0 makes the very next call fail. The message prefix must tell
    // which of the three kinds of call was refused.
    desktop.injector.failInjectionAfter(0, "Access is denied.");
    err = agent::playEvent(desktop.injector, at(step("move"), 5, 5));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "SetCursorPos: Access is denied.");
    desktop.injector.failInjectionAfter(0, "x");
    EXPECT_EQ(agent::playEvent(desktop.injector, key("key_up", 9))->message(), "SendInput keyboard: x");
}

struct SettingsCase {
    int64_t repeat;
    double speed;
    int64_t countdown;
    bool ok;
};

// The accepted ranges include both ends: repeat 1 to 10000, speed 0.1 to 10, countdown 0 to 15.
// NAN has a row of its own because ordered comparisons with it are false, so a check that merely
// looks for "too low or too high" would let it through.
TEST(Play, SettingsRanges) {
    const SettingsCase cases[] = {
        {1, 1, 0, true},       {10000, 1, 0, true},  {0, 1, 0, false},    {10001, 1, 0, false},
        {1, 0.1, 0, true},     {1, 10, 0, true},     {1, 0.09, 0, false}, {1, 10.5, 0, false},
        {1, 0, 0, false},      {1, NAN, 0, false},   {1, INFINITY, 0, false},
        {1, 1, 15, true},      {1, 1, -1, false},    {1, 1, 16, false},
    };
    for (const auto& c : cases) {
        Harness h;
        // Without virtual waits the accepted row with a countdown of 15 would really count down.
        h.desktop.clock.useVirtualWaits();
        h.start();
        h.setEvents({key("key_down", 65), key("key_up", 65)});
        auto err = agent::play(h.agent, {c.repeat, c.speed, c.countdown});
        EXPECT_EQ(!err, c.ok) << c.repeat << " " << c.speed << " " << c.countdown;
        if (err) {
            EXPECT_EQ(err->message(), "반복·속도·카운트다운 설정 오류");
        }
    }
}

// Covers three refusals in turn: no steps, an invalid step and a run already in progress. The
// number before the colon is the step's position counted from 1.
TEST(Play, RefusalsLeaveStateAlone) {
    Harness h;
    h.start();
    EXPECT_EQ(agent::play(h.agent, {1, 1, 0})->message(), "재생할 동작이 없습니다");
    h.setEvents({key("key_down", 255)});
    EXPECT_EQ(agent::play(h.agent, {1, 1, 0})->message(), "1: 키 코드 범위 오류");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    // The ten-minute delay keeps this run in progress, so the second play finds the agent busy.
    // stopAll then cuts the delay short.
    h.setEvents({key("key_down", 65, 600000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    EXPECT_EQ(agent::play(h.agent, {1, 1, 0})->message(), "현재 다른 작업이 진행 중입니다");
    h.agent.stopAll();
}

// The stop key is registered as part of starting a run. If that fails, play itself returns the
// error, and no input may go out from a run that F8 could not stop.
TEST(Play, F8FailureIsReportedAndStops) {
    Harness h;
    h.desktop.hotkeys.failHotkey("busy");
    h.start();
    h.setEvents({key("key_down", 65)});
    auto err = agent::play(h.agent, {1, 1, 0});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "F8 단축키 등록 실패: busy");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_TRUE(h.desktop.injector.injections().empty());
}

// Plays to the end with virtual waits; returns the waits requested.
std::vector<int64_t> playToEnd(Harness& h, timeline::Events steps, int64_t repeat, double speed,
                               int64_t countdown) {
    // Uses EXPECT here since a gtest ASSERT can't be used in a function that returns a value. The
    // sync after the join matters to callers that go on to read mode or lastError.
    h.setEvents(std::move(steps));
    EXPECT_FALSE(agent::play(h.agent, {repeat, speed, countdown}));
    h.agent.joinWorkers();
    h.desktop.loop.sync();
    return h.desktop.clock.waits();
}

// The fraction is dropped, not rounded: 1000 / 3 gives 333 and 999 / 10 gives 99. For 1 / 2 the
// result is 0, and a zero wait is not requested at all, hence the empty list.
TEST(Play, WaitsAreDividedBySpeedAndTruncated) {
    struct Case {
        int64_t delay;
        double speed;
        std::vector<int64_t> waits;
    } cases[] = {{1000, 3, {333}}, {1000, 0.5, {2000}}, {1, 2, {}}, {999, 10, {99}}};
    for (const auto& c : cases) {
        Harness h;
        h.desktop.clock.useVirtualWaits();
        h.start();
        EXPECT_EQ(playToEnd(h, {key("key_down", 65, c.delay)}, 1, c.speed, 0), c.waits)
            << c.delay << " / " << c.speed;
    }
}

// The countdown of 3 s appears once as 3000, untouched by speed 2. Each of the three passes then
// gives two waits: the step's delay, 200 / 2 = 100, and its own duration, 1000 / 2 = 500.
TEST(Play, CountdownOnceAndUndividedWaitStepsInjectNothing) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    auto wait = step("wait", 200);
    wait.Ms = 1000;
    auto waits = playToEnd(h, {wait}, 3, 2, 3);
    EXPECT_EQ(waits, (std::vector<int64_t>{3000, 100, 500, 100, 500, 100, 500}));
    EXPECT_TRUE(h.desktop.injector.injections().empty());
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_EQ(h.lastError(), "");
}

// Key 65 is pressed twice but released once by the steps, and that one release is enough: it must
// not be released again. What remains is key 66 and the right button, since the left click
// releases itself. The closing releases go keys first, then buttons, which fixes the last two
// calls.
TEST(Play, HeldKeysAndButtonsAreReleasedAtTheEnd) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    auto down = at(step("mouse_down"), 10, 10, "right");
    auto clickStep = at(step("click"), 10, 10, "left");
    playToEnd(h, {key("key_down", 65), key("key_down", 65), key("key_up", 65), key("key_down", 66), down, clickStep}, 1, 1, 0);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_TRUE(h.desktop.injector.heldButtons().empty());
    auto calls = h.desktop.injector.injections();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], keyInput(66, true));
    EXPECT_EQ(calls.back(), mouseInput(0x0010));
}

TEST(Play, InjectionErrorEndsRunSetsErrorAndReleases) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    // Key 65 goes out, 66 is refused and 67 is never tried. The release of 65 must still be sent
    // after the failure, or the key would stay down once the run is over.
    h.desktop.injector.failInjectionAfter(1, "Access is denied.");
    h.start();
    playToEnd(h, {key("key_down", 65), key("key_down", 66), key("key_down", 67)}, 1, 1, 0);
    EXPECT_EQ(h.lastError(), "SendInput keyboard: Access is denied.");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_EQ(h.desktop.injector.injections().back(), keyInput(65, true));
}

// A desktop that connects per run (Wayland) gets each run bracketed, after
// the run's releases; one that cannot connect (a refused permission) ends the
// run with its message and nothing sent.
TEST(Play, EachRunIsBracketedAndARefusedStartFailsTheRun) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    playToEnd(h, {key("key_down", 65), at(step("mouse_down"), 5, 5, "left")}, 1, 1, 0);
    EXPECT_EQ(h.desktop.injector.runsBegun(), 1);
    EXPECT_EQ(h.desktop.injector.runsEnded(), 1);
    // Nothing held at the moment the run is ended shows the order: releases first, then the end
    // call, while the connection can still carry them.
    EXPECT_EQ(h.desktop.injector.heldAtLastRunEnd(), 0u);

    // The recorded calls add up over runs, so the count from the first run is the baseline for
    // "nothing sent" in the second.
    const size_t before = h.desktop.injector.injections().size();
    h.desktop.injector.failRunStart("입력 권한이 거부되었어요. 다음에 실행하면 다시 물어볼게요");
    playToEnd(h, {key("key_down", 65)}, 1, 1, 0);
    EXPECT_EQ(h.lastError(), "입력 권한이 거부되었어요. 다음에 실행하면 다시 물어볼게요");
    EXPECT_EQ(h.desktop.injector.injections().size(), before);
    // The end call is made after a refused start too, which brings the total to 2 for two runs.
    EXPECT_EQ(h.desktop.injector.runsEnded(), 2);
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    auto report = h.agent.lastRun();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->figures().ended, agent::RunEnd::Failed);
    EXPECT_EQ(report->figures().error, "입력 권한이 거부되었어요. 다음에 실행하면 다시 물어볼게요");
}

// A session that shows no program the screen (Wayland): a colour wait ends
// the run at once with its reason, never passes and never sits out its time.
TEST(Play, AColourWaitTheSessionCannotSeeFailsAtOnce) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.session.setLimits({.colours = "no colours"});
    h.start();
    auto wait = at(step("wait_color"), 5, 5, "");
    // Ms is the time limit of the colour wait, here ten minutes. Virtual waits would record it, so
    // the last check can tell failing at once from sitting the limit out.
    wait.Color = "#ffffff", wait.Until = "appears", wait.Ms = 600000;
    playToEnd(h, {wait, key("key_down", 65)}, 1, 1, 0);
    EXPECT_EQ(h.lastError(), "1: no colours");
    EXPECT_TRUE(h.desktop.injector.injections().empty());
    EXPECT_TRUE(h.desktop.clock.waits().empty() || h.desktop.clock.waits().back() < 1000);
}

TEST(Play, StopDuringLongWaitEndsAtOnce) {
    Harness h;  // real waits
    h.start();
    h.setEvents({key("key_down", 65), key("key_down", 66, 600000)});
    // Speed 0.1 stretches the second step's delay from 600000 to 6,000,000 ms, so the run can end
    // in time only if the stop interrupts the wait.
    ASSERT_FALSE(agent::play(h.agent, {1, 0.1, 0}));
    // The worker runs on its own thread, so the test polls until key 65 is down. From then on the
    // run has something to release when it is stopped.
    ASSERT_TRUE(eventually([&] { return h.desktop.injector.heldKeys().count(65) == 1; }));
    h.desktop.hotkeys.pressF8();
    // joinWorkers has no time limit of its own here, so it is called on another thread and the
    // future is given 5 s.
    auto ended = std::async(std::launch::async, [&] { h.agent.joinWorkers(); });
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    // A stop by the user is no failure and leaves the error text empty.
    EXPECT_EQ(h.lastError(), "");
}

// Nothing was pressed before the stop, so there must be no release either: the list stays entirely
// empty.
TEST(Play, StopDuringCountdownInjectsNothing) {
    Harness h;
    h.start();
    h.setEvents({key("key_down", 65)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 15}));
    h.agent.stopAll();
    h.agent.joinWorkers();
    EXPECT_TRUE(h.desktop.injector.injections().empty());
}

// stopAll does not wait for the worker, so a second run can start while the first is still winding
// down. The first run's end step must then leave the mode, the hotkey and the armed state alone,
// as they belong to the newer run.
TEST(Play, EndingRunLeavesANewerRunAlone) {
    Harness h;
    h.start();
    h.setEvents({key("key_down", 65), key("key_down", 66, 600000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return h.desktop.injector.heldKeys().count(65) == 1; }));
    h.agent.stopAll();
    // The delay comes before the step, so key 67 is not pressed during the test. An empty set of
    // held keys therefore means that the first run has released 65.
    h.setEvents({key("key_down", 67, 600000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    // The first run ends (releasing its key) after the second has begun.
    ASSERT_TRUE(eventually([&] { return h.desktop.injector.heldKeys().empty(); }));
    std::this_thread::sleep_for(100ms);  // its end step follows the release
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    EXPECT_TRUE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_TRUE(h.agent.runArmed());
    h.agent.stopAll();
}

using std::chrono::nanoseconds;

// Null until a run has been started.
std::shared_ptr<const agent::RunLog> lastRun(Harness& h) {
    return h.agent.lastRun();
}

// Falls back to default figures while there is no log, so polling lambdas can call it at any
// moment without a null check.
agent::RunFigures figures(Harness& h) {
    auto log = lastRun(h);
    return log ? log->figures() : agent::RunFigures{};
}

// Each step presses one key, so the n-th injection is the n-th step.
timeline::Events keySteps(const std::vector<int64_t>& delays) {
    // Presses and releases of key 65 alternate, starting with a press. With an even number of
    // delays nothing is left held, so no closing release is added to the injection times.
    timeline::Events steps;
    for (size_t i = 0; i < delays.size(); ++i)
        steps.push_back(key(i % 2 ? "key_up" : "key_down", 65, delays[i]));
    return steps;
}

// Injection times are taken when a call starts, before its cost is added: at 4 ms a call, the
// first one still shows 0. Fractions of a millisecond are dropped.
std::vector<int64_t> injectedAtMs(Harness& h) {
    std::vector<int64_t> out;
    for (auto t : h.desktop.injector.injectionTimes())
        out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    return out;
}

struct ScheduleCase {
    const char* name;
    timeline::Events steps;
    nanoseconds injectionCost;
    // A step's delay uses up one entry even when it is zero, and so does the countdown. In {0ns,
    // 0ns, 0ns, 30ms} the late wake-up thus hits the third step. A wait step takes two entries,
    // first its delay and then its duration.
    std::vector<nanoseconds> wakeLateness;  // by wait, the countdown's first
    double speed;
    int64_t countdown;
    std::vector<int64_t> injectedAt;  // ms from the start of the run
};

// gtest finds this by argument lookup and prints the case name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class PlaySchedule : public ::testing::TestWithParam<ScheduleCase> {};

// Needs no loop.sync, since it reads the injector's times and the run's log and no state that the
// loop sets.
TEST_P(PlaySchedule, StepsGoOutAtTheirDueTimes) {
    const auto& c = GetParam();
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.injector.setInjectionCost(c.injectionCost);
    h.desktop.clock.setWakeLateness(c.wakeLateness);
    h.start();
    h.setEvents(c.steps);
    ASSERT_FALSE(agent::play(h.agent, {1, c.speed, c.countdown}));
    h.agent.joinWorkers();
    EXPECT_EQ(injectedAtMs(h), c.injectedAt);
    EXPECT_EQ(figures(h).ended, agent::RunEnd::Finished);
}

// The delay passes before the step begins and ms is the step's own duration. At speed 1 they add
// up to delay + ms.
timeline::Event waitStep(int64_t delay, int64_t ms) {
    auto e = step("wait", delay);
    e.Ms = ms;
    return e;
}

// Due times add up from the start of the run. In SmallLatenessIsCaughtUp the third step, due at
// 20, wakes at 50; the fourth, due at 30, follows at once. In StallReanchors it wakes at 220, so
// the fourth is due 10 later, at 230. In BacklogShortensAGapByAtMostTheBound the fifth step goes
// out at 120 instead of 40, and the last at 120 + 200 - 50 = 270. In BacklogNeverShortensAWaitStep
// the press at 120 takes until 150, and the full 200 follow, giving 350.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaySchedule,
    ::testing::Values(
        // The time injections take does not push later steps back.
        ScheduleCase{"SlowInjectionsKeepTheSchedule", keySteps({0, 10, 10, 10}), 4ms, {}, 1, 0,
                     {0, 10, 20, 30}},
        // Each wait is scaled and truncated on its own: 12.5 -> 12 twice.
        ScheduleCase{"TruncatedPerStep", keySteps({0, 25, 25, 25}), 0ns, {}, 2, 0, {0, 12, 24, 36}},
        ScheduleCase{"CountdownOnTheSameClock", keySteps({100, 10}), 0ns, {}, 10, 2,
                     {2010, 2011}},
        ScheduleCase{"WaitStepsOnTheSameClock",
                     {key("key_down", 65, 5), waitStep(10, 30), key("key_up", 65, 5)}, 2ms, {}, 1,
                     0, {5, 50}},
        // A late wake-up below the stall bound is caught up...
        ScheduleCase{"SmallLatenessIsCaughtUp", keySteps({0, 10, 10, 10}), 0ns,
                     {0ns, 0ns, 0ns, 30ms}, 1, 0, {0, 10, 50, 50}},
        // ...a longer one re-anchors: the gaps after it keep their length.
        ScheduleCase{"StallReanchors", keySteps({0, 10, 10, 10}), 0ns, {0ns, 0ns, 0ns, 200ms}, 1,
                     0, {0, 10, 220, 230}},
        // Lateness that grows by less than the bound per step (the machine
        // cannot keep up) is no stall: it is caught up, never re-anchored.
        ScheduleCase{"GrowingLatenessIsCaughtUp", keySteps({0, 10, 10, 10, 10, 10, 10, 10}), 0ns,
                     {0ns, 0ns, 20ms, 20ms, 20ms, 20ms, 20ms}, 1, 0,
                     {0, 30, 50, 70, 90, 110, 110, 110}},
        // A backlog is carried up to the stall bound and no further: the long
        // gap at the end is shortened by 50 ms, not by the 80 ms behind.
        ScheduleCase{"BacklogShortensAGapByAtMostTheBound", keySteps({0, 10, 10, 10, 10, 200}),
                     30ms, {}, 1, 0, {0, 30, 60, 90, 120, 270}},
        // A wait step counts from its start, whatever the backlog.
        ScheduleCase{"BacklogNeverShortensAWaitStep",
                     {key("key_down", 65, 0), key("key_up", 65, 10), key("key_down", 65, 10),
                      key("key_up", 65, 10), key("key_down", 65, 10), waitStep(0, 200),
                      key("key_up", 65, 0)},
                     30ms, {}, 1, 0, {0, 30, 60, 90, 120, 350}},
        ScheduleCase{"StallDuringAWaitStepReanchors",
                     {key("key_down", 65, 0), waitStep(10, 10), key("key_up", 65, 10)}, 0ns,
                     {0ns, 0ns, 0ns, 100ms}, 1, 0, {0, 130}},
        ScheduleCase{"StallBeforeAWaitStepKeepsTheWait",
                     {key("key_down", 65, 0), waitStep(10, 10), key("key_up", 65, 10)}, 0ns,
                     {0ns, 0ns, 100ms}, 1, 0, {0, 130}},
        ScheduleCase{"StalledCountdownReanchors", keySteps({10, 10}), 0ns, {300ms}, 1, 1,
                     {1310, 1320}}),
    [](const auto& info) { return std::string(info.param.name); });

// Moves the desktop cannot keep up with, then a recorded pause: the pause
// is not eaten by the backlog of the moves before it.
TEST(PlayBacklog, APauseAfterALongBacklogKeepsItsLength) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.injector.setInjectionCost(4ms);
    h.start();
    timeline::Events steps;
    // Each move takes 4 ms but is due 2 ms after the last, so the final one starts at 3996 ms
    // instead of 1998, about two seconds behind.
    for (int i = 0; i < 1000; ++i) steps.push_back(at(step("move", i ? 2 : 0), i % 500, 100));
    steps.push_back(waitStep(0, 3000));
    steps.push_back(at(step("click", 0), 10, 10, "left"));
    h.setEvents(steps);
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    const auto times = h.desktop.injector.injectionTimes();
    ASSERT_EQ(times.size(), 1003u);  // 1,000 moves; the click's cursor, press, release
    // Index 999 is the last move and 1000 the click's cursor call. Had the whole backlog been
    // taken off the pause, the click would be due at 4998 and the gap would shrink to about 1000
    // ms. The 50 ms of slack equal the stall bound.
    EXPECT_GE(times[1000] - times[999], 2950ms);
    EXPECT_EQ(figures(h).ended, agent::RunEnd::Finished);
}

// At speed 2 the delays of 20 become 10. The second pass continues the first one's schedule, so
// its steps are due at 30, 40, 50 and 60 after the countdown. The last one wakes at 64, and the 1
// ms it then takes to inject is not part of actualMs.
TEST(PlayReport, FiguresOfAKnownSchedule) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.injector.setInjectionCost(1ms);
    // Waits: countdown, then the four steps of pass 1 and of pass 2.
    h.desktop.clock.setWakeLateness({0ns, 0ns, 2ms, 0ns, 0ns, 0ns, 0ns, 0ns, 4ms});
    h.start();
    h.setEvents(keySteps({0, 20, 20, 20}));
    ASSERT_FALSE(agent::play(h.agent, {2, 2, 1}));
    h.agent.joinWorkers();
    const auto f = figures(h);
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(f.steps, 8);
    EXPECT_EQ(f.passes, 2);
    EXPECT_EQ(f.speed, 2);
    EXPECT_EQ(f.nominalMs, 60);  // 2 x (0 + 10 + 10 + 10), countdown left out
    EXPECT_EQ(f.actualMs, 64);   // ends 4 ms late
    // Late: 2 ms (a slow wake-up), 1 ms (pass 2 starts with no wait, right
    // after the last injection of pass 1), 4 ms (a slow wake-up).
    EXPECT_NEAR(f.meanLateMs, 7.0 / 8, 0.01);
    EXPECT_NEAR(f.maxLateMs, 4, 0.01);
    // With eight samples the 99th percentile falls on the largest one.
    EXPECT_NEAR(f.p99LateMs, 4, 0.01);
    EXPECT_FALSE(f.waitingForModifiers);
    // The priority is raised once for the run, not once per pass.
    EXPECT_EQ(h.desktop.injector.priorityRaises(), 1);
}

TEST(PlayReport, EachRunHasANewReportThatSaysHowItEnded) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    EXPECT_EQ(lastRun(h), nullptr);
    h.setEvents(keySteps({0, 10}));
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    const auto first = figures(h);
    EXPECT_EQ(first.ended, agent::RunEnd::Finished);

    h.desktop.injector.failInjectionAfter(1, "Access is denied.");
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.agent.joinWorkers();
    const auto failed = figures(h);
    EXPECT_GT(failed.id, first.id);
    EXPECT_EQ(failed.ended, agent::RunEnd::Failed);
    EXPECT_EQ(failed.error, "SendInput keyboard: Access is denied.");
    // A step counts once its input has gone out, so the refused one is left out, and a pass counts
    // only when completed.
    EXPECT_EQ(failed.steps, 1);
    EXPECT_EQ(failed.passes, 0);
}

TEST(PlayReport, RunningThenStopped) {
    Harness h;  // real waits
    h.start();
    h.setEvents({key("key_down", 65), key("key_down", 66, 600000)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return figures(h).steps == 1; }));
    EXPECT_EQ(figures(h).ended, agent::RunEnd::Running);
    h.agent.stopAll();
    // Once the report says the run ended, nothing of it is held any more.
    ASSERT_TRUE(eventually([&] { return figures(h).ended != agent::RunEnd::Running; }));
    // Checked before joinWorkers on purpose: the releases must come before the report says that
    // the run has ended, so whoever reads the report can rely on it.
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    h.agent.joinWorkers();
    EXPECT_EQ(figures(h).ended, agent::RunEnd::Stopped);
    EXPECT_EQ(figures(h).error, "");
}

TEST(PlayModifiers, FirstInputWaitsUntilTheUserLetsGo) {
    Harness h;  // real waits: the run looks at the keyboard while it holds
    h.desktop.injector.holdModifiers(platform::modifier::Ctrl);
    h.start();
    h.setEvents(keySteps({0, 10}));
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return figures(h).waitingForModifiers; }));
    // Several queries show that the run keeps looking at the keyboard while it holds, rather than
    // once at the start.
    ASSERT_TRUE(eventually([&] { return h.desktop.injector.modifierQueries() >= 3; }));
    EXPECT_TRUE(h.desktop.injector.injections().empty());
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    h.desktop.injector.holdModifiers(0);
    h.agent.joinWorkers();
    EXPECT_EQ(h.desktop.injector.injections().size(), 2u);
    const auto f = figures(h);
    EXPECT_FALSE(f.waitingForModifiers);
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    // The schedule starts anew when the keys are let go. Counted from the original due time, the
    // first step would be late by the whole hold.
    EXPECT_LT(f.maxLateMs, agent::Schedule::stallBound.count());  // the hold is no lateness
}

TEST(PlayModifiers, F8EndsTheHoldAtOnce) {
    Harness h;
    h.desktop.injector.holdModifiers(platform::modifier::Ctrl);
    h.start();
    h.setEvents(keySteps({0, 10}));
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return figures(h).waitingForModifiers; }));
    // The run is already Playing and the hotkey registered while it holds, so F8 works before any
    // input has gone out.
    h.desktop.hotkeys.pressF8();
    auto ended = std::async(std::launch::async, [&] { h.agent.joinWorkers(); });
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    h.desktop.loop.sync();
    EXPECT_TRUE(h.desktop.injector.injections().empty());
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_EQ(figures(h).ended, agent::RunEnd::Stopped);
    EXPECT_FALSE(figures(h).waitingForModifiers);
}

// A modifier that stays down (its release never came) ends the run as failed
// after 10 s, naming the keys, instead of leaving a run that never starts.
TEST(PlayModifiers, AHoldThatNeverEndsFailsTheRunNamingTheKeys) {
    namespace modifier = platform::modifier;
    // The last row combines the flags in another order than the message lists them: the names
    // always come as Ctrl, Shift, Alt, Win.
    const std::pair<uint32_t, const char*> cases[] = {
        {modifier::Ctrl | modifier::Alt, "Ctrl·Alt"},
        {modifier::Shift, "Shift"},
        {modifier::Win | modifier::Shift | modifier::Alt | modifier::Ctrl, "Ctrl·Shift·Alt·Win"},
    };
    for (const auto& [held, names] : cases) {
        Harness h;
        h.desktop.clock.useVirtualWaits();
        h.desktop.injector.holdModifiers(held);
        h.start();
        h.setEvents(keySteps({0, 10}));
        ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
        h.agent.joinWorkers();
        h.desktop.loop.sync();
        const std::string message = std::string(names) + " 키가 10초 동안 눌려 있어 재생을 시작하지 못했습니다";
        const auto f = figures(h);
        EXPECT_EQ(f.ended, agent::RunEnd::Failed);
        EXPECT_EQ(f.error, message);
        EXPECT_FALSE(f.waitingForModifiers);
        EXPECT_EQ(h.lastError(), message);
        EXPECT_TRUE(h.desktop.injector.injections().empty());
        EXPECT_EQ(h.mode(), agent::Mode::Idle);
        EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
        const auto waits = h.desktop.clock.waits();
        // There is no countdown and the first step has no delay, so the recorded waits are those
        // between looks at the keyboard. They must add up to exactly 10 s.
        EXPECT_EQ(std::accumulate(waits.begin(), waits.end(), int64_t{0}), 10000);
    }
}

TEST(PlayModifiers, OnlyTheFirstInputOfARunWaits) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    h.setEvents(keySteps({0, 10, 10}));
    ASSERT_FALSE(agent::play(h.agent, {3, 1, 0}));
    h.agent.joinWorkers();
    // Nine steps in three passes make one query: with no modifier down, the first look settles it
    // for the whole run.
    EXPECT_EQ(h.desktop.injector.modifierQueries(), 1);
}

}  // namespace
}  // namespace orvane
