// Playing steps that belong to a window, on the fake desktop: points follow
// the window's client area wherever it is (a monitor left of the main one
// included), a missing window is waited for and then fails the run with
// nothing held, the window comes to the front once, and input sent to it
// leaves the cursor alone.
#include <gtest/gtest.h>

#include "agent/player.h"
#include "agent/run_report.h"
#include "harness.h"
#include "platform/input_codes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using platform::fake::Injection;
using test::Harness;
namespace wm = platform::wm;

constexpr uint64_t A = 11, B = 22;

// Names the program and the class but no title, so in these tests the class alone separates A from
// B, which runs the same exe.
timeline::WindowTarget targetA(int64_t waitMs = timeline::DefaultWindowWaitMs) {
    timeline::WindowTarget t;
    t.Exe = "probe.exe", t.Class = "ProbeA", t.WaitMs = waitMs;
    return t;
}

// The exe is in capitals while targetA() writes it in small letters, so each test that finds A
// also needs the match to ignore case. `left` and `top` place the client area that a step's points
// count from.
timeline::WindowInfo windowA(int32_t left, int32_t top, bool minimized = false) {
    timeline::WindowInfo w;
    w.handle = A, w.exe = "PROBE.EXE", w.cls = "ProbeA", w.title = "A";
    w.left = left, w.top = top, w.width = 400, w.height = 300, w.minimized = minimized;
    return w;
}

// Shares A's exe but not its class, and covers 1280 by 800 from (0, 0), so a click that ignored
// its missing window would land in B.
timeline::WindowInfo windowB() {
    timeline::WindowInfo w;
    w.handle = B, w.exe = "probe.exe", w.cls = "ProbeB", w.left = 0, w.top = 0, w.width = 1280, w.height = 800;
    return w;
}

timeline::Event inA(timeline::Event e, timeline::WindowTarget t = targetA()) {
    e.Window = std::move(t);
    return e;
}

// Picks the pointer positions out of everything injected since the desktop was made; nothing here
// resets that list between runs, so a test that plays several times has to skip the earlier
// entries.
std::vector<std::pair<int32_t, int32_t>> cursorMoves(platform::fake::FakeDesktop& d) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& i : d.injector.injections())
        if (i.kind == Injection::Kind::Cursor) out.emplace_back(i.x, i.y);
    return out;
}

std::vector<int64_t> msOf(const std::vector<std::chrono::nanoseconds>& times) {
    std::vector<int64_t> out;
    for (auto t : times) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    return out;
}

// Gives each test an agent on a fake desktop whose waits run on a virtual clock, set before the
// start, so delays of hundreds of milliseconds give exact times. The screen spans x from -1920 to
// 1279, which lets windows sit at negative positions.
struct WindowRun : ::testing::Test {
    Harness h;
    void SetUp() override {
        h.desktop.clock.useVirtualWaits();
        h.desktop.screen.setScreen({-1920, 0, 3200, 1080});  // a monitor left of the main one
        h.start();
    }
    // Plays the steps to their end: a start that is refused shows as a returned error, and
    // joinWorkers() blocks until the run is over, so the figures handed back are final.
    agent::RunFigures play(timeline::Events steps) {
        h.setEvents(std::move(steps));
        EXPECT_FALSE(agent::play(h.agent, {}));
        h.agent.joinWorkers();
        return h.agent.lastRun()->figures();
    }
};

TEST_F(WindowRun, PointsFollowTheWindowWhereverItIsNow) {
    // A sits on the left monitor, then moves to the main one 300 ms in.
    h.desktop.programs.scriptWindows([](std::chrono::nanoseconds t) {
        return std::vector{windowB(), t < 300ms ? windowA(-1800, 100) : windowA(300, 400)};
    });
    auto made = targetA();
    made.Origin = {{-1800, 100}};  // where A was when the points were made
    auto first = inA(test::click(10, 20), made);
    first.DelayMs = 0;
    // The clicks are due at 0, 200 and 400 ms. The first two find A at (-1800, 100) and give -1800
    // + 10 = -1790 and 100 + 20 = 120; the third finds it moved and gives 300 + 399 = 699 and 400
    // + 0 = 400, so Origin does not decide where a click lands.
    const auto f = play({first, inA(test::click(10, 20), made), inA(test::click(399, 0), made)});
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    EXPECT_EQ(cursorMoves(h.desktop), (std::vector<std::pair<int32_t, int32_t>>{{-1790, 120}, {-1790, 120}, {699, 400}}));
    EXPECT_EQ(f.windows, (std::vector<agent::WindowSeen>{{"probe.exe", "ProbeA", true, true, 0}}));
}

TEST_F(WindowRun, FindingTheWindowCostsTheScheduleNothing) {
    h.desktop.injector.setInjectionCost(1ms);
    h.desktop.programs.setTopWindows({windowA(0, 0)});
    auto first = inA(test::click(1, 1));
    first.DelayMs = 0;
    // Due 10 ms after a step whose three calls already take 3 ms, so it leaves no room for the
    // usual search 30 ms ahead.
    auto quick = inA(test::click(2, 2));
    quick.DelayMs = 10;  // closer than the look-ahead: looked for at once
    const auto f = play({first, inA(test::click(1, 1)), quick, test::click(5, 5)});
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    // Each click is three calls of 1 ms, each step due on time.
    EXPECT_EQ(msOf(h.desktop.injector.injectionTimes()), (std::vector<int64_t>{0, 1, 2, 200, 201, 202, 210, 211, 212, 410, 411, 412}));
    EXPECT_EQ(f.maxLateMs, 0);
    // The nominal length adds up the delays, 0 + 200 + 10 + 200; the cost of the calls is not in
    // it, since each delay counts from the due time before it.
    EXPECT_EQ(f.nominalMs, 410);
}

TEST_F(WindowRun, AMissingWindowIsWaitedForThenFailsTheRunWithNothingHeld) {
    h.desktop.programs.setTopWindows({windowB()});
    const auto f = play({test::key("key_down", 'A'), inA(test::click(1, 1), targetA(250))});
    EXPECT_EQ(f.ended, agent::RunEnd::Failed);
    EXPECT_EQ(f.error, "창을 찾지 못했습니다: ProbeA (probe.exe) · 2번째 동작");
    EXPECT_EQ(h.lastError(), f.error);
    // The search starts at 170 ms and gives up at 170 + 250 = 420 ms, and the second injection, at
    // that moment, is the key's release.
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_TRUE(cursorMoves(h.desktop).empty()) << "nothing went to B";
    // Looked for 30 ms before its due time (200 ms), then for 250 ms.
    EXPECT_EQ(msOf(h.desktop.injector.injectionTimes()), (std::vector<int64_t>{0, 420}));
    EXPECT_EQ(f.windows, (std::vector<agent::WindowSeen>{{"probe.exe", "ProbeA", false, false, 250}}));
}

// What a window wait does, by the step's rules: on time-out it fails the
// run (the default), goes on with the next step, ends the run or jumps;
// found, it goes on or jumps once the step's input is in.
TEST_F(WindowRun, AWindowWaitFollowsItsOutcomeRules) {
    auto rule = [](timeline::Event e, std::string onTimeout, std::string to = "") {
        e.OnTimeout = std::move(onTimeout), e.OnTimeoutTo = std::move(to);
        return e;
    };
    auto onFound = [](timeline::Event e, std::string to) {
        e.OnFound = "jump", e.OnFoundTo = std::move(to);
        return e;
    };
    auto labelled = [](timeline::Event e, std::string label) {
        e.Label = std::move(label);
        return e;
    };
    const auto inMissing = [&](timeline::Event e) { return inA(e, targetA(100)); };
    struct Case {
        const char* what;
        std::vector<timeline::WindowInfo> windows;
        timeline::Events steps;
        agent::RunEnd ended;
        std::vector<std::pair<int32_t, int32_t>> clicks;
        // Starts with the step's number counted from 1. A failure by default leaves no entry here;
        // the run's error reports it.
        std::vector<agent::OutcomeSeen> outcomes;
    } cases[] = {
        {"missing, next: the step is left out", {windowB()},
         {rule(inMissing(test::click(1, 1)), "next"), test::click(7, 7)}, agent::RunEnd::Finished, {{7, 7}},
         {{1, "timeout", "next", "", 1}}},
        {"missing, jump: to the fallback", {windowB()},
         {rule(inMissing(test::click(1, 1)), "jump", "다른 곳"), test::click(5, 5), labelled(test::click(9, 9), "다른 곳")},
         agent::RunEnd::Finished, {{9, 9}}, {{1, "timeout", "jump", "다른 곳", 1}}},
        {"missing, end: finished there", {windowB()},
         {test::click(3, 3), rule(inMissing(test::click(1, 1)), "end"), test::click(5, 5)}, agent::RunEnd::Finished,
         {{3, 3}}, {{2, "timeout", "end", "", 1}}},
        {"missing, fail: the default", {windowB()}, {inMissing(test::click(1, 1)), test::click(5, 5)},
         agent::RunEnd::Failed, {}, {}},
        {"found, jump: after the step's click", {windowA(100, 100)},
         {onFound(inA(test::click(1, 1)), "끝"), test::click(5, 5), labelled(test::click(9, 9), "끝")},
         agent::RunEnd::Finished, {{101, 101}, {9, 9}}, {{1, "found", "jump", "끝", 1}}},
        {"a colour wait's window missing, next", {windowB()},
         {rule(inMissing(test::colorWait(1, 1, "#ffffff")), "next"), test::click(5, 5)}, agent::RunEnd::Finished,
         {{5, 5}}, {{1, "timeout", "next", "", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.desktop.programs.setTopWindows(c.windows);
        ASSERT_FALSE(timeline::Validate(c.steps));
        // All cases share the fixture's desktop and its injections pile up, so the count so far
        // marks where this case's moves begin.
        const size_t before = cursorMoves(h.desktop).size();
        const auto f = play(c.steps);
        EXPECT_EQ(f.ended, c.ended) << f.error;
        const auto moves = cursorMoves(h.desktop);
        EXPECT_EQ(std::vector(moves.begin() + static_cast<std::ptrdiff_t>(before), moves.end()), c.clicks);
        EXPECT_EQ(f.outcomes, c.outcomes);
        EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
        EXPECT_TRUE(h.desktop.injector.heldButtons().empty());
    }
}

TEST_F(WindowRun, AWindowThatOpensDuringTheWaitGetsTheStepAtOnce) {
    h.desktop.programs.scriptWindows([](std::chrono::nanoseconds t) {
        return t < 420ms ? std::vector{windowB()} : std::vector{windowB(), windowA(100, 100)};
    });
    const auto f = play({inA(test::click(1, 1)), test::click(5, 5)});
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    // Looked for from 170 ms, found at the look at 420 ms: the click goes at
    // once, and the wait is a hold that the next step's delay counts after.
    EXPECT_EQ(msOf(h.desktop.injector.injectionTimes()), (std::vector<int64_t>{420, 420, 420, 620, 620, 620}));
    EXPECT_EQ(cursorMoves(h.desktop).front(), (std::pair<int32_t, int32_t>{101, 101}));
    EXPECT_EQ(f.windows.at(0).waitedMs, 250);
    EXPECT_EQ(f.maxLateMs, 0);
    // The click went 220 ms after its due time, yet the run counts as punctual: the schedule moves
    // along with the wait, so the next click comes at 420 + 200 = 620 ms.
    EXPECT_EQ(f.actualMs, f.nominalMs);
}

TEST_F(WindowRun, AStopEndsTheWaitForAWindowAtOnce) {
    // Real time here: the run waits in earnest until the stop.
    test::Harness real;
    real.start();
    // Ten minutes of waiting, far more than the test takes, so the run can end in time only
    // through the stop.
    real.setEvents({inA(test::click(1, 1), targetA(600000))});
    ASSERT_FALSE(agent::play(real.agent, {}));
    // Stops only after the run reports that it is waiting; an earlier stop could end it before the
    // search and prove nothing about the wait.
    ASSERT_TRUE(test::eventually([&] { return real.agent.lastRun()->figures().waitingForWindow; }));
    const auto t0 = std::chrono::steady_clock::now();
    real.agent.stopAll();
    real.agent.joinWorkers();
    // The measured time includes joining the workers, so a wait that slept on after the stop would
    // fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(real.agent.lastRun()->figures().ended, agent::RunEnd::Stopped);
}

TEST_F(WindowRun, TheWindowComesToTheFrontBeforeItsFirstInputAndRestoredFromMinimised) {
    h.desktop.programs.setTopWindows({windowA(50, 60, true), windowB()});
    timeline::Event keyIn = inA(test::key("key_down", 'K', 100));
    timeline::Event keyUp = inA(test::key("key_up", 'K', 10));
    const auto f = play({inA(test::click(5, 5)), inA(test::click(6, 6)), keyIn, keyUp});
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    EXPECT_EQ(h.desktop.programs.broughtToFront(), std::vector<uint64_t>{A});
    // Clicked where the restored window is, never at its minimised place.
    EXPECT_EQ(cursorMoves(h.desktop), (std::vector<std::pair<int32_t, int32_t>>{{55, 65}, {56, 66}}));
}

TEST_F(WindowRun, InputSentToTheWindowLeavesTheCursorAlone) {
    h.desktop.programs.setTopWindows({windowA(-1000, 200), windowB()});
    auto bg = targetA();
    bg.Background = true;
    // A press without a release of its own, so the run has to post the button's release when it
    // ends. The window's corner at (-1000, 200) puts the point (7, 8) at (-993, 208), and the key
    // messages carry that same last point.
    timeline::Event down = inA(test::step("mouse_down", 0), bg);
    down.Button = "left", down.X = 7, down.Y = 8;
    // The two key steps name no window; they follow the last step that had one, and its Background
    // setting with it.
    const auto f = play({down, test::key("key_down", 'Q', 5), test::key("key_up", 'Q', 5)});
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    EXPECT_TRUE(h.desktop.injector.injections().empty()) << "no cursor, no SendInput";
    EXPECT_TRUE(h.desktop.programs.broughtToFront().empty());
    using P = platform::fake::PostedInput;
    EXPECT_EQ(h.desktop.programs.posted(), (std::vector<P>{{A, wm::MouseMove, 0, -993, 208},
                                                  {A, wm::LButtonDown, 1, -993, 208},
                                                  {A, wm::KeyDown, 'Q', -993, 208},
                                                  {A, wm::KeyUp, 'Q', -993, 208},
                                                  {A, wm::LButtonUp, 0, -993, 208}}))
        << "the key went to the window of the step before it; the press was released at the end";
}

// Typing follows the rule of keys: into its own window, or else into the
// window of the last step that had one; posted as characters there, with
// the cursor and the keyboard left alone.
TEST_F(WindowRun, TypedTextGoesToItsWindowOrTheLastOne) {
    auto bg = targetA();
    bg.Background = true;
    timeline::Event text = test::step("type_text", 5);
    // One plain letter, one beyond ASCII and a line end: when posted, the first two go out as
    // characters, the last as a press and release of Return.
    text.Text = "a한\n";
    struct Case {
        const char* what;
        timeline::Events steps;
        std::vector<uint64_t> fronts;
        bool posted;
    } cases[] = {
        {"its own window, brought forward", {inA(text)}, {A}, false},
        {"the window of the step before", {inA(test::click(5, 5)), text}, {A}, false},
        {"posted to its own window", {inA(text, bg)}, {}, true},
        {"posted to the window of the step before", {inA(test::click(5, 5), bg), text}, {}, true},
    };
    using P = platform::fake::PostedInput;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.desktop.programs.setTopWindows({windowA(10, 20), windowB()});
        // Both lists keep growing over the cases, so their sizes here mark where this case starts.
        const size_t frontsBefore = h.desktop.programs.broughtToFront().size();
        const size_t postedBefore = h.desktop.programs.posted().size();
        const auto f = play(c.steps);
        EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
        const auto fronts = h.desktop.programs.broughtToFront();
        EXPECT_EQ(std::vector<uint64_t>(fronts.begin() + frontsBefore, fronts.end()), c.fronts);
        auto posted = h.desktop.programs.posted();
        posted.erase(posted.begin(), posted.begin() + postedBefore);
        std::vector<P> chars;
        // Leaves out the mouse messages of a click that comes before the text, so that only the
        // typing is compared.
        for (const auto& p : posted)
            if (p.message != wm::MouseMove && p.message != wm::LButtonDown && p.message != wm::LButtonUp) chars.push_back(p);
        if (c.posted) {
            // Typing posted without a click before it carries the point (0, 0), which shows as a
            // character message coming first. After the click it carries the click's place, 10 + 5
            // = 15 and 20 + 5 = 25.
            const int32_t x = posted.empty() || posted.front().message == wm::Char ? 0 : 15;
            const int32_t y = x ? 25 : 0;
            EXPECT_EQ(chars, (std::vector<P>{{A, wm::Char, 'a', x, y}, {A, wm::Char, 0xD55C, x, y},
                                             {A, wm::KeyDown, platform::vk::Return, x, y},
                                             {A, wm::KeyUp, platform::vk::Return, x, y}}));
        } else {
            EXPECT_TRUE(chars.empty());
        }
    }
}

// A window on a step that does not take one is refused; typing takes one.
TEST(WindowTargets, TypedTextTakesAWindowAndKeepsItThroughItsJsonForm) {
    timeline::Event text = test::step("type_text");
    text.Text = "안녕";
    // A wait of 0 differs from the default and must be written out; a dropped value would come
    // back as the default wait. The empty title is left out.
    text.Window = targetA(0);
    ASSERT_FALSE(timeline::Validate({text}));
    const auto json = jsonio::Write(timeline::ToJson(timeline::Events{text}), jsonio::Layout::Compact);
    EXPECT_EQ(json, "[{\"type\":\"type_text\",\"delay_ms\":0,\"text\":\"안녕\","
                    "\"window\":{\"exe\":\"probe.exe\",\"class\":\"ProbeA\",\"wait_ms\":0}}]");
    timeline::Events back;
    ASSERT_FALSE(timeline::FromJson(&*jsonio::ParseFirst(json), "events", back));
    EXPECT_EQ(back, timeline::Events{text});
}

TEST_F(WindowRun, WhereWindowsTakeNoPostedInputTheStepFailsAtOnce) {
    h.desktop.programs.allowPosting(false);
    h.desktop.programs.setTopWindows({});  // not even looked for
    auto bg = targetA();
    bg.Background = true;
    // The key is held when the second step fails, so the empty list of held keys at the end shows
    // that it was let go.
    const auto f = play({test::key("key_down", 'A'), inA(test::click(1, 1), bg)});
    EXPECT_EQ(f.ended, agent::RunEnd::Failed);
    EXPECT_EQ(f.error, "2: 창에 직접 보내기를 쓸 수 없어요: this desktop's programs ignore posted input");
    // No window is open either, but the error is about posting and no search was made, so that
    // check comes first.
    EXPECT_EQ(h.desktop.programs.windowSearches(), 0);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
}

TEST_F(WindowRun, ASessionThatCannotSeeWindowsFailsTheStepAtOnce) {
    h.desktop.session.setLimits({.windows = "no windows here"});
    // A is open here, so the only cause left for the failure is the session's limit, which is
    // reported before any search.
    h.desktop.programs.setTopWindows({windowA(0, 0)});
    const auto f = play({test::key("key_down", 'A'), inA(test::click(1, 1))});
    EXPECT_EQ(f.ended, agent::RunEnd::Failed);
    EXPECT_EQ(f.error, "2: no windows here");
    EXPECT_EQ(h.desktop.programs.windowSearches(), 0);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
}

TEST_F(WindowRun, AColourWaitLooksAtItsPointInTheWindow) {
    h.desktop.programs.setTopWindows({windowA(-500, 10)});
    std::vector<std::pair<int32_t, int32_t>> reads;
    // Records each point asked for and answers with the wanted colour at once. #ff0000 is 0x0000FF
    // here, as red sits in the low byte.
    h.desktop.screen.scriptScreen([&](int32_t x, int32_t y, std::chrono::nanoseconds) -> Result<uint32_t> {
        reads.emplace_back(x, y);
        return 0x0000FFu;
    });
    const auto f = play({inA(test::colorWait(3, 4, "#ff0000"))});
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    // -500 + 3 = -497 and 10 + 4 = 14: the point moves with the window just as a click's does.
    EXPECT_EQ(reads.front(), (std::pair<int32_t, int32_t>{-497, 14}));
    EXPECT_TRUE(h.desktop.programs.broughtToFront().empty()) << "a wait sends nothing, so nothing comes forward";
}

}  // namespace
}  // namespace orvane
