// A recording that follows windows: which steps follow which press's
// window (a table over plain steps), and the agent on the fake desktop
// looking each press's window up soon after it, off the hook thread.
#include <gtest/gtest.h>

#include "agent/record_windows.h"
#include "agent/recorder.h"
#include "harness.h"
#include "platform/input_codes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::Harness;
using test::eventually;
namespace wm = platform::wm;

timeline::WindowInfo window(uint64_t handle, std::string cls, int32_t left, int32_t top) {
    timeline::WindowInfo w;
    w.handle = handle, w.exe = "probe.exe", w.cls = std::move(cls), w.title = "제목 " + std::to_string(handle);
    w.left = left, w.top = top, w.width = 300, w.height = 200;
    return w;
}

timeline::Event step(std::string type, int64_t x, int64_t y, std::string button = "") {
    timeline::Event e;
    e.Type = std::move(type), e.X = x, e.Y = y, e.Button = std::move(button);
    if (e.Type == "key_down") e.Key = 65;
    return e;
}

struct Want {
    std::string cls;  // "" = on the screen
    int64_t x, y;
};

struct FollowCase {
    const char* name;
    timeline::Events steps;
    agent::PressWindows windows;
    std::vector<Want> want;
};

class FollowsWindows : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowsWindows, StepsFollowTheirPresssWindow) {
    timeline::Events steps = GetParam().steps;
    agent::FollowWindows(steps, GetParam().windows);
    const auto& want = GetParam().want;
    ASSERT_EQ(steps.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].Window ? steps[i].Window->Class : "", want[i].cls);
        EXPECT_EQ(std::make_pair(steps[i].X, steps[i].Y), std::make_pair(want[i].x, want[i].y));
        if (!steps[i].Window) continue;
        EXPECT_EQ(steps[i].Window->Exe, "probe.exe");
        EXPECT_EQ(steps[i].Window->TitleMatch, "any");  // titles change; the program and class stay
        EXPECT_TRUE(steps[i].Window->Origin);
    }
}

const auto A = window(1, "A", 100, 50);
const auto B = window(2, "B", -400, 10);  // a monitor left of the main one

INSTANTIATE_TEST_SUITE_P(
    Table, FollowsWindows,
    ::testing::Values(
        FollowCase{"LeadingHeldAndTrailingMovesFollowThePress",
                   {step("move", 90, 40), step("mouse_down", 110, 60, "left"), step("move", 130, 70),
                    step("mouse_up", 140, 80, "left"), step("move", 150, 90), step("key_down", 0, 0)},
                   {{1, A}},
                   {{"A", -10, -10}, {"A", 10, 10}, {"A", 30, 20}, {"A", 40, 30}, {"A", 50, 40}, {"", 0, 0}}},
        FollowCase{"MovesBetweenTwoWindowsLeadToTheNextPress",
                   {step("mouse_down", 110, 60, "left"), step("mouse_up", 110, 60, "left"), step("move", -300, 20),
                    step("mouse_down", -390, 30, "right"), step("mouse_up", -390, 30, "right")},
                   {{0, A}, {3, B}},
                   {{"A", 10, 10}, {"A", 10, 10}, {"B", 100, 10}, {"B", 10, 20}, {"B", 10, 20}}},
        FollowCase{"APressWithNoWindowLeavesItsStepsOnTheScreen",
                   {step("move", 5, 5), step("mouse_down", 6, 6, "left"), step("mouse_up", 7, 7, "left"),
                    step("scroll", 120, 70)},
                   {{3, A}},
                   {{"", 5, 5}, {"", 6, 6}, {"", 7, 7}, {"A", 20, 20}}},
        FollowCase{"AWindowThatCannotBeToldApartIsNotFollowed",
                   {step("mouse_down", 110, 60, "left"), step("mouse_up", 110, 60, "left")},
                   {{0, [] { auto w = window(3, "", 100, 50); w.exe.clear(); return w; }()}},
                   {{"", 110, 60}, {"", 110, 60}}},
        FollowCase{"AReleaseOfAPressBeforeTheRecordingStaysOnTheScreen",
                   {step("mouse_up", 110, 60, "left"), step("move", 120, 60), step("mouse_down", 130, 60, "right")},
                   {{2, A}},
                   {{"", 110, 60}, {"A", 20, 10}, {"A", 30, 10}}},
        FollowCase{"ADragWithTwoButtonsFollowsTheLatestPress",
                   {step("mouse_down", 110, 60, "left"), step("mouse_down", -390, 30, "right"),
                    step("move", -380, 30), step("mouse_up", -380, 30, "right"), step("move", 120, 60),
                    step("mouse_up", 120, 60, "left")},
                   {{0, A}, {1, B}},
                   {{"A", 10, 10}, {"B", 10, 20}, {"B", 20, 20}, {"B", 20, 20}, {"A", 20, 10}, {"A", 20, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RecordingInWindows : ::testing::Test {
    Harness h;
    void SetUp() override {
        h.desktop.programs.setTopWindows({A, B});
        h.start();
    }
    void click(int32_t x, int32_t y) {
        h.desktop.hooks.userMouse(wm::LButtonDown, x, y);
        h.desktop.hooks.userMouse(wm::LButtonUp, x, y);
        h.desktop.loop.sync();
    }
};

// The window is looked up while the recording runs, soon after the press:
// a window that moves or closes later still gets its press.
TEST_F(RecordingInWindows, EachPressGetsTheWindowItLandedInThen) {
    ASSERT_FALSE(agent::startRecord(h.agent, true));
    click(110, 60);
    ASSERT_TRUE(eventually([&] { return h.desktop.programs.pointLooks() >= 1; }));
    h.desktop.programs.setTopWindows({B});  // A closed, say by that click
    h.desktop.hooks.userMouse(wm::MouseMove, -350, 40);
    click(-390, 30);
    h.desktop.hooks.userKey(wm::KeyDown, 65);
    h.desktop.loop.sync();
    h.agent.stopAll();
    const auto steps = h.events();
    ASSERT_EQ(steps.size(), 6u);
    const std::vector<Want> want{{"A", 10, 10}, {"A", 10, 10}, {"B", 50, 30}, {"B", 10, 20}, {"B", 10, 20}, {"", 0, 0}};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].Window ? steps[i].Window->Class : "", want[i].cls);
        EXPECT_EQ(std::make_pair(steps[i].X, steps[i].Y), std::make_pair(want[i].x, want[i].y));
    }
    EXPECT_EQ(steps[0].Window->Origin, (timeline::ScreenPoint{100, 50}));
    EXPECT_EQ(steps[0].Window->Title, "제목 1");
    EXPECT_FALSE(timeline::Validate(steps));
}

// A recording key starts the recording the page last asked for; the page
// says each time.
TEST_F(RecordingInWindows, TheChoiceHoldsUntilThePageSaysOtherwise) {
    for (auto [choice, follows] : std::vector<std::pair<std::optional<bool>, bool>>{
             {std::nullopt, false}, {true, true}, {std::nullopt, true}, {false, false}, {std::nullopt, false}}) {
        SCOPED_TRACE(follows);
        ASSERT_FALSE(agent::startRecord(h.agent, choice));
        click(110, 60);
        h.agent.stopAll();
        const auto steps = h.events();
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].Window.has_value(), follows);
        EXPECT_EQ(steps[0].X, follows ? 10 : 110);
    }
}

// A press the thread has not looked at when the recording ends is looked
// up then: none is left on the screen by a quick stop.
TEST_F(RecordingInWindows, AStopRightAfterAPressStillFindsItsWindow) {
    for (int round = 0; round < 20; ++round) {
        ASSERT_FALSE(agent::startRecord(h.agent, true));
        click(110, 60);
        h.agent.stopAll();
        const auto steps = h.events();
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_TRUE(steps[0].Window && steps[1].Window) << round;
    }
}

}  // namespace
}  // namespace orvane
