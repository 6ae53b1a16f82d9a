#include <gtest/gtest.h>

#include "agent/window_checks.h"

namespace orvane {
namespace {

timeline::WindowTarget target(std::string exe, bool background = false) {
    timeline::WindowTarget t;
    t.Exe = std::move(exe), t.Background = background;
    return t;
}

timeline::Event clickIn(const timeline::WindowTarget& t) {
    timeline::Event e;
    e.Type = "click", e.Button = "left", e.Window = t;
    return e;
}

timeline::WindowInfo open(std::string exe, uint64_t handle) {
    timeline::WindowInfo w;
    w.exe = std::move(exe), w.handle = handle;
    return w;
}

TEST(WindowChecks, MissingElevatedAndBackgroundWindowsByStep) {
    timeline::Event plain;
    plain.Type = "click", plain.Button = "left";
    const timeline::Events steps = {clickIn(target("gone.exe")), plain,          clickIn(target("admin.exe")),
                                    clickIn(target("gone.exe", true)), clickIn(target("fine.exe", true)),
                                    clickIn(target("fine.exe"))};
    const std::vector<timeline::WindowInfo> windows = {open("fine.exe", 1), open("admin.exe", 2)};
    auto elevated = [](uint64_t h) { return h == 2; };
    using W = agent::WindowWarning;
    EXPECT_EQ(agent::windowWarnings(steps, windows, elevated, true),
              (std::vector<W>{{"window_missing", 2, target("gone.exe")}, {"window_elevated", 1, target("admin.exe")}}));
    EXPECT_EQ(agent::windowWarnings(steps, windows, elevated, false),
              (std::vector<W>{{"window_missing", 2, target("gone.exe")},
                              {"window_elevated", 1, target("admin.exe")},
                              {"background_unsupported", 2, target("gone.exe", true)}}));
    EXPECT_TRUE(agent::windowWarnings({plain}, {}, elevated, false).empty());
}

TEST(WindowChecks, AtMostItsBoundOfDistinctWindows) {
    timeline::Events steps;
    for (size_t i = 0; i < agent::maxCheckedWindows + 5; ++i) steps.push_back(clickIn(target(std::to_string(i))));
    int asked = 0;
    auto warnings = agent::windowWarnings(steps, {open("0", 7)}, [&](uint64_t) { return ++asked, false; }, true);
    EXPECT_EQ(warnings.size(), agent::maxCheckedWindows - 1);
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace orvane
