// The real agent (orvane --agent) on a Wayland session, driven through its
// API as the page drives it, its input checked in the observer window: a
// macro of clicks, a drag, a wheel notch and keys; orvane --stop ending a
// long run with nothing held; what the session cannot do, said beforehand;
// and the drift of 200 clicks from the observer's own event times.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "installer/handshake.h"
#include "installer/http_client.h"
#include "observer.h"
#include "platform/input_codes.h"
#include "platform/wayland/wlr_injector.h"

extern char** environ;

namespace orvane::wayland {
namespace {

using namespace std::chrono_literals;
using test::Seen;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The agent with a data folder of its own, stopped at the end.
class Agent {
public:
    Agent() {
        data_ = std::filesystem::temp_directory_path() / ("orvane-wayland-agent-" + std::to_string(getpid()));
        std::filesystem::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (data_ / "config").c_str(), 1);
        // Without XWayland the agent plays all the same; with it (the run
        // script says so) it also shows the overlay there.
        if (env("ORVANE_WAYLAND_XWAYLAND").empty()) unsetenv("DISPLAY");
        // The permission granted ahead (GNOME) as the agent keeps it after a
        // first run: every run here starts on the kept token, renewed each time.
        if (auto given = env("ORVANE_WAYLAND_TOKEN_FILE"); !given.empty() && std::filesystem::exists(given)) {
            std::filesystem::create_directories(data_ / "orvane");
            std::filesystem::copy_file(given, data_ / "orvane" / "wayland-restore-token");
        }
        pid_ = run({"--agent"});
    }
    ~Agent() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }
    static pid_t run(const std::vector<std::string>& args) {
        const std::string exe = env("ORVANE_EXE");
        std::vector<std::string> words{exe};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        return posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
    }
    static int runAndWait(const std::vector<std::string>& args) {
        const pid_t pid = run(args);
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool up() {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(20ms)) {
            auto boot = client->get(installer::bootPath, 4096);
            if (boot && (id = installer::agentIdentity(boot->body))) return true;
        }
        return false;
    }
    installer::HttpReply post(const std::string& path, const std::string& body) {
        auto r = client->post(path, body, {{"X-Macro-Token", id->token}, {"Content-Type", "application/json"}},
                              1 << 20);
        return r ? *r : installer::HttpReply{0, r.error().message()};
    }
    std::string get(const std::string& path) {
        auto r = client->get(path, 1 << 20);
        return r ? r->body : "";
    }
    // Waits until the latest run has ended; its report.
    std::string runEnded(std::chrono::milliseconds within) {
        std::string report;
        for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(20ms)) {
            report = get("/api/last-run");
            if (report.find("\"ended\":\"running\"") == std::string::npos && report.find("\"ended\"") != std::string::npos)
                return report;
        }
        return report;
    }

    std::unique_ptr<installer::HttpClient> client = installer::makeHttpClient("127.0.0.1", 8765, 2000ms);
    std::optional<installer::Identity> id;

private:
    std::filesystem::path data_;
    pid_t pid_ = 0;
};

std::pair<int, int> origin() {
    int x = 0, y = 0;
    std::sscanf(env("ORVANE_WAYLAND_OBSERVER_ORIGIN").c_str(), "%d,%d", &x, &y);
    return {x, y};
}

std::string step(const std::string& type, int x, int y, const std::string& extra = "", int delay = 30) {
    return R"({"type":")" + type + R"(","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"delay_ms":)" + std::to_string(delay) + extra + "}";
}

std::string macro(const std::vector<std::string>& steps) {
    std::string body = R"({"events":[)";
    for (size_t i = 0; i < steps.size(); ++i) body += (i ? "," : "") + steps[i];
    return body + "]}";
}

class WaylandAgent : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::observerLog().empty() || env("ORVANE_EXE").empty())
            GTEST_SKIP() << "no compositor and agent (tests/wayland/run starts them)";
        ASSERT_TRUE(agent.up()) << "the agent never answered";
    }
    Agent agent;
    test::Observer observer{test::observerLog()};
};

TEST_F(WaylandAgent, PlaysClicksADragTheWheelAndKeys) {
    const auto [ox, oy] = origin();
    const size_t from = observer.events().size();
    ASSERT_EQ(agent.post("/api/events", macro({
        step("click", ox + 100, oy + 80, R"(,"button":"left")"),
        step("mouse_down", ox + 150, oy + 100, R"(,"button":"left")"),
        step("move", ox + 250, oy + 180),
        step("mouse_up", ox + 300, oy + 200, R"(,"button":"left")"),
        step("scroll", ox + 300, oy + 200, R"(,"delta":-120)"),
        R"({"type":"click_here","button":"right","delay_ms":30})",  // where the pointer is: no motion
        R"({"type":"key_down","key":65,"delay_ms":30})",
        R"({"type":"key_up","key":65,"delay_ms":30})",
    })).status, 200);
    ASSERT_EQ(agent.post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    const std::string report = agent.runEnded(10s);
    EXPECT_NE(report.find("\"ended\":\"finished\""), std::string::npos) << report;
    ASSERT_TRUE(observer.waitFor(
        [&](const std::vector<Seen>& e) { return test::ofKind(e, Seen::Kind::Key, from).size() >= 2; }, 5s));
    const auto events = observer.events();
    auto buttons = test::buttonsWithPlace(events, from);
    ASSERT_EQ(buttons.size(), 6u);
    EXPECT_EQ(std::make_pair(buttons[0].x, buttons[0].y), std::make_pair(100.0, 80.0));
    EXPECT_EQ(std::make_pair(buttons[2].x, buttons[2].y), std::make_pair(150.0, 100.0));
    EXPECT_TRUE(buttons[2].button.pressed);
    EXPECT_EQ(std::make_pair(buttons[3].x, buttons[3].y), std::make_pair(300.0, 200.0));  // the drag's end
    EXPECT_FALSE(buttons[3].button.pressed);
    EXPECT_EQ(buttons[4].button.code, uint32_t{BTN_RIGHT});  // the click where the pointer was
    EXPECT_EQ(std::make_pair(buttons[4].x, buttons[4].y), std::make_pair(300.0, 200.0));
    auto wheel = test::ofKind(events, Seen::Kind::Wheel, from);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].steps, 1);  // toward the user
    auto keys = test::ofKind(events, Seen::Kind::Key, from);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, uint32_t{KEY_A});
}

TEST_F(WaylandAgent, StopFromTheCommandLineEndsALongRunWithNothingHeld) {
    const auto [ox, oy] = origin();
    const size_t from = observer.events().size();
    ASSERT_EQ(agent.post("/api/events", macro({
        R"({"type":"key_down","key":162,"delay_ms":0})",
        step("mouse_down", ox + 200, oy + 150, R"(,"button":"left")"),
        R"({"type":"wait","delay_ms":0,"ms":60000})",
        R"({"type":"key_up","key":162,"delay_ms":0})",
    })).status, 200);
    ASSERT_EQ(agent.post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    ASSERT_TRUE(observer.waitFor(
        [&](const std::vector<Seen>& e) { return !test::ofKind(e, Seen::Kind::Button, from).empty(); }, 10s));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Agent::runAndWait({"--stop"}), 0);
    const std::string report = agent.runEnded(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_NE(report.find("\"ended\":\"stopped\""), std::string::npos) << report;
    // The window may learn of Ctrl as held when the run's keyboard enters it.
    ASSERT_TRUE(observer.waitFor(
        [&](const std::vector<Seen>& e) {
            auto k = test::ofKind(e, Seen::Kind::Key, from);
            auto b = test::ofKind(e, Seen::Kind::Button, from);
            return k.size() == 2 && k[0].pressed && k[1].sym == "Control_L" && !k[1].pressed &&
                   b.size() == 2 && !b[1].pressed;
        },
        5s)) << "a key or button stayed down";
}

TEST_F(WaylandAgent, WhatTheSessionCannotDoIsSaidBeforeTheRun) {
    EXPECT_NE(agent.get("/api/about").find("\"recording\":\"Wayland"), std::string::npos);
    auto record = agent.post("/api/record", "{}");
    EXPECT_EQ(record.status, 409);
    EXPECT_NE(record.body.find("X11 세션"), std::string::npos) << record.body;
    ASSERT_EQ(agent.post("/api/events", macro({step("click", 10, 10, R"(,"button":"left")"),
                                                R"({"type":"wait_color","x":5,"y":6,"delay_ms":0,"ms":1000,)"
                                                R"("color":"#ffffff","until":"appears"})"}))
                  .status,
              200);
    const std::string checks = agent.get("/api/preflight");
    EXPECT_NE(checks.find(R"({"code":"session_color","count":1,"x":5,"y":6,"step":2,"reason":"Wayland)"),
              std::string::npos)
        << checks;
    EXPECT_EQ(checks.find("\"code\":\"wayland\""), std::string::npos) << checks;
    ASSERT_EQ(agent.post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    const std::string report = agent.runEnded(10s);
    EXPECT_NE(report.find("\"ended\":\"failed\""), std::string::npos) << report;
    EXPECT_NE(report.find("2: Wayland"), std::string::npos) << report;
}

// 200 clicks 20 ms apart: the observer's button times (the compositor's
// millisecond stamps) from the first press to the last against the 3980 ms
// the schedule says. The figure is printed for docs/performance.md; the
// bound here only catches a run that drifts grossly.
TEST_F(WaylandAgent, TwoHundredClicksKeepTheirSchedule) {
    const auto [ox, oy] = origin();
    std::vector<std::string> steps;
    for (int i = 0; i < 200; ++i) steps.push_back(step("click", ox + 50 + i % 100, oy + 50, R"(,"button":"left")", 20));
    const size_t from = observer.events().size();
    ASSERT_EQ(agent.post("/api/events", macro(steps)).status, 200);
    ASSERT_EQ(agent.post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    EXPECT_NE(agent.runEnded(20s).find("\"ended\":\"finished\""), std::string::npos);
    std::vector<uint32_t> presses;
    ASSERT_TRUE(observer.waitFor(
        [&](const std::vector<Seen>& e) {
            presses.clear();
            for (const auto& b : test::buttonsWithPlace(e, from))
                if (b.button.pressed) presses.push_back(b.button.time);
            return presses.size() >= 200;
        },
        10s));
    ASSERT_EQ(presses.size(), 200u);
    const int64_t span = int64_t{presses.back()} - presses.front();
    const int64_t drift = span - 199 * 20;
    std::printf("wayland drift (%s): 200 clicks, first to last press %lld ms, planned 3980 ms, drift %lld ms\n",
                env("ORVANE_WAYLAND_PORTAL").empty() ? "wlroots" : env("ORVANE_WAYLAND_PORTAL").c_str(),
                static_cast<long long>(span), static_cast<long long>(drift));
    EXPECT_LE(std::llabs(drift), 50);
}

// The global keys as the desktop delivers them. Where the GlobalShortcuts
// portal works (KDE here; the run script says so) the keys are the desktop's
// own shortcuts: the agent's keys read with no warning, and the stop key,
// pressed through the compositor by the run itself, ends the run. Where no
// key reaches the agent (no XWayland, and no portal or one that has not bound
// them) every key is read with the reason, and the page promises none of them.
TEST_F(WaylandAgent, TheStopKeyIsTheDesktopsShortcutOrSaidToBeUnheard) {
    const bool portal = !env("ORVANE_WAYLAND_SHORTCUTS").empty();
    if (!portal && !env("ORVANE_WAYLAND_XWAYLAND").empty()) GTEST_SKIP() << "the keys are X grabs on XWayland";
    std::string hotkeys;
    auto read = [&] {
        hotkeys = agent.get("/api/hotkeys");
        return hotkeys.find("\"hotkeys\"") != std::string::npos &&
               (portal ? hotkeys.find("\"warnings\"") == std::string::npos
                       : hotkeys.find("단축키를 등록하는 중이에요") == std::string::npos);
    };
    for (auto end = std::chrono::steady_clock::now() + 10s; !read() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    if (!portal) {
        // Without the portal (sway) the reason is XWayland's absence; GNOME's
        // portal here has no gnome-shell to bind with, and ends the binding.
        const std::string why = env("ORVANE_WAYLAND_PORTAL").empty() ? "XWayland가 없어 전역 단축키를 쓸 수 없어요"
                                                                      : "데스크톱이 단축키 등록을 받아 주지 않았어요";
        EXPECT_NE(hotkeys.find(R"("warnings":{"F6":")" + why), std::string::npos) << hotkeys;
        EXPECT_NE(hotkeys.find(R"(,"F8":")" + why), std::string::npos) << hotkeys;
        return;
    }
    EXPECT_EQ(hotkeys.find("\"warnings\""), std::string::npos) << hotkeys;
    // A second agent started meanwhile (the desktop's autostart, a user's
    // second start) finds this one and ends, leaving its shortcuts alone.
    EXPECT_EQ(Agent::runAndWait({"--agent"}), 0);
    // A, the play key F6, then F8 (0x77) pressed by the run a moment after
    // it began, then a long wait.
    const size_t from = observer.events().size();
    ASSERT_EQ(agent.post("/api/events", macro({
        R"({"type":"wait","delay_ms":0,"ms":500})",
        R"({"type":"key_down","key":65,"delay_ms":0})",
        R"({"type":"key_up","key":65,"delay_ms":0})",
        R"({"type":"key_down","key":117,"delay_ms":0})",
        R"({"type":"key_up","key":117,"delay_ms":0})",
        R"({"type":"key_down","key":119,"delay_ms":0})",
        R"({"type":"key_up","key":119,"delay_ms":30})",
        R"({"type":"wait","delay_ms":0,"ms":60000})",
    })).status, 200);
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(agent.post("/api/play", R"({"repeat":1,"speed":1,"countdown":0})").status, 200);
    const std::string report = agent.runEnded(10s);
    EXPECT_NE(report.find("\"ended\":\"stopped\""), std::string::npos) << report;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_EQ(agent.get("/api/hotkeys").find("\"warnings\""), std::string::npos);
    // The window gets the run's A, while the desktop keeps every bound key,
    // the play key F6 too although no mode of a run uses it (docs/linux.md).
    ASSERT_TRUE(observer.waitFor(
        [&](const std::vector<Seen>& e) { return test::ofKind(e, Seen::Kind::Key, from).size() >= 2; }, 5s));
    const auto keys = test::ofKind(observer.events(), Seen::Kind::Key, from);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, uint32_t{KEY_A});
    EXPECT_EQ(keys[1].code, uint32_t{KEY_A});
}

// The layout the run script gave the compositor (ORVANE_WAYLAND_LAYOUT, in
// logical pixels), else 1280x720.
std::pair<int, int> layoutSize() {
    int w = 1280, h = 720;
    if (auto scaled = env("ORVANE_WAYLAND_LAYOUT"); !scaled.empty()) std::sscanf(scaled.c_str(), "%dx%d", &w, &h);
    return {w, h};
}

// The screen the page and the check before a run see is the compositor's
// layout, the pixels runs play in, with or without XWayland (whose monitors
// may be narrower than its root at a fractional scale).
TEST_F(WaylandAgent, TheScreenIsTheCompositorsLayout) {
    const auto [w, h] = layoutSize();
    const std::string status = agent.get("/api/status");
    EXPECT_NE(status.find(R"("screen":{"height":)" + std::to_string(h) + R"(,"left":0,"top":0,"width":)" +
                          std::to_string(w) + "}"),
              std::string::npos)
        << status;
}

// On XWayland under a wlroots compositor: a click on the overlay, made with
// the compositor's virtual pointer at a point of the layout, places the step
// at that same point, at any scale (XWayland's root is in layout pixels).
TEST_F(WaylandAgent, TheOverlayPlacesAStepWhereThePointerClicks) {
    if (env("ORVANE_WAYLAND_XWAYLAND").empty() || !env("ORVANE_WAYLAND_PORTAL").empty()) GTEST_SKIP() << "no XWayland";
    ASSERT_EQ(agent.post("/api/events", R"({"events":[]})").status, 200);
    ASSERT_EQ(agent.post("/api/overlay", "{}").status, 200);
    auto pointer = WlrInjector::open("");
    ASSERT_TRUE(pointer) << pointer.error().message();
    // The overlay maps a moment after the answer: click until a step is placed.
    std::string events;
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        ASSERT_FALSE((*pointer)->moveTo(200, 150));
        ASSERT_FALSE((*pointer)->mouse(platform::mouseflag::LeftDown, 0));
        ASSERT_FALSE((*pointer)->mouse(platform::mouseflag::LeftUp, 0));
        events = agent.get("/api/events");
        if (events.find("\"click\"") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(agent.post("/api/stop", "{}").status, 200);
    EXPECT_NE(events.find(R"("type":"click","x":200,"y":150)"), std::string::npos) << events;
}

// With XWayland, the overlay opens on it, as on an X desktop, while the runs
// play through the compositor.
TEST_F(WaylandAgent, TheOverlayOpensOnXWayland) {
    if (env("ORVANE_WAYLAND_XWAYLAND").empty() || env("DISPLAY").empty()) GTEST_SKIP() << "no XWayland";
    ASSERT_EQ(agent.post("/api/overlay", "{}").status, 200);
    EXPECT_NE(agent.get("/api/status").find("\"mode\":\"overlay\""), std::string::npos);
    ASSERT_EQ(agent.post("/api/stop", "{}").status, 200);
    EXPECT_NE(agent.get("/api/status").find("\"mode\":\"idle\""), std::string::npos);
}

}  // namespace
}  // namespace orvane::wayland
