#include <gtest/gtest.h>

#include "agent/run_report.h"
#include "agent/window_find.h"
#include "harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

timeline::WindowTarget notepad(int64_t waitMs = timeline::DefaultWindowWaitMs) {
    timeline::WindowTarget t;
    t.Exe = "notepad.exe", t.Class = "Notepad", t.WaitMs = waitMs;
    return t;
}

timeline::WindowInfo window(std::string exe, std::string cls, int32_t left = 0, int32_t top = 0) {
    timeline::WindowInfo w;
    w.exe = std::move(exe), w.cls = std::move(cls), w.left = left, w.top = top;
    return w;
}

struct Finder {
    test::Harness h;
    int looks = 0;
    std::vector<std::chrono::nanoseconds> lookedAt;
    const platform::Clock::time_point start = (h.desktop.clock.useVirtualWaits(), h.desktop.clock.now());

    // The window opens at the `opensAt`-th look (from 0; -1: never).
    agent::WindowFind find(const timeline::WindowTarget& target, int opensAt, platform::StopSignal& stop) {
        auto look = [&]() -> std::optional<timeline::WindowInfo> {
            lookedAt.push_back(h.desktop.clock.now() - start);
            std::vector<timeline::WindowInfo> ws{window("calc.exe", "Calc")};
            if (opensAt >= 0 && looks++ >= opensAt) ws.push_back(window("NOTEPAD.EXE", "Notepad", -1900, 30));
            const auto* w = timeline::PickWindow(target, ws);
            return w ? std::optional(*w) : std::nullopt;
        };
        return agent::findWindow(target, look, stop, [this] { return h.desktop.clock.now(); });
    }
};

TEST(FindWindow, LooksAtOnceThenEveryFiftyMillisecondsUntilItsTime) {
    struct Case {
        const char* what;
        int64_t waitMs;
        int opensAt;
        agent::WindowLook how;
        std::vector<std::chrono::nanoseconds> looks;
    } cases[] = {
        {"open already", 10000, 0, agent::WindowLook::Found, {0ms}},
        {"opens on the third look", 10000, 2, agent::WindowLook::Found, {0ms, 50ms, 100ms}},
        {"never: gives up at its time", 120, -1, agent::WindowLook::Missing, {0ms, 50ms, 100ms, 120ms}},
        {"no time at all: one look", 0, -1, agent::WindowLook::Missing, {0ms}},
        {"opens at the last look", 100, 2, agent::WindowLook::Found, {0ms, 50ms, 100ms}},
    };
    for (const auto& c : cases) {
        Finder f;
        auto stop = f.h.desktop.injector.makeStopSignal();
        const agent::WindowFind got = f.find(notepad(c.waitMs), c.opensAt, *stop);
        EXPECT_EQ(got.how, c.how) << c.what;
        EXPECT_EQ(f.lookedAt, c.looks) << c.what;
        EXPECT_EQ(got.waited, c.looks.back()) << c.what;
        if (c.how == agent::WindowLook::Found) EXPECT_EQ(got.window.left, -1900) << c.what;
    }
}

TEST(FindWindow, AStopEndsTheWaitAtOnce) {
    Finder f;
    auto stop = f.h.desktop.injector.makeStopSignal();
    stop->raise();
    EXPECT_EQ(f.find(notepad(), -1, *stop).how, agent::WindowLook::Stopped);
    EXPECT_EQ(f.lookedAt.size(), 1u);
}

TEST(FindWindow, TheMessageNamesTheWindowAndTheStep) {
    auto t = notepad();
    t.Title = "제목 없음 - 메모장";
    EXPECT_EQ(agent::windowMissingMessage(3, t), "창을 찾지 못했습니다: 제목 없음 - 메모장 (notepad.exe) · 3번째 동작");
}

TEST(RunLogWindows, OneEntryPerWindowWithWhatEachLookFound) {
    agent::RunLog log(1, 1);
    auto moved = notepad();
    moved.Origin = {{0, 0}};
    const auto there = window("notepad.exe", "Notepad", 5, 0);
    log.lookedFor(moved, &there, 0ms);
    log.lookedFor(notepad(500), &there, 120ms);  // the same window, with another wait
    auto calc = notepad();
    calc.Exe = "calc.exe";
    log.lookedFor(calc, &there, 0ms);
    log.lookedFor(calc, nullptr, 2500ms);
    auto other = notepad();
    other.Title = "a.txt", other.TitleMatch = "exact";  // another window of the same program
    log.lookedFor(other, &there, 0ms);
    const std::vector<agent::WindowSeen> want = {
        {"notepad.exe", "Notepad", true, true, 120},
        {"calc.exe", "Notepad", false, false, 2500},
        {"notepad.exe", "Notepad", true, false, 0},
    };
    EXPECT_EQ(log.figures().windows, want);
}

TEST(RunLogWindows, ListsAtMostItsBound) {
    agent::RunLog log(1, 1);
    for (size_t i = 0; i < agent::maxReportedWindows + 10; ++i) {
        auto t = notepad();
        t.Exe = std::to_string(i) + ".exe";
        log.lookedFor(t, nullptr, 1ms);
    }
    const auto windows = log.figures().windows;
    ASSERT_EQ(windows.size(), agent::maxReportedWindows);
    EXPECT_EQ(windows.back().exe, std::to_string(agent::maxReportedWindows - 1) + ".exe");
}

}  // namespace
}  // namespace orvane
