#include <gtest/gtest.h>

#include <future>

#include "agent/player.h"
#include "agent/run_report.h"
#include "harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::colorWait;
using test::Harness;
using test::eventually;
using test::key;

constexpr uint32_t red = 0x0000FF, black = 0x000000;

// The screen shows `before` until `at` on the run's clock, `after` from then.
// A failure is scripted as the colour 0xFFFFFFFF.
platform::fake::Screen::ScreenScript changesAt(std::chrono::milliseconds at, uint32_t before,
                                                    uint32_t after) {
    return [=](int32_t, int32_t, std::chrono::nanoseconds t) -> Result<uint32_t> {
        const uint32_t c = t < at ? before : after;
        if (c == 0xFFFFFFFF) return Error("the desktop cannot be read");
        return c;
    };
}

struct ColorCase {
    const char* name;
    timeline::Event wait;  // played between a key press at 0 and its release 20 ms after the wait
    platform::fake::Screen::ScreenScript screen;
    double speed;
    std::vector<int64_t> injectedAt;  // ms; a failed run's release comes when it ends
    std::string error;                // empty: the run finishes
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class ColorWait : public ::testing::TestWithParam<ColorCase> {};

// The wait starts 30 ms in (its delay), samples every 10 ms of virtual time.
TEST_P(ColorWait, GoesOnWhenTheScreenShowsItOrFails) {
    const auto& c = GetParam();
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.screen.scriptScreen(c.screen);
    h.start();
    h.setEvents({key("key_down", 65), c.wait, key("key_up", 65, 20)});
    ASSERT_FALSE(agent::play(h.agent, {1, c.speed, 0}));
    h.agent.joinWorkers();
    std::vector<int64_t> at;
    for (auto t : h.desktop.injector.injectionTimes()) at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    EXPECT_EQ(at, c.injectedAt);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    const auto reads = h.desktop.screen.pixelReads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), 30ms);
    for (size_t i = 1; i < reads.size(); ++i) EXPECT_LE(reads[i] - reads[i - 1], agent::colorSampleEvery);
    const auto f = h.agent.lastRun()->figures();
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(h.lastError(), c.error);
    if (!c.error.empty()) {
        EXPECT_EQ(f.ended, agent::RunEnd::Failed);
        return;
    }
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    // The schedule goes on from the moment the wait ended: no lateness, and
    // the wait is no part of the run's length against its schedule.
    EXPECT_EQ(f.maxLateMs, 0);
    EXPECT_EQ(f.actualMs, f.nominalMs);
}

timeline::Event delayed(timeline::Event e, int64_t delay) {
    e.DelayMs = delay;
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColorWait,
    ::testing::Values(
        ColorCase{"Appears", delayed(colorWait(10, 10, "#ff0000"), 30), changesAt(105ms, black, red), 1,
                  {0, 130}, ""},
        ColorCase{"Disappears", delayed(colorWait(10, 10, "#ff0000", "disappears"), 30),
                  changesAt(105ms, red, black), 1, {0, 130}, ""},
        ColorCase{"AlreadyThere", delayed(colorWait(10, 10, "#ff0000"), 30), changesAt(0ms, red, red), 1,
                  {0, 50}, ""},
        ColorCase{"ToleranceEdgeInside", delayed(colorWait(10, 10, "#000000", "appears", 10), 30),
                  changesAt(105ms, 0x404040, 0x0A0A0A), 1, {0, 130}, ""},
        ColorCase{"ToleranceEdgeOutside", delayed(colorWait(10, 10, "#000000", "appears", 10, 200), 30),
                  changesAt(105ms, 0x404040, 0x0A0A0B), 1, {0, 230},
                  "2: (10, 10) 위치에 #000000 색이 200ms 동안 나타나지 않았습니다"},
        ColorCase{"DisappearsNever", delayed(colorWait(-7, 10, "#ff0000", "disappears", 0, 50), 30),
                  changesAt(0ms, red, red), 1, {0, 80},
                  "2: (-7, 10) 위치의 #ff0000 색이 50ms 동안 사라지지 않았습니다"},
        // An unreadable screen decides nothing either way.
        ColorCase{"UnreadableThenGone", delayed(colorWait(10, 10, "#ff0000", "disappears"), 30),
                  changesAt(105ms, 0xFFFFFFFF, black), 1, {0, 130}, ""},
        ColorCase{"UnreadableToTheEnd", delayed(colorWait(10, 10, "#ff0000", "disappears", 0, 20), 30),
                  changesAt(0ms, 0xFFFFFFFF, 0xFFFFFFFF), 1, {0, 50},
                  "2: (10, 10) 위치의 #ff0000 색이 20ms 동안 사라지지 않았습니다 "
                  "(화면을 읽지 못했습니다: the desktop cannot be read)"},
        // Speed shortens the delays around the wait, never the wait's own time.
        ColorCase{"Speed10", delayed(colorWait(10, 10, "#ff0000"), 300), changesAt(505ms, black, red), 10,
                  {0, 512}, ""},
        ColorCase{"Speed10Timeout", delayed(colorWait(10, 10, "#ff0000", "appears", 0, 200), 300),
                  changesAt(0ms, black, black), 10, {0, 230},
                  "2: (10, 10) 위치에 #ff0000 색이 200ms 동안 나타나지 않았습니다"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorWaitStop, EndsTheWaitAtOnceAndSendsNothingMore) {
    Harness h;  // real waits
    h.start();
    h.setEvents({key("key_down", 65), colorWait(10, 10, "#ff0000", "appears", 0, 600000), key("key_up", 65)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return h.desktop.screen.pixelReads().size() >= 3; }));
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Running);
    h.desktop.hotkeys.pressF8();
    auto ended = std::async(std::launch::async, [&] { h.agent.joinWorkers(); });
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    h.desktop.loop.sync();
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Stopped);
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    const auto calls = h.desktop.injector.injections();
    ASSERT_EQ(calls.size(), 2u);  // the press, and its release as the run ends
    EXPECT_TRUE(calls.back().up);
    EXPECT_EQ(h.lastError(), "");
}

}  // namespace
}  // namespace orvane
