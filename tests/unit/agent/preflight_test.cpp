#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/preflight.h"
#include "harness.h"

namespace orvane {
namespace {

using agent::PreflightWarning;
using test::Harness;

timeline::Event at(std::string type, int64_t x, int64_t y) {
    auto e = test::step(std::move(type));
    e.X = x, e.Y = y;
    if (e.Type != "move" && e.Type != "scroll") e.Button = "left";
    return e;
}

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

TEST_P(Preflight, FindsThePointsThatWouldGoAstray) {
    Harness h;
    h.desktop.setScreen({-1920, 0, 3200, 1080});
    h.desktop.setElevatedArea(platform::ScreenRect{100, 100, 50, 50});
    EXPECT_EQ(agent::preflight(GetParam().events, h.desktop), GetParam().want);
}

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

TEST(PreflightSession, TheSessionWarningSitsBetweenThePointWarnings) {
    Harness h;
    h.desktop.setScreen({0, 0, 100, 100});
    h.desktop.setElevatedArea(platform::ScreenRect{0, 0, 10, 10});
    h.desktop.setSessionWarning("wayland");
    EXPECT_EQ(agent::preflight({}, h.desktop), (std::vector<PreflightWarning>{{"wayland"}}));
    h.setEvents({at("click", 5, 5), at("click", 500, 5)});
    EXPECT_EQ(agent::preflight(h.agent),
              (std::vector<PreflightWarning>{points("offscreen", 1, 500, 5), {"wayland"},
                                             points("elevated", 1, 5, 5)}));
}

}  // namespace
}  // namespace orvane
