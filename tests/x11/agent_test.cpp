// The portable agent on the X11 desktop: recording, playback, F8 and the
// overlay, end to end on the test X server.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "agent/overlay.h"
#include "agent/player.h"
#include "agent/recorder.h"
#include "agent/run_report.h"
#include "agent/uiloop.h"
#include "core/storage/workspace.h"
#include "core/text/base64.h"
#include "core/timeline/picture.h"
#include "core/vision/png.h"
#include "platform/x11/xerror.h"

namespace orvane::x11::test {
namespace {

using agent::Mode;
constexpr uint32_t pointFill = 0x278EF5, white = 0xFFFFFF;

timeline::Event step(std::string type, int64_t delay = 0) {
    timeline::Event e;
    e.Type = std::move(type);
    e.DelayMs = delay;
    return e;
}

timeline::Event keyStep(std::string type, int64_t vk) {
    auto e = step(std::move(type));
    e.Key = vk;
    return e;
}

timeline::Event clickStep(int64_t x, int64_t y) {
    auto e = step("click");
    e.X = x, e.Y = y, e.Button = "left";
    return e;
}

class AgentOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        openDesktop(desktop);
        if (HasFatalFailure()) return;
        // The installer makes the folder the workspace lives in.
        std::filesystem::create_directories(desktop->session.appPath().parent_path());
        agent = std::make_unique<agent::Agent>(desktop->roles());
        ui = std::make_unique<UiThread>(
            *desktop,
            [this] { loop = std::make_unique<agent::UiLoop>(*agent, desktop->roles().ui, nullptr); },
            [this](uint32_t msg, uint64_t wParam) { return loop->handle(msg, wParam); });
        ASSERT_EQ(lastError(), "");
    }
    void TearDown() override {
        if (!ui) return;
        desktop->loop.post(platform::msgShutdown);
        ui->stop();
        agent->joinWorkers();
    }

    Mode mode() { return agent->mode(); }
    timeline::Events events() { return agent->eventsSnapshot(); }
    void setEvents(timeline::Events e) { agent->restoreSteps(std::move(e)); }
    std::string lastError() { return agent->status().lastError; }
    agent::UiState uiState() {
        agent::UiState copy;
        ui->call([&] { copy = loop->ui(); });
        return copy;
    }
    bool stopKeyArmed() {
        bool armed = false;
        ui->call([&] { armed = loop->keys().armed(); });
        return armed;
    }
    RealInput real;
    Inspector inspect;
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<agent::Agent> agent;
    std::unique_ptr<agent::UiLoop> loop;
    std::unique_ptr<UiThread> ui;  // last: stopped first
};

TEST_F(AgentOnX11, RecordsRealInputUntilF8) {
    ASSERT_TRUE(real.ok());
    ASSERT_FALSE(agent::startRecord(*agent));
    const auto indicator = uiState().indicatorWindow;
    ASSERT_NE(indicator, 0u);
    EXPECT_TRUE(eventually([&] { return inspect.isViewable(indicator); }));

    real.moveTo(150, 160);
    ASSERT_TRUE(eventually([&] { return !events().empty(); }));
    real.button(1, true);
    real.button(1, false);
    real.tap(XK_a);
    real.key(XK_Alt_L, true);
    real.tap(XK_x);
    real.key(XK_Alt_L, false);
    ASSERT_FALSE(desktop->injector.sendKey('W', false));  // the agent's own: not recorded
    ASSERT_FALSE(desktop->injector.sendKey('W', true));
    // Another client's XTest (xdotool here, a VNC server, a key-binding
    // daemon) is the user's input: recorded.
    ASSERT_EQ(runProgram({"xdotool", "key", "q"}), 0);
    real.tap(XK_F8);
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));

    const auto got = events();
    const std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> want = {
        {"move", 0, 150, 160},       {"mouse_down", 0, 150, 160}, {"mouse_up", 0, 150, 160},
        {"key_down", 'A', 0, 0},     {"key_up", 'A', 0, 0},       {"key_down", 0xA4, 0, 0},
        {"key_down", 'X', 0, 0},     {"key_up", 'X', 0, 0},       {"key_up", 0xA4, 0, 0},
        {"key_down", 'Q', 0, 0},     {"key_up", 'Q', 0, 0},
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Type, std::get<0>(want[i])) << i;
        EXPECT_EQ(got[i].Key, std::get<1>(want[i])) << i;
        EXPECT_EQ(got[i].X, std::get<2>(want[i])) << i;
        EXPECT_EQ(got[i].Y, std::get<3>(want[i])) << i;
    }
    EXPECT_EQ(got[1].Button, "left");
    // The mode turns idle before the workspace is written.
    EXPECT_TRUE(eventually([&] {
        auto saved = storage::Load(agent->workspaceFile());
        return saved && *saved == got;
    }));
    EXPECT_TRUE(eventually([&] { return uiState().indicatorWindow == 0 && !inspect.isViewable(indicator); }));
}

TEST_F(AgentOnX11, PlaybackReachesAProbeWindow) {
    Probe probe(200, 150, 400, 300);
    setEvents({clickStep(260, 190), keyStep("key_down", 'A'), keyStep("key_up", 'A')});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(press->xbutton.button, 1u);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(60, 40));
    EXPECT_TRUE(probe.waitFor([](const XEvent& e) { return e.type == ButtonRelease; }));
    auto key = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
    ASSERT_TRUE(key);
    EXPECT_EQ(probe.keysymOf(*key), XK_a);
    EXPECT_TRUE(probe.waitFor([](const XEvent& e) { return e.type == KeyRelease; }));
    EXPECT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
}

// A double-click: two presses at one point, their server times closer than
// any toolkit's double-click time (GTK's and Qt's 400 ms by default).
TEST_F(AgentOnX11, DoubleClickIsTwoPressesWithinTheDoubleClickTime) {
    Probe probe(200, 150, 400, 300);
    auto twice = clickStep(260, 190);
    twice.Count = 2;
    setEvents({twice});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    std::vector<XButtonEvent> presses;
    for (int i = 0; i < 2; ++i) {
        auto press = probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
        ASSERT_TRUE(press);
        presses.push_back(press->xbutton);
    }
    for (const auto& p : presses) EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(60, 40));
    EXPECT_GT(presses[1].time, presses[0].time);
    EXPECT_LT(presses[1].time - presses[0].time, 400u);
    EXPECT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
}

// A macro made against window A plays into A after another program moved
// and resized it, at the same point of its client area; B, which lies where
// A was, gets nothing. With A closed the run waits and then fails; A
// opened during the wait gets the click.
TEST_F(AgentOnX11, ClicksInAWindowFollowItWhenItMoves) {
    OtherProcess owner;
    auto a = std::make_unique<Probe>(100, 100, 400, 300, false);
    identifyProbe(*a, "ProbeA", "A", owner.pid());
    Probe b(100, 100, 400, 300, false);  // in front of A, where A was
    identifyProbe(b, "ProbeB", "B", owner.pid());
    const std::string id = std::to_string(a->window());
    ASSERT_EQ(runProgram({"xdotool", "windowmove", "--sync", id, "600", "350"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "windowsize", "--sync", id, "300", "200"}), 0);
    timeline::WindowTarget target;
    target.Exe = "sleep", target.Class = "ProbeA", target.WaitMs = 3000, target.Origin = {{100, 100}};
    auto click = clickStep(25, 35);
    click.Window = target;
    setEvents({click});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = a->waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(25, 35));
    EXPECT_FALSE(b.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 100ms));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    const auto found = agent->lastRun()->figures();
    EXPECT_EQ(found.windows, (std::vector<agent::WindowSeen>{{"sleep", "ProbeA", true, true, 0}}));

    a.reset();  // closed: the run waits for it, then gives up
    target.WaitMs = 300;
    click.Window = target;
    setEvents({click});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_EQ(agent->lastRun()->figures().error, "창을 찾지 못했습니다: ProbeA (sleep) · 1번째 동작");
    EXPECT_FALSE(b.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 50ms));

    target.WaitMs = 5000;  // opened while the run waits
    click.Window = target;
    setEvents({click});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    ASSERT_TRUE(eventually([&] { return agent->lastRun()->figures().waitingForWindow; }));
    Probe again(700, 500, 200, 100, false);
    identifyProbe(again, "ProbeA", "A", owner.pid());
    press = again.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(25, 35));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_EQ(agent->lastRun()->figures().ended, agent::RunEnd::Finished);
    EXPECT_GT(agent->lastRun()->figures().windows.at(0).waitedMs, 0);
}

// A recording that follows windows: real clicks in A are recorded
// relative to A's client area (where the window manager, if one runs, put
// it); after another program moved A they play into A at the same place.
TEST_F(AgentOnX11, RecordsClicksInAWindowAndPlaysThemWhereItMoved) {
    ASSERT_TRUE(real.ok());
    OtherProcess owner;
    Probe a(100, 100, 400, 300, false);
    identifyProbe(a, "ProbeA", "A", owner.pid());
    std::optional<timeline::WindowInfo> at;
    ASSERT_TRUE(eventually([&] { return (at = desktop->screen.window(a.window())).has_value(); }));
    ASSERT_FALSE(agent::startRecord(*agent, true));
    real.moveTo(at->left + 50, at->top + 60);
    ASSERT_TRUE(eventually([&] { return !events().empty(); }));
    real.button(1, true);
    real.button(1, false);
    ASSERT_TRUE(eventually([&] { return events().size() >= 3; }));
    real.tap(XK_F8);
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    auto got = events();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& e : got) {
        SCOPED_TRACE(e.Type);
        ASSERT_TRUE(e.Window);
        EXPECT_EQ(e.Window->Exe, "sleep");
        EXPECT_EQ(e.Window->Class, "ProbeA");
        EXPECT_EQ(std::make_pair(e.X, e.Y), std::make_pair(int64_t{50}, int64_t{60}));
    }
    while (a.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 20ms)) {
    }

    ASSERT_EQ(runProgram({"xdotool", "windowmove", "--sync", std::to_string(a.window()), "650", "400"}), 0);
    ASSERT_TRUE(eventually([&] { auto w = desktop->screen.window(a.window()); return w && w->left != at->left; }));
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = a.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(50, 60));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_EQ(agent->lastRun()->figures().ended, agent::RunEnd::Finished);
}

// A varied run, timed by the X server: 200 clicks 50 ms apart with jitter 20
// and scatter 10. The gaps keep within two jitters of 50 ms and spread as the
// difference of two even draws does; the offsets never add up, so the run
// lasts its nominal length within one jitter; every point lies in the disc,
// spread evenly over it.
TEST_F(AgentOnX11, AVariedRunStaysOnTimeAndInTheDisc) {
    Probe probe(200, 150, 400, 300);
    constexpr int clicks = 200, gapMs = 50, jitter = 20, radius = 10, cx = 400, cy = 300;
    timeline::Events steps;
    for (int i = 0; i < clicks; ++i) {
        auto e = clickStep(cx, cy);
        e.DelayMs = i ? gapMs : 0;
        steps.push_back(e);
    }
    setEvents(steps);
    ASSERT_FALSE(agent::play(*agent, {.jitter = jitter, .scatter = radius}));
    std::vector<XButtonEvent> presses;
    for (int i = 0; i < clicks; ++i) {
        auto press = probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
        ASSERT_TRUE(press) << "press " << i;
        presses.push_back(press->xbutton);
    }
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    const auto report = agent->lastRun()->figures();
    EXPECT_EQ(report.jitter, jitter);
    EXPECT_EQ(report.scatter, radius);
    std::vector<double> gaps;
    std::set<std::pair<int, int>> points;
    double sumSq = 0;
    for (int i = 0; i < clicks; ++i) {
        if (i) gaps.push_back(static_cast<double>(presses[i].time - presses[i - 1].time));
        const int dx = presses[i].x_root - cx, dy = presses[i].y_root - cy;
        EXPECT_LE(dx * dx + dy * dy, radius * radius) << presses[i].x_root << "," << presses[i].y_root;
        points.insert({dx, dy});
        sumSq += dx * dx + dy * dy;
    }
    // Bounds, measured against the server's whole milliseconds, with the
    // run's own worst lateness as the margin. A stall (a wake-up more than
    // 50 ms late, which a loaded machine makes) moves the rest of the run
    // later by design, so the bounds hold only for a run without one.
    const double margin = report.maxLateMs + 1;
    const double span = static_cast<double>(presses.back().time - presses.front().time);
    const double nominal = gapMs * (clicks - 1);
    if (report.maxLateMs <= agent::Schedule::stallBound.count()) {
        for (double g : gaps) {
            EXPECT_GE(g, gapMs - 2 * jitter - margin);
            EXPECT_LE(g, gapMs + 2 * jitter + margin);
        }
        // The offsets never add up: the run lasts its nominal length within one jitter.
        EXPECT_NEAR(span, nominal, jitter + margin);
    } else {
        std::printf("stalled (a wake-up %.1f ms late): run length %.0f ms against %.0f, not judged\n",
                    report.maxLateMs, span, nominal);
    }
    // A gap is 50 ms plus the difference of two even ±20 ms draws: its middle
    // half spans 23.4 ms (a measure a stall's few long gaps do not sway).
    std::sort(gaps.begin(), gaps.end());
    const double middleHalf = gaps[gaps.size() * 3 / 4] - gaps[gaps.size() / 4];
    EXPECT_NEAR(middleHalf, 23.4, 7);
    EXPECT_NEAR(gaps[gaps.size() / 2], gapMs, 4);
    // Even in the disc: mean squared distance r²/2 (50 for r = 10).
    EXPECT_GT(points.size(), 100u);
    EXPECT_NEAR(sumSq / clicks, radius * radius / 2.0, 12);
}

// A run holds its first input while the user holds Ctrl (here pressed
// through XTest by xdotool, as another program would), so the click never
// reaches the window as Ctrl+click.
TEST_F(AgentOnX11, PlaybackWaitsUntilAHeldModifierIsReleased) {
    Probe probe(200, 150, 400, 300);
    setEvents({clickStep(260, 190)});
    ASSERT_EQ(runProgram({"xdotool", "keydown", "ctrl"}), 0);
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto waiting = [&] {
        const auto run = agent->lastRun();
        return run && run->figures().waitingForModifiers;
    };
    const bool held = eventually(waiting);
    const bool clickedWhileHeld =
        probe.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 300ms);
    ASSERT_EQ(runProgram({"xdotool", "keyup", "ctrl"}), 0);
    ASSERT_TRUE(held);
    EXPECT_FALSE(clickedWhileHeld);
    auto press = probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(press->xbutton.state & ControlMask, 0u);
    EXPECT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_FALSE(waiting());
}

TEST_F(AgentOnX11, F8StopsPlaybackAndHeldKeysAreReleased) {
    ASSERT_TRUE(real.ok());
    Probe probe(200, 150, 400, 300);
    auto wait = step("wait");
    wait.Ms = 60000;
    setEvents({keyStep("key_down", 'A'), wait, keyStep("key_up", 'A')});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(probe.keysymOf(*press), XK_a);

    // F8 still held while the run stops: the keys the run releases must
    // still reach the program they were pressed in.
    real.key(XK_F8, true);
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    auto next = probe.waitFor([](const XEvent& e) { return e.type == KeyPress || e.type == KeyRelease; });
    real.key(XK_F8, false);
    ASSERT_TRUE(next) << "the release of A went nowhere";
    EXPECT_EQ(next->type, KeyRelease) << "F8 reached the probe instead of stopping";
    EXPECT_EQ(probe.keysymOf(*next), XK_a);
    EXPECT_TRUE(eventually([&] { return !stopKeyArmed(); })) << "F8 released after the run";
}

// Whether any key of the server's keyboard is down, whoever pressed it.
bool anyKeyDown(Display* d) {
    char down[32] = {};
    XQueryKeymap(d, down);
    for (char byte : down)
        if (byte) return true;
    return false;
}

TEST_F(AgentOnX11, TypedTextArrivesAsItsCharactersAndTheMappingIsAsBefore) {
    const auto before = keyboardMapping(inspect.display());
    auto typing = step("type_text");
    typing.Text = "안녕하세요, Orvane 123!\n😀";
    const std::u32string want = U"안녕하세요, Orvane 123!\n😀";
    TextReader reader(want.size());
    setEvents({typing});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    EXPECT_EQ(reader.text(), want);
    ASSERT_TRUE(eventually([&] {
        auto run = agent->lastRun();
        return run && run->figures().ended == agent::RunEnd::Finished;
    }));
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(keyboardMapping(inspect.display()), before);
}

TEST_F(AgentOnX11, F8EndsTypingBetweenCharactersWithTheMappingAsBefore) {
    ASSERT_TRUE(real.ok());
    const auto before = keyboardMapping(inspect.display());
    auto typing = step("type_text");
    typing.Text = "가나다라마바사아자차카타파하";
    typing.CharDelayMs = 200;
    TextReader reader(2);
    setEvents({typing});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    EXPECT_EQ(reader.text(), U"가나");
    real.tap(XK_F8);
    // The report ends once the run has let go of everything.
    ASSERT_TRUE(eventually([&] {
        auto run = agent->lastRun();
        return mode() == Mode::Idle && run && run->figures().ended != agent::RunEnd::Running;
    }));
    EXPECT_FALSE(anyKeyDown(inspect.display()));
    EXPECT_EQ(keyboardMapping(inspect.display()), before);
}

// The run holds Ctrl and Shift: F8 on the keyboard reaches X as
// Ctrl+Shift+F8, and stops the run all the same, within a second, with
// nothing left down in the server's key map.
TEST_F(AgentOnX11, F8StopsARunThatHoldsCtrlAndShift) {
    ASSERT_TRUE(real.ok());
    Probe probe(200, 150, 400, 300);
    auto wait = step("wait");
    wait.Ms = 4000;
    setEvents({keyStep("key_down", 0xA2), keyStep("key_down", 0xA0), wait, keyStep("key_up", 0xA0),
               keyStep("key_up", 0xA2)});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    ASSERT_TRUE(eventually([&] { return inspect.keysDown().size() == 2; }));
    const auto pressed = std::chrono::steady_clock::now();
    real.tap(XK_F8);
    auto ended = [&] {
        const auto run = agent->lastRun();
        return mode() == Mode::Idle && run && run->figures().ended != agent::RunEnd::Running;
    };
    ASSERT_TRUE(eventually(ended, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1000ms);
    EXPECT_EQ(agent->lastRun()->figures().ended, agent::RunEnd::Stopped);
    EXPECT_TRUE(eventually([&] { return inspect.keysDown().empty(); }))
        << inspect.keysDown().size() << " keys still down";
}

// F6 is the play key and a common key of recordings: played by a run, it
// reaches the focused window and the run goes on to its end.
TEST_F(AgentOnX11, AMacroWithThePlayKeyPlaysItToTheEnd) {
    Probe probe(200, 150, 400, 300);
    setEvents({keyStep("key_down", 0x75), keyStep("key_up", 0x75), clickStep(260, 190)});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto f6 = [&](int type) {
        return [&probe, type](const XEvent& e) { return e.type == type && probe.keysymOf(e) == XK_F6; };
    };
    EXPECT_TRUE(probe.waitFor(f6(KeyPress)));
    EXPECT_TRUE(probe.waitFor(f6(KeyRelease)));
    EXPECT_TRUE(probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; }));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_EQ(agent->lastRun()->figures().ended, agent::RunEnd::Finished);
}

TEST_F(AgentOnX11, OverlayAddDragDeleteAndEnter) {
    Probe backdrop(0, 0, 1280, 800, false);
    setEvents({});
    ASSERT_FALSE(agent::startOverlay(*agent));
    const auto overlay = uiState().overlayWindow;
    ASSERT_NE(overlay, 0u);
    ASSERT_TRUE(eventually([&] { return inspect.isViewable(overlay); }));
    ui->call([] {});  // the loop has handled MapNotify, and with it taken the keyboard
    ASSERT_TRUE(inspect.keyboardGrabbed());
    auto clicksAre = [&](std::vector<std::pair<int64_t, int64_t>> want) {
        return eventually([&] {
            std::vector<std::pair<int64_t, int64_t>> got;
            for (const auto& e : events()) got.emplace_back(e.X, e.Y);
            return got == want;
        });
    };

    ASSERT_EQ(runProgram({"xdotool", "mousemove", "300", "200", "click", "1"}), 0);
    ASSERT_TRUE(clicksAre({{300, 200}}));
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "600", "400", "click", "1"}), 0);
    ASSERT_TRUE(clicksAre({{300, 200}, {600, 400}}));
    inspect.movePointer(310, 210);
    inspect.button(1, true);
    // A hand moves after the press has picked the point up; synthetic input
    // can overtake the pointer grab that the pick takes.
    ASSERT_TRUE(eventually([&] { return uiState().dragActive; })) << "picked";
    inspect.movePointer(420, 260);
    inspect.button(1, false);
    ASSERT_TRUE(clicksAre({{420, 260}, {600, 400}})) << "dragged";
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "610", "390", "click", "3"}), 0);
    ASSERT_TRUE(clicksAre({{420, 260}})) << "deleted";
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "800", "500", "click", "1"}), 0);
    ASSERT_TRUE(clicksAre({{420, 260}, {800, 500}}));

    EXPECT_TRUE(eventually([&] { return near(inspect.pixel(425, 273), blend(pointFill, white, 145)); }));
    inspect.screenshot(artifactPath("overlay-editing.png"));

    ASSERT_EQ(runProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_EQ(uiState().overlayWindow, 0u);
    EXPECT_TRUE(eventually([&] {
        auto saved = storage::Load(agent->workspaceFile());
        return saved && *saved == events();
    }));
    EXPECT_EQ(events().size(), 2u);
}

// Puts the root window back to the server's default when the test ends.
struct RootColor {
    explicit RootColor(const char* color) { set = runProgram({"xsetroot", "-solid", color}) == 0; }
    ~RootColor() { runProgram({"xsetroot", "-def"}); }
    bool set = false;
};

timeline::Event colorWaitStep(int64_t x, int64_t y, std::string color, int64_t ms) {
    auto e = step("wait_color");
    e.X = x, e.Y = y, e.Color = std::move(color), e.Until = "appears", e.Ms = ms;
    return e;
}

// The screen's colour changes (the root window, outside the probe) while a
// run waits for it: the click after the wait comes only after the change,
// and soon after it.
TEST_F(AgentOnX11, ColorWaitGoesOnWhenTheRootTurnsRed) {
    RootColor root("#203040");
    ASSERT_TRUE(root.set);
    Probe probe(200, 150, 400, 300);
    setEvents({colorWaitStep(50, 60, "#ff0000", 10000), clickStep(260, 190)});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    EXPECT_FALSE(probe.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 300ms));
    const auto changing = std::chrono::steady_clock::now();
    ASSERT_EQ(runProgram({"xsetroot", "-solid", "#ff0000"}), 0);
    auto press = probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    const auto arrived = std::chrono::steady_clock::now();
    ASSERT_TRUE(press);
    // From before xsetroot started: the change itself came later still.
    EXPECT_LE(arrived - changing, 100ms);
    EXPECT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_EQ(agent->lastRun()->figures().ended, agent::RunEnd::Finished);
}

TEST_F(AgentOnX11, ColorThatNeverComesFailsTheRunWithoutAClick) {
    RootColor root("#203040");
    ASSERT_TRUE(root.set);
    Probe probe(200, 150, 400, 300);
    setEvents({colorWaitStep(50, 60, "#00ff00", 300), clickStep(260, 190)});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    EXPECT_FALSE(probe.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 800ms));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    const auto f = agent->lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Failed);
    EXPECT_EQ(f.error, "1: (50, 60) 위치에 #00ff00 색이 300ms 동안 나타나지 않았습니다");
    EXPECT_EQ(lastError(), f.error);
}

// A colour that never comes, with a jump on time-out: the run goes on at
// the fallback click elsewhere, never at the click after the wait, and
// finishes.
TEST_F(AgentOnX11, AColourWaitThatTimesOutJumpsToTheFallbackClick) {
    RootColor root("#203040");
    ASSERT_TRUE(root.set);
    Probe probe(200, 150, 400, 300);
    auto wait = colorWaitStep(50, 60, "#00ff00", 300);
    wait.OnTimeout = "jump", wait.OnTimeoutTo = "다른 곳";
    auto fallback = clickStep(480, 380);
    fallback.Label = "다른 곳";
    auto finish = step("jump");
    finish.To = "끝";
    auto end = step("wait");
    end.Label = "끝";
    setEvents({wait, clickStep(260, 190), finish, fallback, end});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = probe.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(280, 230));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_FALSE(probe.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 200ms));
    const auto f = agent->lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_EQ(f.outcomes[0].then, "jump");
}

// A click in a window that never opens jumps, as its rule says, to a
// fallback click in another window, which gets it at its client point.
TEST_F(AgentOnX11, AClickInAWindowThatNeverOpensJumpsToAFallback) {
    OtherProcess owner;
    Probe b(200, 150, 400, 300, false);
    identifyProbe(b, "ProbeB", "B", owner.pid());
    timeline::WindowTarget missing, there;
    missing.Exe = "sleep", missing.Class = "ProbeA", missing.WaitMs = 300;
    there.Exe = "sleep", there.Class = "ProbeB";
    auto first = clickStep(5, 5);
    first.Window = missing, first.OnTimeout = "jump", first.OnTimeoutTo = "다른 곳";
    auto skipped = clickStep(10, 10);
    skipped.Window = there;
    auto fallback = clickStep(30, 40);
    fallback.Window = there, fallback.Label = "다른 곳";
    setEvents({first, skipped, fallback});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = b.waitFor([](const XEvent& e) { return e.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(30, 40));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    EXPECT_FALSE(b.arrivesWithin([](const XEvent& e) { return e.type == ButtonPress; }, 100ms));
    const auto f = agent->lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    EXPECT_EQ(f.outcomes, (std::vector<agent::OutcomeSeen>{{1, "timeout", "jump", "다른 곳", 1}}));
}

// The picture paintPattern paints, as a step's PNG in base64.
std::string patternPicture(int w, int h) {
    vision::Image picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = patternAt(x, y);
            uint8_t* p = picture.row(y) + x * 4;
            p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF, p[3] = 255;
        }
    return text::Base64Encode(vision::EncodePng(picture.view()).value());
}

// A picture appears in a window a second into the wait: the click lands at
// its centre, soon after it showed.
TEST_F(AgentOnX11, PictureWaitClicksAtThePicturesCentreOnceItShows) {
    Probe probe(200, 150, 400, 300);
    auto e = step("wait_image");
    e.Image = patternPicture(64, 48);
    e.X = 200, e.Y = 150, e.W = 400, e.H = 300, e.Until = "appears", e.Ms = 10000, e.Action = "click";
    setEvents({e});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    EXPECT_FALSE(probe.arrivesWithin([](const XEvent& ev) { return ev.type == ButtonPress; }, 1000ms));
    paintPattern(probe.display(), probe.window(), 100, 80, 64, 48);
    const auto shown = std::chrono::steady_clock::now();
    auto press = probe.waitFor([](const XEvent& ev) { return ev.type == ButtonPress; });
    const auto arrived = std::chrono::steady_clock::now();
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(100 + 32, 80 + 24));
    EXPECT_LE(arrived - shown, 100ms);
    EXPECT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    const auto f = agent->lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    ASSERT_EQ(f.images.size(), 1u);
    EXPECT_EQ(f.images[0], (agent::ImageSeen{1, true, 100, 300, 230}));
}

// A picture in an area of a window that moved since the step was made: the
// area follows the window, the click lands on the picture, and the report
// names the place in the window.
TEST_F(AgentOnX11, PictureWaitInAWindowFollowsTheWindow) {
    OtherProcess owner;
    Probe probe(100, 100, 400, 300, false);
    identifyProbe(probe, "ProbeA", "A", owner.pid());
    const std::string id = std::to_string(probe.window());
    ASSERT_EQ(runProgram({"xdotool", "windowmove", "--sync", id, "500", "300"}), 0);
    paintPattern(probe.display(), probe.window(), 100, 80, 64, 48);
    auto e = step("wait_image");
    e.Image = patternPicture(64, 48);
    e.X = 50, e.Y = 40, e.W = 200, e.H = 150, e.Until = "appears", e.Ms = 5000, e.Action = "click";
    timeline::WindowTarget target;
    target.Exe = "sleep", target.Class = "ProbeA", target.Origin = {{100, 100}};
    e.Window = target;
    setEvents({e});
    ASSERT_FALSE(agent::play(*agent, {1, 1.0, 0}));
    auto press = probe.waitFor([](const XEvent& ev) { return ev.type == ButtonPress; });
    ASSERT_TRUE(press);
    EXPECT_EQ(std::make_pair(press->xbutton.x, press->xbutton.y), std::make_pair(100 + 32, 80 + 24));
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
    const auto f = agent->lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished) << f.error;
    ASSERT_EQ(f.images.size(), 1u);
    EXPECT_EQ(f.images[0], (agent::ImageSeen{1, true, 100, 100, 80}));
}

// Shift and a drag on the overlay cut the picture beneath it: a wait for
// what the screen showed there before the overlay opened.
TEST_F(AgentOnX11, ShiftDragOnTheOverlayCutsThePictureBeneath) {
    Probe backdrop(0, 0, 1280, 800, false);
    // Painted once the window shows (a window maps cleared to its background).
    ASSERT_TRUE(eventually([&] {
        paintPattern(backdrop.display(), backdrop.window(), 300, 200, 64, 48);
        return inspect.pixel(301, 202) == patternAt(1, 2);
    }));
    setEvents({});
    ASSERT_FALSE(agent::startOverlay(*agent));
    const auto overlay = uiState().overlayWindow;
    ASSERT_TRUE(eventually([&] { return inspect.isViewable(overlay); }));
    ui->call([] {});
    inspect.movePointer(300, 200);
    real.key(XK_Shift_L, true);
    inspect.button(1, true);
    ASSERT_TRUE(eventually([&] { return uiState().cutActive; })) << "begun";
    inspect.movePointer(364, 248);
    inspect.button(1, false);
    real.key(XK_Shift_L, false);
    ASSERT_TRUE(eventually([&] { return events().size() == 1; }));
    const timeline::Event cut = events()[0];
    EXPECT_EQ(cut.Type, "wait_image");
    auto picture = timeline::DecodePicture(cut.Image);
    ASSERT_TRUE(picture.ok()) << picture.error().message();
    ASSERT_EQ(std::make_pair(picture.value().Width, picture.value().Height), std::make_pair(64, 48));
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = picture.value().row(y) + x * 4;
            const uint32_t want = patternAt(x, y);
            differing += p[0] != (want & 0xFF) || p[1] != ((want >> 8) & 0xFF) || p[2] != ((want >> 16) & 0xFF);
        }
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
}

// The colour picked on the overlay (middle button, or C at the pointer) is
// the screen's beneath it, not the overlay's tint.
TEST_F(AgentOnX11, OverlayPicksTheColourBeneath) {
    RootColor root("#c08040");
    ASSERT_TRUE(root.set);
    setEvents({});
    ASSERT_FALSE(agent::startOverlay(*agent));
    const auto overlay = uiState().overlayWindow;
    ASSERT_NE(overlay, 0u);
    ASSERT_TRUE(eventually([&] { return inspect.isViewable(overlay); }));
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "700", "500", "click", "2"}), 0);
    ASSERT_TRUE(eventually([&] { return events().size() == 1; }));
    const auto picked = events()[0];
    EXPECT_EQ(picked.Type, "wait_color");
    EXPECT_EQ(std::make_pair(picked.X, picked.Y), std::make_pair(int64_t{700}, int64_t{500}));
    EXPECT_EQ(picked.Color, "#c08040");
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "100", "120", "key", "c"}), 0);  // at the pointer
    ASSERT_TRUE(eventually([&] { return events().size() == 2; }));
    EXPECT_EQ(std::make_tuple(events()[1].X, events()[1].Y, events()[1].Color),
              std::make_tuple(int64_t{100}, int64_t{120}, std::string("#c08040")));
    ASSERT_EQ(runProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(eventually([&] { return mode() == Mode::Idle; }));
}

TEST_F(AgentOnX11, ReadsOnePixelFromAnyThread) {
    RootColor root("#123456");
    ASSERT_TRUE(root.set);
    auto c = desktop->screen.readPixel(5, 5);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(*c, 0x563412u);
    EXPECT_FALSE(desktop->screen.readPixel(5000, 5));
    EXPECT_FALSE(desktop->screen.readPixel(-1, 5));
}

TEST_F(AgentOnX11, SecondAgentIsRefused) {
    ASSERT_TRUE(desktop->session.acquireSingleInstance());
    EXPECT_TRUE(desktop->session.acquireSingleInstance()) << "asked again by the agent that holds it";
    auto second = X11Desktop::open();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_FALSE((*second)->session.acquireSingleInstance());
}

}  // namespace
}  // namespace orvane::x11::test
