#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/player.h"
#include "agent/recorder.h"
#include "agent/step_log.h"
#include "core/os_name.h"
#include "core/storage/workspace.h"
#include "harness.h"
#include "platform/input_codes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::Harness;
using test::eventually;

namespace wm = platform::wm;
namespace vk = platform::vk;
namespace hookflag = platform::hookflag;

// How the messages name the desktop: Windows in the Windows build, Linux in the Linux build.
const std::string kDesktop = os::name() == "windows" ? "Windows" : "Linux";
constexpr uint32_t KEYDOWN = wm::KeyDown, KEYUP = wm::KeyUp;
constexpr uint32_t SYSKEYDOWN = wm::SysKeyDown, SYSKEYUP = wm::SysKeyUp;
constexpr uint32_t MOVE = wm::MouseMove, LDOWN = wm::LButtonDown, RUP = wm::RButtonUp;
constexpr uint32_t MDOWN = wm::MButtonDown, WHEEL = wm::MouseWheel;

// One raw input event. The time is absolute, so a table row reads as a timeline, and the test
// turns it into clock steps.
struct Input {
    int64_t atMs;  // since the start of the recording
    bool mouse;
    uint32_t wm;
    uint32_t code = 0;  // vk for keys, mouseData for the mouse
    uint32_t flags = 0;
    int32_t x = 0, y = 0;
};

// The step wanted for an input. Rows fill the fields by position, so {"move", 35, 0, 5, 6} means
// delay 35, no key and the point (5, 6); fields left out must be zero or empty in the recorded
// step too.
struct Expected {
    std::string type;
    int64_t delay;
    int64_t key = 0, x = 0, y = 0, delta = 0;
    std::string button;
};

struct RecordCase {
    const char* name;
    std::vector<Input> inputs;
    std::vector<Expected> steps;
};

Input mv(int64_t at, int32_t x = 5, int32_t y = 6) { return {at, true, MOVE, 0, 0, x, y}; }
Input kb(int64_t at, uint32_t wm, uint32_t vk, uint32_t flags = 0) { return {at, false, wm, vk, flags}; }

class RecordingRules : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordingRules, TurnsInputIntoSteps) {
    Harness h;
    h.desktop.clock.useManualClock();
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    int64_t now = 0;
    for (const auto& in : GetParam().inputs) {
        h.desktop.clock.advance(std::chrono::milliseconds(in.atMs - now));
        now = in.atMs;
        if (in.mouse) h.desktop.hooks.userMouse(in.wm, in.x, in.y, in.code, in.flags);
        else h.desktop.hooks.userKey(in.wm, in.code, in.flags);
        h.desktop.loop.sync();
    }
    auto got = h.events();
    const auto& want = GetParam().steps;
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].Type, want[i].type);
        EXPECT_EQ(got[i].DelayMs, want[i].delay);
        EXPECT_EQ(got[i].Key, want[i].key);
        EXPECT_EQ(got[i].X, want[i].x);
        EXPECT_EQ(got[i].Y, want[i].y);
        EXPECT_EQ(got[i].Delta, want[i].delta);
        EXPECT_EQ(got[i].Button, want[i].button);
        EXPECT_EQ(got[i].Ms, 0);
    }
}

// Delays run from the last kept step, not the last input: with moves at 0, 20 and 40 the one at 20
// is dropped and the next gets 40. Spacing is measured between moves, so the click at 10 does not
// let the move at 20 through. A pause of 720000 ms is cut to 600000. The wheel amount is the
// signed upper half of the mouse data: 0xFF88 is 65416 unsigned, or -120 signed.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingRules,
    ::testing::Values(
        RecordCase{"FirstStepDelayFromStart", {kb(250, KEYDOWN, 65)}, {{"key_down", 250, 65}}},
        RecordCase{"MoveAt34IsDropped", {mv(0), mv(34)}, {{"move", 0, 0, 5, 6}}},
        RecordCase{"MoveAt35IsKept", {mv(0), mv(35)}, {{"move", 0, 0, 5, 6}, {"move", 35, 0, 5, 6}}},
        RecordCase{"DroppedMoveCountsIntoNextDelay",
                   {mv(0), mv(20), mv(40)},
                   {{"move", 0, 0, 5, 6}, {"move", 40, 0, 5, 6}}},
        RecordCase{"OnlyMovesAreSpaced",
                   {mv(0), {10, true, LDOWN, 0, 0, 7, 8}, mv(20)},
                   {{"move", 0, 0, 5, 6}, {"mouse_down", 10, 0, 7, 8, 0, "left"}}},
        RecordCase{"LongPauseCapped", {kb(12 * 60 * 1000, KEYDOWN, 13)}, {{"key_down", 600000, 13}}},
        RecordCase{"F8AndInjectedKeysIgnored",
                   {kb(1, KEYDOWN, vk::F8), kb(2, KEYUP, vk::F8), kb(3, KEYDOWN, 66, hookflag::KeyInjected),
                    kb(4, KEYDOWN, 67)},
                   {{"key_down", 4, 67}}},
        RecordCase{"InjectedMouseIgnored",
                   {{1, true, LDOWN, 0, hookflag::MouseInjected},
                    {2, true, LDOWN, 0, hookflag::MouseLowerIntegrityInjected},
                    {3, true, RUP, 0, 0, -4, 9}},
                   {{"mouse_up", 3, 0, -4, 9, 0, "right"}}},
        RecordCase{"AltCombinations",
                   {kb(1, SYSKEYDOWN, vk::LMenu), kb(2, SYSKEYUP, vk::LMenu)},
                   {{"key_down", 1, 0xA4}, {"key_up", 1, 0xA4}}},
        RecordCase{"WheelSign",
                   {{1, true, WHEEL, 120u << 16, 0, 10, 20}, {2, true, WHEEL, 0xFF88u << 16, 0, 10, 20}},
                   {{"scroll", 1, 0, 10, 20, 120}, {"scroll", 1, 0, 10, 20, -120}}},
        RecordCase{"MiddleButton", {{1, true, MDOWN, 0, 0, 1, 2}}, {{"mouse_down", 1, 0, 1, 2, 0, "middle"}}},
        RecordCase{"XButtonsDoubleClicksAndHorizontalWheelIgnored",
                   {{1, true, wm::XButtonDown}, {2, true, wm::XButtonUp}, {3, true, wm::MouseHWheel},
                    {4, true, wm::LButtonDblClk}, {5, true, wm::RButtonDblClk}},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, StartShowsIndicatorAndF8StopsAndSaves) {
    Harness h;
    h.start();
    h.setEvents({test::key("key_down", 1)});
    ASSERT_FALSE(agent::startRecord(h.agent));
    EXPECT_EQ(h.mode(), agent::Mode::Recording);
    EXPECT_TRUE(h.events().empty());
    EXPECT_TRUE(h.desktop.hooks.hooksInstalled());
    EXPECT_TRUE(h.desktop.hotkeys.hotkeyRegistered());
    auto indicator = h.desktop.windows.window(platform::WindowKind::Indicator);
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->title, "REC: F8 STOP");
    EXPECT_EQ(std::tie(indicator->x, indicator->y, indicator->width, indicator->height),
              std::make_tuple(18, 18, 210, 45));
    EXPECT_GE(indicator->paints, 1);

    h.desktop.hooks.userKey(KEYDOWN, 65);
    h.desktop.hotkeys.pressF8();
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_FALSE(h.desktop.windows.window(platform::WindowKind::Indicator));
    auto saved = storage::Load(h.dir / "workspace.json");
    ASSERT_TRUE(saved.ok());
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ((*saved)[0].Key, 65);
}

TEST(Recording, StartRefusedWhenBusy) {
    Harness h;
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    // The first recording is still running, so this start is refused at once with the message that
    // a recording or playback is in progress.
    auto err = agent::startRecord(h.agent);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "녹화/재생이 이미 진행 중입니다");
}

TEST(Recording, CapOf20000StepsDropsFurtherInput) {
    Harness h;
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    h.prefillRecording(timeline::Events(timeline::MaxEvents, test::key("key_down", 1)));
    h.desktop.hooks.userKey(KEYDOWN, 66);
    h.desktop.loop.sync();
    EXPECT_EQ(h.events().size(), timeline::MaxEvents);
    EXPECT_EQ(h.mode(), agent::Mode::Recording);
    EXPECT_EQ(h.lastError(), "");
}

TEST(Recording, SnapshotWhileRecordingHoldsEveryStepInOrder) {
    Harness h;
    h.desktop.clock.useManualClock();
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    timeline::Events steps;
    for (int i = 0; i < 5000; ++i) steps.push_back(test::key("key_down", 1 + i % 200));
    h.prefillRecording(steps);
    std::atomic<bool> done{false};
    std::thread hooks([&] {
        for (int i = 0; i < 300 && !done; ++i) h.desktop.hooks.userKey(KEYDOWN, 66);
        h.desktop.loop.sync();
    });
    for (int round = 0; round < 20; ++round) {
        const timeline::Events snap = h.agent.eventsSnapshot();
        ASSERT_GE(snap.size(), steps.size());
        EXPECT_TRUE(std::equal(steps.begin(), steps.end(), snap.begin()));
        for (size_t i = steps.size(); i < snap.size(); ++i) EXPECT_EQ(snap[i].Key, 66);
    }
    done = true;
    hooks.join();
    EXPECT_EQ(h.agent.eventsSnapshot(), h.events());
    h.agent.stopAll();
}

TEST(Recording, F8RegistrationFailureStopsAndStoresEmptyList) {
    Harness h;
    h.desktop.hotkeys.failHotkey("Hot key is already registered.");
    h.start();
    auto err = agent::startRecord(h.agent);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "F8 단축키 등록 실패: Hot key is already registered.");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
    auto saved = storage::Load(h.dir / "workspace.json");
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(saved->empty());
    EXPECT_TRUE(h.workspaceExists());
}

TEST(Recording, HookFailureNamesBothCallsAndSavesNothing) {
    Harness h;
    h.desktop.hooks.failHooks(true, false);
    h.start();
    auto err = agent::startRecord(h.agent);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(),
              kDesktop + " 입력 녹화 후크 설치 실패: mouse=Access is denied. "
              "keyboard=The operation completed successfully.");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_FALSE(h.workspaceExists());
}

TEST(Recording, NoUiThreadTimesOutAfterThreeSeconds) {
    Harness h;  // the UI loop never starts: nothing is posted
    // The start blocks until its wait runs out, then must put the mode back to Idle, or later
    // starts would be refused as busy.
    auto err = agent::startRecord(h.agent);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), kDesktop + " 녹화 준비 시간이 초과되었습니다");
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
}

TEST(Recording, StopBetweenStartMessageAndHooksRemovesThemAtOnce) {
    Harness h;
    h.start();
    test::UiGate gate(h);
    auto result = std::async(std::launch::async, [&] { return agent::startRecord(h.agent); });
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Recording; }));
    h.agent.stopAll();
    gate.release();
    auto err = result.get();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "녹화 시작 실패");
    h.desktop.loop.sync();
    EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
    EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
    EXPECT_FALSE(h.desktop.windows.window(platform::WindowKind::Indicator));
}

TEST(Recording, LateReplyNeverAnswersANewerRequest) {
    Harness h;
    h.start();
    test::UiGate gate(h);
    auto first = agent::startRecord(h.agent);  // the UI thread is held: times out
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), kDesktop + " 녹화 준비 시간이 초과되었습니다");
    auto second = std::async(std::launch::async, [&] { return agent::startRecord(h.agent); });
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Recording; }));
    gate.release();
    // The first request's late reply is dropped; the second gets its own.
    EXPECT_FALSE(second.get());
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Recording);
    EXPECT_TRUE(h.desktop.hooks.hooksInstalled());
}

agent::RecordedStep keyStep(int64_t vk) { return {.Key = vk, .Type = agent::StepKind::KeyDown}; }

// Readers copy while the producer appends: every copy is a prefix of what was
// appended, in order, and the close takes exactly what was published before it.
TEST(StepLog, ReadersSeeConsistentPrefixesAndCloseTakesEveryPublishedStep) {
    const auto start = platform::Clock::now();
    agent::StepLog log(start);
    std::atomic<bool> done{false};
    std::atomic<size_t> appended{0};
    std::thread producer([&] {
        for (int64_t i = 0; i < 6000; ++i) {
            // Step i carries key i % 250 and the time i ms, so a reader can check any position
            // alone: the first delay is 0 and the later ones are 1.
            log.append(keyStep(i % 250), start + std::chrono::milliseconds(i));
            // Stored after the append, so the number is a lower bound: that many steps are
            // certainly in the log.
            appended.store(static_cast<size_t>(i + 1));
        }
        done = true;
    });
    std::vector<std::thread> readers;
    std::mutex firstBadMutex;
    std::string firstBad;  // the first inconsistency any reader saw
    auto bad = [&](std::string what) {
        // Three readers can report at the same moment, so the shared text needs the lock.
        std::lock_guard lock(firstBadMutex);
        if (firstBad.empty()) firstBad = std::move(what);
    };
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            // An exception that left the thread function would end the whole test program, so it
            // is turned into a reported text.
            try {
                while (!done) {
                    // The order of these three reads matters. The count taken before the copy is
                    // its lower bound and the size taken after it is its upper bound; in another
                    // order the producer could append in between and a correct copy would look
                    // wrong.
                    const size_t before = appended.load();
                    auto copy = log.copy();
                    const size_t after = log.size();
                    if (copy.size() < before || copy.size() > after)
                        bad("copy of " + std::to_string(copy.size()) + " steps between " +
                            std::to_string(before) + " appended and " + std::to_string(after) +
                            " published");
                    for (size_t i = 0; i < copy.size(); ++i)
                        if (copy[i].Key != static_cast<int64_t>(i % 250) || copy[i].DelayMs != (i ? 1 : 0))
                            bad("step " + std::to_string(i) + " of " + std::to_string(copy.size()) +
                                ": key " + std::to_string(copy[i].Key) + ", delay " +
                                std::to_string(copy[i].DelayMs));
                }
            } catch (const std::exception& e) {
                bad(std::string("a reader threw: ") + e.what());
            }
        });
    producer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(firstBad, "");
    auto all = log.close();
    EXPECT_EQ(all.size(), 6000u);
    // An append after the close is ignored without an error, so a late hook call cannot change the
    // list that was taken.
    log.append(keyStep(1), start + 7s);
    EXPECT_EQ(log.size(), 6000u) << "nothing is appended after the close";
    EXPECT_TRUE(log.closed());
}

// Every kind and button a hook record makes, at the ends of their ranges: the
// full steps read back as recorded, and their text written straight from the
// log is the text of the copy.
TEST(StepLog, FullStepsAndTheirTextAreThoseOfTheRecordedSteps) {
    using agent::StepButton, agent::StepKind;
    const auto start = platform::Clock::now();
    agent::StepLog log(start);
    const std::vector<agent::RecordedStep> recorded = {
        {.Key = 0xFE, .Type = StepKind::KeyDown},
        {.Key = 0xFFFFFFFF, .Type = StepKind::KeyUp},
        {.X = INT32_MIN, .Y = INT32_MAX, .Type = StepKind::Move},
        {.X = -1, .Y = 2, .Type = StepKind::MouseDown, .Button = StepButton::Left},
        {.X = 3, .Y = -4, .Type = StepKind::MouseUp, .Button = StepButton::Right},
        {.Type = StepKind::MouseDown, .Button = StepButton::Middle},
        {.X = 5, .Y = 6, .Delta = -32768, .Type = StepKind::Scroll},
        {.Delta = 32767, .Type = StepKind::Scroll},
    };
    auto at = start;
    for (const auto& r : recorded) log.append(r, at += std::chrono::milliseconds(timeline::MaxPauseMs + 1));
    const timeline::Events steps = log.copy();
    ASSERT_EQ(steps.size(), recorded.size());
    auto step = [](const char* type, const char* button, int64_t x, int64_t y, int64_t key, int64_t delta) {
        timeline::Event e;
        e.Type = type, e.Button = button, e.X = x, e.Y = y, e.Key = key, e.Delta = delta;
        e.DelayMs = timeline::MaxPauseMs;
        return e;
    };
    const timeline::Events want = {
        step("key_down", "", 0, 0, 0xFE, 0),          step("key_up", "", 0, 0, 0xFFFFFFFF, 0),
        step("move", "", INT32_MIN, INT32_MAX, 0, 0), step("mouse_down", "left", -1, 2, 0, 0),
        step("mouse_up", "right", 3, -4, 0, 0),       step("mouse_down", "middle", 0, 0, 0, 0),
        step("scroll", "", 5, 6, 0, -32768),          step("scroll", "", 0, 0, 0, 32767),
    };
    EXPECT_EQ(steps, want);
    for (auto layout : {jsonio::Layout::Compact, jsonio::Layout::Indented}) {
        std::string written, copied;
        log.writeJson(written, layout);
        timeline::WriteJson(copied, steps, layout);
        EXPECT_EQ(written, copied);
    }
}

TEST(StepLog, KeepsTheStepCap) {
    const auto start = platform::Clock::now();
    agent::StepLog log(start);
    // Goes 50 steps past the limit; the surplus is dropped, and closing returns exactly the limit.
    for (size_t i = 0; i < timeline::MaxEvents + 50; ++i) log.append(keyStep(65), start);
    EXPECT_EQ(log.size(), timeline::MaxEvents);
    EXPECT_EQ(log.close().size(), timeline::MaxEvents);
}

// The hooks record while requests read the steps and the count; the stop then
// keeps every step the hooks delivered before it.
TEST(RecordingUnderReaders, StopKeepsEveryStepRecordedBeforeIt) {
    Harness h;
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!done) {
                (void)h.agent.eventsSnapshot();
                (void)h.agent.status().count;
                std::string json;
                h.agent.writeEventsJson(json, jsonio::Layout::Compact);
            }
        });
    constexpr int presses = 3000;
    for (int i = 0; i < presses; ++i) h.desktop.hooks.userKey(platform::wm::KeyDown, 65);
    h.desktop.loop.sync();
    h.agent.stopAll();
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(h.events().size(), static_cast<size_t>(presses));
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
}

// A stop that comes between a start and its message may have its clean-up
// handled first; the start's message then finds the agent idle and must arm,
// install and open nothing, since no later message would take it down.
TEST(StopCleanUp, AStartStoppedBeforeItsMessageLeavesNothingArmed) {
    for (const uint32_t message : {platform::msgStartRecord, platform::msgOpenOverlay, platform::msgArmHotkey}) {
        SCOPED_TRACE(message);
        Harness h;
        h.start();
        h.agent.post(message, 0);
        h.desktop.loop.sync();
        EXPECT_EQ(h.mode(), agent::Mode::Idle);
        EXPECT_FALSE(h.desktop.hotkeys.hotkeyRegistered());
        EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
        EXPECT_FALSE(h.desktop.windows.window(platform::WindowKind::Overlay));
    }
}

// A stop saves before it posts its clean-up; a start that comes in during the
// save is handled first. The clean-up must leave the new recording its hooks
// and F8, and a new run its F8.
TEST(StopCleanUp, LeavesANewStartThatCameDuringTheSaveArmed) {
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play ? "play" : "record");
        Harness h;
        h.start();
        ASSERT_FALSE(agent::startRecord(h.agent));
        h.desktop.hooks.userKey(platform::wm::KeyDown, 65);
        h.desktop.loop.sync();
        std::thread stopper;
        {
            auto saving = h.agent.holdSaves();  // the stop's save takes long
            stopper = std::thread([&] { h.agent.stopAll(); });
            ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
            if (play) {
                auto wait = test::step("wait");
                wait.Ms = 60000;
                h.setEvents({wait});
                ASSERT_FALSE(agent::play(h.agent, {1, 1.0, 0}));
            } else {
                ASSERT_FALSE(agent::startRecord(h.agent));
            }
        }
        stopper.join();
        h.desktop.loop.sync();
        EXPECT_TRUE(h.desktop.hotkeys.hotkeyRegistered()) << "F8 armed";
        if (play) {
            EXPECT_EQ(h.mode(), agent::Mode::Playing);
        } else {
            EXPECT_EQ(h.mode(), agent::Mode::Recording);
            EXPECT_TRUE(h.desktop.hooks.hooksInstalled());
            h.desktop.hooks.userKey(platform::wm::KeyDown, 66);
            h.desktop.loop.sync();
            EXPECT_EQ(h.events().size(), 1u) << "the new recording records";
        }
        h.agent.stopAll();
        // F8 goes before the run's hook does (the play key is handed back to
        // its registration while the hook still hears it): each is waited for.
        EXPECT_TRUE(eventually([&] { return !h.desktop.hotkeys.hotkeyRegistered(); }));
        EXPECT_TRUE(eventually([&] { return !h.desktop.hooks.hooksInstalled(); }));
    }
}

}  // namespace
}  // namespace orvane
