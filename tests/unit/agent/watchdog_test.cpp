#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/recorder.h"
#include "agent/watchdog.h"
#include "core/os_name.h"
#include "harness.h"
#include "platform/input_codes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using agent::HookWatchdog;
using test::Harness;

// One input as the watchdog sees it: at a time, through the hooks or raw.
struct Seen {
    int64_t atMs;
    bool raw;
};

struct WatchdogCase {
    const char* name;
    std::vector<Seen> seen;
    std::vector<int64_t> reinstallAtMs;
};

// Raw input every `stepMs` from `fromMs` to `toMs` inclusive, optionally each
// one matched by a hook call just before it.
std::vector<Seen> activity(int64_t fromMs, int64_t toMs, int64_t stepMs, bool hooksToo) {
    std::vector<Seen> out;
    for (int64_t t = fromMs; t <= toMs; t += stepMs) {
        if (hooksToo) out.push_back({t, false});
        out.push_back({t, true});
    }
    return out;
}

std::vector<Seen> concat(std::vector<std::vector<Seen>> parts) {
    std::vector<Seen> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class WatchdogDecision : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(WatchdogDecision, ReinstallsOnlyWhenRawInputGoesOnAndTheHooksAreSilent) {
    HookWatchdog w;
    w.reset();
    const platform::Clock::time_point t0{};
    std::vector<int64_t> got;
    for (const auto& s : GetParam().seen) {
        if (!s.raw) {
            w.hookActivity();
        } else if (w.rawActivity(t0 + std::chrono::milliseconds(s.atMs))) {
            got.push_back(s.atMs);
        }
    }
    EXPECT_EQ(got, GetParam().reinstallAtMs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchdogDecision,
    ::testing::Values(
        WatchdogCase{"HooksAlive", activity(0, 5000, 50, true), {}},
        WatchdogCase{"SilentHooksOneSecond", activity(0, 1500, 100, false), {1000}},
        // A pause longer than a second starts the count over.
        WatchdogCase{"PausesStartOver", concat({activity(0, 900, 100, false), activity(2000, 3000, 250, false)}), {3000}},
        // Hooks that still see nothing after a reinstall: the next waits are
        // two, then four seconds.
        WatchdogCase{"WaitsGrow", activity(0, 8000, 100, false), {1000, 3100, 7200}},
        // A sign of life from the hooks: back to one second.
        WatchdogCase{"HookActivityResets",
                     concat({activity(0, 1000, 100, false), {{1100, false}}, activity(1200, 2300, 100, false)}),
                     {1000, 2200}},
        // The hooks go silent in the middle of the activity: a second counts
        // from the last input they saw.
        WatchdogCase{"HooksDieLater", concat({activity(0, 3000, 100, true), activity(3100, 4200, 100, false)}), {4000}}),
    [](const auto& info) { return std::string(info.param.name); });

// The watchdog on the fake desktop, with its manual clock: the platform drops
// the hooks in the middle of a recording.
class HookWatchTest : public ::testing::Test {
protected:
    static constexpr uint32_t KEYDOWN = platform::wm::KeyDown, MOVE = platform::wm::MouseMove;
    void SetUp() override {
        h.desktop.clock.useManualClock();
        h.start();
    }
    // User input every 100 ms for `ms`.
    void typeFor(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 100) {
            h.desktop.clock.advance(100ms);
            h.desktop.hooks.userKey(KEYDOWN, 0x41);
            h.desktop.loop.sync();
        }
    }
    size_t keySteps() {
        size_t n = 0;
        for (const auto& e : h.events()) n += e.Type == "key_down";
        return n;
    }
    Harness h;
};

TEST_F(HookWatchTest, LostHooksAreReinstalledAndTheRecordingGoesOn) {
    ASSERT_FALSE(agent::startRecord(h.agent));
    EXPECT_TRUE(h.desktop.hooks.rawInputWatched());
    typeFor(300);
    EXPECT_EQ(keySteps(), 3u);

    h.desktop.hooks.loseHooks();
    typeFor(900);  // under a second: not yet
    EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
    EXPECT_EQ(h.agent.hooksRestored, 0);
    typeFor(200);
    EXPECT_TRUE(h.desktop.hooks.hooksInstalled());
    EXPECT_EQ(h.agent.hooksRestored, 1);
    EXPECT_EQ(h.mode(), agent::Mode::Recording);
    EXPECT_EQ(h.lastError(), "");

    const size_t before = keySteps();
    typeFor(300);
    EXPECT_EQ(keySteps(), before + 3) << "input after the reinstall is recorded again";

    h.desktop.hotkeys.pressF8();
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_FALSE(h.desktop.hooks.rawInputWatched());
    EXPECT_EQ(h.agent.hooksRestored, 1) << "the count stays readable once idle";

    ASSERT_FALSE(agent::startRecord(h.agent));
    EXPECT_EQ(h.agent.hooksRestored, 0) << "a new recording starts from zero";
    h.agent.stopAll();
}

TEST_F(HookWatchTest, WorkingHooksAreLeftAlone) {
    ASSERT_FALSE(agent::startRecord(h.agent));
    const int installs = h.desktop.hooks.hookInstalls();
    typeFor(5000);
    h.desktop.hooks.userMouse(MOVE, 1, 2);
    h.desktop.loop.sync();
    EXPECT_EQ(h.desktop.hooks.hookInstalls(), installs);
    EXPECT_EQ(h.agent.hooksRestored, 0);
    h.agent.stopAll();
}

TEST_F(HookWatchTest, AFailedReinstallIsReportedAndTheRecordingStays) {
    ASSERT_FALSE(agent::startRecord(h.agent));
    h.desktop.hooks.loseHooks();
    h.desktop.hooks.failHooks(false, true);
    typeFor(1100);
    EXPECT_EQ(h.agent.hooksRestored, 0);
    EXPECT_EQ(h.mode(), agent::Mode::Recording);
    EXPECT_EQ(h.lastError(),
              std::string(os::name() == "windows" ? "Windows" : "Linux") +
                  " 입력 녹화 후크 설치 실패: mouse=The operation completed successfully. "
              "keyboard=Access is denied.");
    // Stop removes what did install.
    h.agent.stopAll();
    h.desktop.loop.sync();
    EXPECT_FALSE(h.desktop.hooks.hooksInstalled());
}

TEST_F(HookWatchTest, WithoutRawInputTheRecordingRunsUnwatched) {
    h.desktop.hooks.noRawInput(true);
    ASSERT_FALSE(agent::startRecord(h.agent));
    EXPECT_FALSE(h.desktop.hooks.rawInputWatched());
    typeFor(200);
    EXPECT_EQ(keySteps(), 2u);
    h.agent.stopAll();
}

}  // namespace
}  // namespace orvane
