/*
 * Checks the warnings that preflight gives about a list of steps before it is played: points off
 * the screen or over an elevated window, presses of the stop key, colour waits that are already
 * met, and steps the session cannot play. Each test sets up the fake screen and session first,
 * then calls preflight with the events and compares the returned warnings in order. No run is
 * started. Warnings of one kind are merged into one entry with a count and the first point or step
 * concerned, and fake query counters show how often the desktop was asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/preflight.h"
#include "harness.h"

namespace orvane {
namespace {

using agent::PreflightWarning;
using test::Harness;

// Types other than move and scroll get the left button, the colour and image waits included.
timeline::Event at(std::string type, int64_t x, int64_t y) {
    auto e = test::step(std::move(type));
    e.X = x, e.Y = y;
    if (e.Type != "move" && e.Type != "scroll") e.Button = "left";
    return e;
}

// The count covers all steps concerned, while x and y are those of the first one in the list.
PreflightWarning points(std::string code, int64_t count, int64_t x, int64_t y) {
    return {std::move(code), true, count, x, y};
}

struct PreflightCase {
    const char* name;
    timeline::Events events;
    std::vector<PreflightWarning> want;
};

// Screen: two monitors, the left one at negative x: {-1920, 0, 3200, 1080}.
// Elevated window: {100, 100, 50, 50}. No session warning.
class Preflight : public ::testing::TestWithParam<PreflightCase> {};

// The screen spans x from -1920 to 1279 and y from 0 to 1079, as -1920 + 3200 = 1280 is already
// outside. The elevated window likewise ends at 149.
TEST_P(Preflight, FindsThePointsThatWouldGoAstray) {
    Harness h;
    h.desktop.screen.setScreen({-1920, 0, 3200, 1080});
    h.desktop.screen.setElevatedArea(platform::ScreenRect{100, 100, 50, 50});
    EXPECT_EQ(agent::preflight(GetParam().events, h.desktop.screen, h.desktop.session), GetParam().want);
}

// In OverAnElevatedWindow the click at 149 counts and the one at 150 does not; with the press, the
// release and the scroll that makes 4. BothInTheirOrder has its off-screen click second, yet that
// warning comes first: the order follows the kind of warning, not the steps.
INSTANTIATE_TEST_SUITE_P(
    Table, Preflight,
    ::testing::Values(
        PreflightCase{"Nothing", {}, {}},
        PreflightCase{"AllOnScreen", {at("click", -1920, 0), at("move", 1279, 1079), at("scroll", 0, 0)}, {}},
        // The edges: left + width and top + height are outside.
        PreflightCase{"EveryPositionedType",
                      {at("move", 1280, 5), test::key("key_down", 65), at("click", -1921, 0),
                       at("mouse_down", 0, 1080), at("mouse_up", 0, -1), at("scroll", 5000, 5),
                       test::step("wait")},
                      {points("offscreen", 5, 1280, 5)}},
        // Only steps that act there: a move over the window delivers nothing.
        PreflightCase{"OverAnElevatedWindow",
                      {at("move", 120, 120), at("click", 149, 149), at("click", 150, 120),
                       at("mouse_down", 100, 100), at("mouse_up", 100, 100), at("scroll", 110, 140)},
                      {points("elevated", 4, 149, 149)}},
        PreflightCase{"BothInTheirOrder",
                      {at("click", 120, 120), at("click", 9999, 9999)},
                      {points("offscreen", 1, 9999, 9999), points("elevated", 1, 120, 120)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stop key stops a run whoever presses it, the run included: a macro
// that presses it (with at least the key's modifiers held) is warned of.
TEST(PreflightStopKey, PressesOfTheStopKeyAreCounted) {
    using test::key;
    // The modifiers are the left and right key codes, while the stop key's text just says Ctrl.
    // Either side has to be matched to the plain name.
    constexpr int64_t F8 = 0x77, F9 = 0x78, LCtrl = 0xA2, RShift = 0xA1;
    // The step is the position, counted from 1, of the first press that would stop the run; the
    // count takes in the later ones.
    auto stopKey = [](const char* name, int64_t count, int64_t step) {
        PreflightWarning w{"stop_key"};
        w.key = name, w.count = count, w.step = step;
        return std::vector<PreflightWarning>{w};
    };
    // Modifiers are tracked through the list. In WithItsModifier, F9 at step 1 comes before Ctrl
    // is down and at step 5 after its release, so just step 3 counts. Extra modifiers don't
    // prevent a match, but a missing one does.
    struct Case {
        const char* name;
        timeline::Events events;
        std::string stop;
        std::vector<PreflightWarning> want;
    } cases[] = {
        {"ThePlainKey", {key("key_down", 65), key("key_down", F8), key("key_up", F8), key("key_down", F8)}, "F8",
         stopKey("F8", 2, 2)},
        {"MoreModifiersStillStop", {key("key_down", RShift), key("key_down", F8)}, "F8", stopKey("F8", 1, 2)},
        {"WithoutItsModifierItIsAnotherKey", {key("key_down", F9), key("key_up", F9)}, "Ctrl+F9", {}},
        {"WithItsModifier",
         {key("key_down", F9), key("key_down", LCtrl), key("key_down", F9), key("key_up", LCtrl), key("key_down", F9)},
         "Ctrl+F9", stopKey("Ctrl+F9", 1, 3)},
        {"ReleasesAreNoPresses", {key("key_up", F8)}, "F8", {}},
        {"NoStopKeyKnown", {key("key_down", F8)}, "", {}},
    };
    Harness h;
    for (const auto& c : cases) EXPECT_EQ(agent::preflight(c.events, h.desktop.screen, h.desktop.session, c.stop), c.want) << c.name;
}

TEST(PreflightWork, EachDistinctPointIsAskedOnceUpToTheCap) {
    struct Case {
        int distinct, times;
        int64_t asked;
    };
    constexpr auto cap = static_cast<int64_t>(agent::maxPreflightPoints);
    // The first case repeats 500 points three times and asks 500 times, as later rounds reuse the
    // answers. The second has three times as many points as the cap and stops asking there.
    for (Case c : {Case{500, 3, 500}, Case{static_cast<int>(cap) * 3, 2, cap}}) {
        Harness h;
        h.desktop.screen.setScreen({0, 0, 10000, 10000});
        h.desktop.screen.setElevatedArea(platform::ScreenRect{0, 0, 10000, 10000});
        timeline::Events events;
        for (int round = 0; round < c.times; ++round)
            for (int i = 0; i < c.distinct; ++i) events.push_back(at("click", i, i));
        auto warnings = agent::preflight(events, h.desktop.screen, h.desktop.session);
        EXPECT_EQ(h.desktop.screen.integrityQueries(), c.asked) << c.distinct;
        // Only the points asked about are counted.
        ASSERT_EQ(warnings.size(), 1u);
        // A point that was asked about counts in every round, so the total is asked x times.
        // Points beyond the cap add nothing, although the window covers them too.
        EXPECT_EQ(warnings[0], points("elevated", c.asked * c.times, 0, 0));
    }
}

TEST(PreflightSession, TheSessionWarningSitsBetweenThePointWarnings) {
    Harness h;
    h.desktop.screen.setScreen({0, 0, 100, 100});
    h.desktop.screen.setElevatedArea(platform::ScreenRect{0, 0, 10, 10});
    h.desktop.session.setSessionWarning("wayland");
    // The session warning does not depend on the steps: it is given even for an empty list.
    EXPECT_EQ(agent::preflight({}, h.desktop.screen, h.desktop.session), (std::vector<PreflightWarning>{{"wayland"}}));
    h.setEvents({at("click", 5, 5), at("click", 500, 5)});
    // This overload takes the steps from the agent, so they are set there first.
    EXPECT_EQ(agent::preflight(h.agent),
              (std::vector<PreflightWarning>{points("offscreen", 1, 500, 5), {"wayland"},
                                             points("elevated", 1, 5, 5)}));
}

// A session that cannot read the screen or find windows (Wayland) names each
// kind of step it cannot play, with its count, first step and reason, after
// the session's own warning; one that can names none.
TEST(PreflightSession, StepsTheSessionCannotPlayAreNamedWithTheReason) {
    Harness h;
    h.desktop.screen.setScreen({0, 0, 100, 100});
    auto color = at("wait_color", 7, 8);
    auto image = at("wait_image", 9, 9);
    auto inWindow = at("click", 3, 4);
    inWindow.Window = timeline::WindowTarget{.Exe = "gedit"};
    timeline::WindowInfo gedit;
    gedit.exe = "gedit";
    h.desktop.programs.setTopWindows({gedit});  // open: no warning of its own
    const timeline::Events events = {at("click", 1, 1), color, inWindow, color, image};
    // The same steps give no warning while the session has no limits, so the warnings below come
    // from the limits alone.
    EXPECT_TRUE(agent::preflight(events, h.desktop.screen, h.desktop.session).empty());
    h.desktop.session.setLimits({.recording = "no recording", .colours = "no colours", .pictures = "", .windows = "no windows"});
    auto warnings = agent::preflight(events, h.desktop.screen, h.desktop.session);
    ASSERT_EQ(warnings.size(), 2u);  // pictures can be read: no warning for them
    // The colour waits are steps 2 and 4, which gives a count of 2 with the point and number of
    // step 2. The click aimed at a window is step 3; the plain click at 1, 1 needs no window and
    // is not named.
    PreflightWarning colours = points("session_color", 2, 7, 8);
    colours.step = 2, colours.reason = "no colours";
    PreflightWarning windows = points("session_window", 1, 3, 4);
    windows.step = 3, windows.reason = "no windows";
    EXPECT_EQ(warnings, (std::vector<PreflightWarning>{colours, windows}));
}

// Screen: red (#ff0000) left of x = 0, green (#00ff00) from there, unreadable
// on the row y = 13.
class PreflightColor : public ::testing::TestWithParam<PreflightCase> {};

// Pixels are packed with red in the lowest byte, so 0x0000FF is #ff0000. Reading them the other
// way round would turn red into blue.
void scriptHalves(platform::fake::FakeDesktop& d) {
    d.screen.setScreen({-100, 0, 200, 100});
    d.screen.scriptScreen([](int32_t x, int32_t y, std::chrono::nanoseconds) -> Result<uint32_t> {
        if (y == 13) return Error("the desktop cannot be read");
        return x < 0 ? 0x0000FFu : 0x00FF00u;
    });
}

TEST_P(PreflightColor, WarnsOfWaitsThatWouldPassAtOnce) {
    Harness h;
    scriptHalves(h.desktop);
    EXPECT_EQ(agent::preflight(GetParam().events, h.desktop.screen, h.desktop.session), GetParam().want);
}

using test::colorWait;

// Tolerance applies to each channel: red and green differ by 255, so 254 is not enough, while
// #01fe00 is 1 away from the screen's green and passes with 1. A "disappears" wait is met where
// the colour is already absent, but an unreadable pixel doesn't count as absent.
INSTANTIATE_TEST_SUITE_P(
    Table, PreflightColor,
    ::testing::Values(
        PreflightCase{"NotYetThere",
                      {colorWait(5, 5, "#ff0000"), colorWait(-5, 5, "#00ff00", "appears", 254),
                       colorWait(-5, 5, "#ff0000", "disappears")},
                      {}},
        PreflightCase{"AlreadyThere",
                      {colorWait(-5, 6, "#ff0000"), colorWait(5, 5, "#01fe00", "appears", 1),
                       colorWait(5, 7, "#ff0000", "disappears")},
                      {points("color_met", 3, -5, 6)}},
        PreflightCase{"OffScreenIsNotRead",
                      {colorWait(100, 5, "#00ff00"), colorWait(5, 100, "#00ff00"), at("click", 5, 5)},
                      {points("offscreen", 2, 100, 5)}},
        PreflightCase{"UnreadableIsNotReported", {colorWait(5, 13, "#00ff00"), colorWait(5, 13, "#ff0000", "disappears")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreflightColorReads, OnePerPointAndABoundedNumber) {
    Harness h;
    scriptHalves(h.desktop);
    timeline::Events events;
    for (int i = 0; i < 3; ++i) events.push_back(colorWait(1, 1, "#00ff00"));
    // These 1000 points are all different, lie on the green half in rows 20 to 29, and avoid both
    // the point 1, 1 and the unreadable row.
    for (int64_t i = 0; i < 1000; ++i) events.push_back(colorWait(i % 100, i / 100 + 20, "#00ff00"));
    const auto warnings = agent::preflight(events, h.desktop.screen, h.desktop.session);
    EXPECT_EQ(h.desktop.screen.pixelReads().size(), agent::maxColorReads);
    ASSERT_EQ(warnings.size(), 1u);
    // The point 1, 1 costs one read but stands for three waits, and the other reads stand for one
    // wait each: (maxColorReads - 1) + 3 = maxColorReads + 2.
    EXPECT_EQ(warnings[0], points("color_met", agent::maxColorReads + 2, 1, 1));
}

}  // namespace
}  // namespace orvane
