// The global keys on the fake desktop: which keys are registered in each
// mode, what each key starts and stops, refusals, and what a recording keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "agent/key_actions.h"
#include "agent/key_pause.h"
#include "agent/key_store.h"
#include "agent/overlay.h"
#include "agent/player.h"
#include "agent/recorder.h"
#include "agent/run_report.h"
#include "core/profiles/profiles.h"
#include "harness.h"

namespace orvane {
namespace {

using platform::fake::HotkeyChord;
using platform::fake::Injection;
using test::Harness;
using test::eventually;
using Keys = std::map<uint64_t, HotkeyChord>;

constexpr uint16_t F2 = 0x71, F6 = 0x75, F7 = 0x76, F8 = 0x77, F9 = 0x78;
constexpr uint32_t Ctrl = platform::hotkeymod::Control;
constexpr uint32_t KEYDOWN = platform::wm::KeyDown, KEYUP = platform::wm::KeyUp;

// Sets the bindings as POST /api/hotkeys does, through the UI thread.
agent::KeyChange bind(Harness& h, hotkeys::Bindings b) {
    // The callback ignores the bindings in force and hands back b whole, so an action or macro
    // missing from b is not carried over from before.
    return agent::changeKeys(h.agent, [&](const hotkeys::Bindings&) { return Result(b); });
}

// An empty key string leaves that action without a key: after withKeys("F8", "", "F6") the idle
// agent has its play key registered and no record key.
hotkeys::Bindings withKeys(std::string play, std::string record, std::string stop,
                           std::map<std::string, std::string, std::less<>> macros = {}) {
    hotkeys::Bindings b;
    b.Actions = {{"play", play}, {"record", record}, {"stop", stop}};
    b.Macros = std::move(macros);
    return b;
}

// The stop key as it is registered: with its own modifiers, and once more
// with each combination of the ones it does not name, plus `others`.
Keys stopKeys(HotkeyChord stop, Keys others = {}) {
    others[agent::keyIdStop] = stop;
    for (uint32_t extra = 1; extra <= 0xF; ++extra)
        if (!(extra & stop.modifiers))
            others[agent::keyIdStopWithMore + extra] = {stop.modifiers | extra, stop.vk};
    return others;
}

// A run that stays playing until stopped: one click, then a minute's wait.
timeline::Events longRun() {
    // The minute outlasts the five seconds that eventually() polls by default, so a test that sees
    // the agent go idle has seen a stop and not the macro's own end.
    auto wait = test::step("wait");
    wait.Ms = 60000;
    return {test::click(5, 5), wait};
}

// What a recording kept, its delays left out (they are real time here).
std::vector<std::pair<std::string, int64_t>> keySteps(const timeline::Events& steps) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& s : steps) out.emplace_back(s.Type, s.Key);
    return out;
}
using KeySteps = std::vector<std::pair<std::string, int64_t>>;

size_t clicks(Harness& h) {
    size_t n = 0;
    for (const auto& inj : h.desktop.injector.injections())
        n += inj.kind == Injection::Kind::Mouse && inj.flags == platform::mouseflag::LeftUp;
    return n;
}

TEST(GlobalKeys, RegisteredKeysFollowTheMode) {
    Harness h;
    h.start();
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), (Keys{{agent::keyIdPlay, {0, F6}}})) << "defaults while idle";
    ASSERT_FALSE(profiles::SaveWithSettings(h.agent.profilesDir(), "m", {test::click(1, 1)}, {}));
    ASSERT_EQ(bind(h, withKeys("F6", "Ctrl+F7", "F8", {{"m", "Ctrl+1"}})).outcome, agent::KeyChange::Done);
    const Keys idle = {{agent::keyIdPlay, {0, F6}},
                       {agent::keyIdRecord, {Ctrl, F7}},
                       {agent::keyIdFirstMacro, {Ctrl, '1'}}};
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), idle);

    struct Case {
        agent::Mode mode;
        std::function<Status()> start;
        Keys keys;
    } cases[] = {
        {agent::Mode::Recording, [&] { return agent::startRecord(h.agent); },
         stopKeys({0, F8}, {{agent::keyIdRecord, {Ctrl, F7}}})},
        {agent::Mode::Playing, [&] { return agent::play(h.agent, {1, 1, 15}); }, stopKeys({0, F8})},
        {agent::Mode::Overlay, [&] { return agent::startOverlay(h.agent); }, stopKeys({0, F8})},
    };
    for (const auto& c : cases) {
        h.setEvents({test::click(1, 1)});  // a recording leaves its own
        ASSERT_FALSE(c.start()) << agent::modeText(c.mode);
        EXPECT_EQ(h.mode(), c.mode);
        h.desktop.loop.sync();
        EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), c.keys) << agent::modeText(c.mode);
        h.desktop.hotkeys.pressF8();
        EXPECT_TRUE(eventually([&] { return h.desktop.hotkeys.registeredKeys() == idle; }))
            << "back to the idle keys after " << agent::modeText(c.mode);
        EXPECT_EQ(h.mode(), agent::Mode::Idle);
    }
}

// Held means held by the run's own presses or by the user's hands: the stop
// key fires over any of Ctrl, Alt, Shift and Win on top of its own modifiers,
// and everything the run held is released.
TEST(GlobalKeys, StopKeyStopsWhateverModifiersAreHeld) {
    constexpr uint16_t LCtrl = platform::vk::LControl, LShift = platform::vk::LShift;
    constexpr uint32_t Alt = platform::hotkeymod::Alt, Win = platform::hotkeymod::Win;
    struct Case {
        const char* stop;
        std::vector<uint16_t> runHolds;
        uint16_t vk;
        uint32_t userHolds;  // with the stop key's own modifiers
    } cases[] = {
        {"F8", {LCtrl, LShift}, F8, 0},
        {"F8", {}, F8, Alt | Win},
        {"F8", {LShift}, F8, Ctrl},
        {"Ctrl+F9", {LShift}, F9, Ctrl | Alt},
        {"Ctrl+F9", {}, F9, Ctrl},
    };
    for (const auto& c : cases) {
        Harness h;
        h.start();
        ASSERT_EQ(bind(h, withKeys("F6", "", c.stop)).outcome, agent::KeyChange::Done);
        timeline::Events steps;
        for (uint16_t vk : c.runHolds) steps.push_back(test::key("key_down", vk));
        auto wait = test::step("wait");
        wait.Ms = 60000;
        steps.push_back(wait);
        for (uint16_t vk : c.runHolds) steps.push_back(test::key("key_up", vk));
        h.setEvents(steps);
        ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
        ASSERT_TRUE(eventually([&] { return h.desktop.injector.heldKeys().size() == c.runHolds.size(); }));
        h.desktop.hotkeys.pressKey(c.vk, c.userHolds);
        EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; })) << c.stop << " " << c.userHolds;
        h.agent.stopAll();  // a failure here must not wait out the minute
        h.agent.joinWorkers();
        EXPECT_TRUE(h.desktop.injector.heldKeys().empty()) << c.stop;
        EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Stopped) << c.stop;
    }
}

// Another program holds Ctrl+F8: the run starts all the same, and F8 stops it.
TEST(GlobalKeys, AStopCombinationHeldElsewhereDoesNotFailTheStart) {
    Harness h;
    h.start();
    h.desktop.hotkeys.holdKeyElsewhere(Ctrl, F8);
    h.setEvents(longRun());
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.desktop.loop.sync();
    auto want = stopKeys({0, F8});
    want.erase(agent::keyIdStopWithMore + Ctrl);
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), want);
    EXPECT_EQ(h.lastError(), "");
    h.desktop.hotkeys.pressKey(F8, platform::hotkeymod::Shift);
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.agent.stopAll();
}

TEST(GlobalKeys, PlayKeyStartsTheActiveMacroAndStopsItAgain) {
    Harness h;
    h.start();
    h.setEvents(longRun());
    h.desktop.hotkeys.pressKey(F6);
    ASSERT_TRUE(eventually([&] { return clicks(h) == 1; }));
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    EXPECT_TRUE(h.desktop.hotkeys.hotkeyRegistered());
    h.desktop.typeKey(F6);
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle && !h.desktop.hotkeys.hotkeyRegistered(); }));
    EXPECT_TRUE(eventually([&] { return !h.desktop.hooks.hooksInstalled(); })) << "the run's keyboard hook";
    h.agent.joinWorkers();
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_TRUE(h.desktop.injector.heldButtons().empty());
}

// A macro that plays the agent's own keys (F6 focuses a browser's address
// bar, so recordings hold it) plays them to the focused program and to its end.
TEST(GlobalKeys, AMacroPlaysTheAgentsOwnKeysToTheEnd) {
    Harness h;
    h.start();
    ASSERT_FALSE(profiles::SaveWithSettings(h.agent.profilesDir(), "m", {test::click(1, 1)}, {}));
    ASSERT_EQ(bind(h, withKeys("F6", "Ctrl+F7", "F8", {{"m", "Ctrl+1"}})).outcome, agent::KeyChange::Done);
    constexpr uint16_t LCtrl = platform::vk::LControl;
    timeline::Events steps;
    for (uint16_t vk : {F6, LCtrl, F7, uint16_t{'1'}}) steps.push_back(test::key("key_down", vk));
    for (uint16_t vk : {uint16_t{'1'}, F7, LCtrl, F6}) steps.push_back(test::key("key_up", vk));
    steps.push_back(test::click(5, 5));
    h.setEvents(steps);
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.agent.joinWorkers();
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Finished);
    EXPECT_EQ(clicks(h), 1u);
    const std::vector<std::pair<uint16_t, bool>> focused = {
        {F6, false}, {LCtrl, false}, {F7, false}, {'1', false}, {'1', true}, {F7, true}, {LCtrl, true}, {F6, true}};
    EXPECT_EQ(h.desktop.keyboard.focusedKeys(), focused);
}

// Only the run's own presses pass: the user's play key still stops it. The
// stop key stops whoever presses it, the run included.
TEST(GlobalKeys, TheUsersPlayKeyStopsARunThatPlaysIt) {
    for (const uint16_t played : {F6, F8}) {
        Harness h;
        h.start();
        auto wait = test::step("wait");
        wait.Ms = 60000;
        h.setEvents({test::key("key_down", played), test::key("key_up", played), wait});
        ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
        if (played == F6) {
            ASSERT_TRUE(eventually([&] { return h.desktop.keyboard.focusedKeys().size() == 2; }));
            EXPECT_EQ(h.mode(), agent::Mode::Playing);
            h.desktop.typeKey(F6, Ctrl);  // not the play key
            h.desktop.loop.sync();
            EXPECT_EQ(h.mode(), agent::Mode::Playing);
            h.desktop.typeKey(F6);
        }
        EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; })) << played;
        if (played == F6) {
            // The run's F6, then Ctrl+F6: the user's F6 press was the agent's
            // alone. Its release may follow it there: the stop takes the hook
            // away, and a hand lets go of the key after that (here the
            // release can come after the stop's clean-up too).
            h.desktop.loop.sync();
            auto focused = h.desktop.keyboard.focusedKeys();
            if (focused.size() == 7 && focused.back() == std::pair<uint16_t, bool>{F6, true}) focused.pop_back();
            const std::vector<std::pair<uint16_t, bool>> want = {
                {F6, false}, {F6, true}, {platform::vk::LControl, false}, {F6, false}, {F6, true},
                {platform::vk::LControl, true}};
            EXPECT_EQ(focused, want);
        }
        h.agent.stopAll();
        h.agent.joinWorkers();
        EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Stopped) << played;
    }
}

// No keyboard hook to be had: the play key is registered for the run, so
// that the user can still stop it with the key.
TEST(GlobalKeys, WithoutAKeyboardHookTheRunRegistersThePlayKey) {
    Harness h;
    h.start();
    h.desktop.hooks.failHooks(false, true);
    h.setEvents(longRun());
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.desktop.loop.sync();
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), stopKeys({0, F8}, {{agent::keyIdPlay, {0, F6}}}));
    h.desktop.hotkeys.pressKey(F6);
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.agent.stopAll();
}

// A mouse button is never heard through the keyboard hook: as the play key
// it stays registered while the run plays, and its press stops the run.
TEST(GlobalKeys, AMouseButtonPlayKeyStartsAndStopsARun) {
    constexpr uint16_t Back = 0x05, Forward = 0x06;
    Harness h;
    h.start();
    ASSERT_EQ(bind(h, withKeys("MouseBack", "", "Ctrl+MouseForward")).outcome, agent::KeyChange::Done);
    h.setEvents(longRun());
    h.desktop.hotkeys.pressKey(Back);
    ASSERT_TRUE(eventually([&] { return clicks(h) == 1; }));
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), stopKeys({Ctrl, Forward}, {{agent::keyIdPlay, {0, Back}}}));
    h.desktop.hotkeys.pressKey(Back);
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.desktop.hotkeys.pressKey(Back);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Playing; }));
    h.desktop.hotkeys.pressKey(Forward, Ctrl | platform::hotkeymod::Shift);  // the stop key, Shift held too
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.agent.stopAll();
    h.agent.joinWorkers();
}

// The play key in hold mode: the run repeats while F6 is held and stops at
// its release; neither its repeats nor its release reach the focused
// program. Released before the run's hook was in place, the run stops too
// (that release, like a registered key's, goes on).
TEST(GlobalKeys, AHoldPlayKeyRunsWhileItIsHeld) {
    for (const bool quickTap : {false, true}) {
        Harness h;
        h.start();
        auto b = withKeys("F6", "", "F8");
        b.PlayHold = true;
        ASSERT_EQ(bind(h, b).outcome, agent::KeyChange::Done);
        EXPECT_EQ(h.desktop.hotkeys.keptUntilRelease(), std::set<uint64_t>{agent::keyIdPlay});
        h.setEvents({test::click(5, 5)});
        auto key = [&h](bool up) {
            if (h.desktop.hooks.deliverKeyboard(up ? KEYUP : KEYDOWN, {F6, 0})) return;
            if (up || !h.desktop.hotkeys.catches(F6, 0)) h.desktop.keyboard.reached(F6, up);
        };
        auto f6 = [&](bool up) { h.desktop.loop.enqueue([key, up] { key(up); }); };
        if (quickTap) {
            // Both before the press's WM_HOTKEY is handled.
            h.desktop.loop.enqueue([key] {
                key(false);
                key(true);
            });
        } else {
            f6(false);
            ASSERT_TRUE(eventually([&] { return clicks(h) >= 3 && h.desktop.hooks.hooksInstalled(); }));
            f6(false);  // auto-repeats
            f6(false);
            h.desktop.loop.sync();
            EXPECT_EQ(h.mode(), agent::Mode::Playing);
            f6(true);
        }
        ASSERT_TRUE(eventually([&] { return h.agent.lastRun() && h.mode() == agent::Mode::Idle; })) << quickTap;
        h.agent.joinWorkers();
        EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Stopped) << quickTap;
        // A release before the hook is in place goes on as RegisterHotKey lets it.
        const std::vector<std::pair<uint16_t, bool>> reached =
            quickTap ? std::vector<std::pair<uint16_t, bool>>{{F6, true}} : std::vector<std::pair<uint16_t, bool>>{};
        EXPECT_EQ(h.desktop.keyboard.focusedKeys(), reached) << quickTap;
        EXPECT_FALSE(h.agent.keys().lastRun(hotkeys::MacroKind::Click)) << "a held run is not the last run";
    }
}

// While the page waits for a key press the idle keys are paused: the play
// key pressed to move it starts nothing. A run started meanwhile still has
// its stop key; "end" brings the idle keys back.
TEST(GlobalKeys, TheIdleKeysPauseWhileThePageWaitsForAKey) {
    Harness h;
    h.start();
    h.setEvents(longRun());
    ASSERT_FALSE(h.agent.keyPause().start());
    h.desktop.loop.sync();
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), Keys{});
    h.desktop.hotkeys.pressKey(F6);
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    h.desktop.loop.sync();
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), stopKeys({0, F8}));
    h.agent.stopAll();
    EXPECT_TRUE(eventually([&] { return h.desktop.hotkeys.registeredKeys().empty(); })) << "still paused";
    h.agent.keyPause().end();
    EXPECT_TRUE(eventually([&] { return h.desktop.hotkeys.registeredKeys() == Keys{{agent::keyIdPlay, {0, F6}}}; }));
}

// A page that went away never says "end": the keys come back by themselves
// once the pause's limit after the last "start" has passed.
TEST(GlobalKeys, APauseEndsByItselfAfterItsLimit) {
    Harness h;
    h.start();
    const auto limit = std::chrono::milliseconds(300);
    agent::KeyPause pause(h.desktop.loop, limit);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(pause.start());
    ASSERT_FALSE(pause.start());  // again: the limit counts from here
    h.desktop.loop.sync();
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), Keys{});
    EXPECT_TRUE(eventually([&] { return h.desktop.hotkeys.registeredKeys().size() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, limit);
}

TEST(GlobalKeys, PlayKeyRepeatsTheLastRunOfThatKindOfMacro) {
    Harness h;
    h.start();
    auto fast = test::click(5, 5);
    fast.DelayMs = 1;
    h.setEvents({fast});
    ASSERT_FALSE(agent::playNoting(h.agent, {.repeat = 3, .speed = 2}));
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle && clicks(h) == 3; }));
    h.desktop.injector.clearInjections();
    h.desktop.hotkeys.pressKey(F6);
    EXPECT_TRUE(eventually([&] { return clicks(h) == 3 && h.mode() == agent::Mode::Idle; }));
    EXPECT_EQ(h.agent.keys().lastRun(hotkeys::MacroKind::Click), (hotkeys::RunSettings{3, 2, 0, 0}));
    EXPECT_FALSE(h.agent.keys().lastRun(hotkeys::MacroKind::Record));
}

TEST(GlobalKeys, MacroKeyLoadsItsMacroAndPlaysItWithItsSavedSettings) {
    Harness h;
    h.start();
    auto fast = test::click(7, 8);
    fast.DelayMs = 1;
    ASSERT_FALSE(profiles::SaveWithSettings(h.agent.profilesDir(), "twice", {fast},
                                            std::map<std::string, double>{{"clickRepeat", 2}}));
    ASSERT_EQ(bind(h, withKeys("F6", "", "F8", {{"twice", "Ctrl+1"}})).outcome, agent::KeyChange::Done);
    h.setEvents({test::key("key_down", 65), test::key("key_up", 65)});
    h.desktop.hotkeys.pressKey('1', Ctrl);
    EXPECT_TRUE(eventually([&] { return clicks(h) == 2 && h.mode() == agent::Mode::Idle; }));
    EXPECT_EQ(h.events(), timeline::Events{fast});
    EXPECT_TRUE(std::filesystem::exists(h.dir / "workspace.json"));
}

// A saved macro's length: until stopped, for some minutes, or by its count,
// each kind with its own rows; both chosen, until stopped wins.
TEST(GlobalKeys, SavedSettingsCarryTheRunsLength) {
    using Map = std::map<std::string, double>;
    struct Case {
        hotkeys::MacroKind kind;
        Map saved;
        bool untilStopped;
        int64_t minutes;
    } cases[] = {
        {hotkeys::MacroKind::Click, {}, false, 0},
        {hotkeys::MacroKind::Click, {{"clickUntilStopped", 1}}, true, 0},
        {hotkeys::MacroKind::Click, {{"clickMinutes", 90}}, false, 90},
        {hotkeys::MacroKind::Click, {{"recordMinutes", 90}}, false, 0},
        {hotkeys::MacroKind::Record, {{"recordMinutes", 1440}}, false, 1440},
        {hotkeys::MacroKind::Record, {{"recordUntilStopped", 1}, {"recordMinutes", 5}}, true, 0},
    };
    for (const auto& c : cases) {
        const auto s = agent::savedRunSettings(c.kind, c.saved);
        EXPECT_EQ(s.untilStopped, c.untilStopped);
        EXPECT_EQ(s.minutes, c.minutes);
    }
}

// A macro key plays its macro for as long as its saved settings say, past
// its count: until stopped (then the play key repeats that), or for some
// minutes of virtual time.
TEST(GlobalKeys, AMacroKeyPlaysTheSavedLength) {
    using Map = std::map<std::string, double>;
    {
        Harness h;
        h.start();
        auto fast = test::click(7, 8);
        fast.DelayMs = 1;
        ASSERT_FALSE(profiles::SaveWithSettings(h.agent.profilesDir(), "long", {fast},
                                                Map{{"clickRepeat", 2}, {"clickUntilStopped", 1}}));
        ASSERT_EQ(bind(h, withKeys("F6", "", "F8", {{"long", "Ctrl+1"}})).outcome, agent::KeyChange::Done);
        h.desktop.hotkeys.pressKey('1', Ctrl);
        ASSERT_TRUE(eventually([&] { return clicks(h) >= 5; }));
        EXPECT_EQ(h.mode(), agent::Mode::Playing);
        h.agent.stopAll();
        ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
        EXPECT_EQ(h.agent.keys().lastRun(hotkeys::MacroKind::Click),
                  (hotkeys::RunSettings{.Repeat = 2, .UntilStopped = true}));
        h.desktop.injector.clearInjections();
        h.desktop.hotkeys.pressKey(F6);
        EXPECT_TRUE(eventually([&] { return clicks(h) >= 5; })) << "the play key plays it until stopped too";
        EXPECT_EQ(h.mode(), agent::Mode::Playing);
        h.agent.stopAll();
        ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    }
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    auto press = test::key("key_down", 'A', 1000);
    ASSERT_FALSE(profiles::SaveWithSettings(h.agent.profilesDir(), "timed", {press, test::key("key_up", 'A', 0)},
                                            Map{{"recordRepeat", 3}, {"recordMinutes", 2}}));
    ASSERT_EQ(bind(h, withKeys("F6", "", "F8", {{"timed", "Ctrl+2"}})).outcome, agent::KeyChange::Done);
    h.desktop.hotkeys.pressKey('2', Ctrl);
    ASSERT_TRUE(eventually([&] {
        const auto run = h.agent.lastRun();
        return run && run->figures().ended != agent::RunEnd::Running;
    }));
    h.agent.joinWorkers();
    const auto f = h.agent.lastRun()->figures();
    EXPECT_EQ(f.ended, agent::RunEnd::Finished);
    EXPECT_EQ(f.passes, 119);  // the 120th press would be due at the end itself
    EXPECT_EQ(h.agent.keys().lastRun(hotkeys::MacroKind::Record),
              (hotkeys::RunSettings{.Repeat = 3, .Speed = 1, .Minutes = 2}));
}

// A key run: each click presses the key with its modifiers, nothing moves
// or clicks, a double-click presses twice; a macro key's saved settings
// choose it.
TEST(KeyRuns, EachClickPressesTheKeyInstead) {
    Harness h;
    h.start();
    auto twice = test::click(40, 40);
    twice.Count = 2;
    h.setEvents({test::click(5, 5), twice});
    agent::PlaySettings s{.repeat = 2};
    s.pressKey = 0x20;
    s.pressKeyMods = Ctrl;
    ASSERT_FALSE(agent::play(h.agent, s));
    ASSERT_TRUE(eventually([&] { return h.agent.lastRun() && h.mode() == agent::Mode::Idle; }));
    h.agent.joinWorkers();
    EXPECT_EQ(h.agent.lastRun()->figures().ended, agent::RunEnd::Finished);
    EXPECT_EQ(h.agent.lastRun()->figures().pressKey, "Ctrl+Space");
    std::vector<std::pair<uint16_t, bool>> keys, want;
    for (const auto& inj : h.desktop.injector.injections()) {
        EXPECT_EQ(inj.kind, Injection::Kind::Key);
        keys.emplace_back(inj.vk, inj.up);
    }
    const uint16_t LCtrl = platform::vk::LControl;
    for (int press = 0; press < 2 * 3; ++press)
        for (auto k : {std::pair{LCtrl, false}, {uint16_t{0x20}, false}, {uint16_t{0x20}, true}, {LCtrl, true}})
            want.push_back(k);
    EXPECT_EQ(keys, want);
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());

    using Map = std::map<std::string, double>;
    const auto chosen = agent::savedRunSettings(hotkeys::MacroKind::Click,
                                                Map{{"clickAction", 1}, {"clickKey", 0x0D}, {"clickKeyMods", 4}});
    EXPECT_EQ(chosen.pressKey, 0x0D);
    EXPECT_EQ(chosen.pressKeyMods, 4);
    EXPECT_EQ(agent::savedRunSettings(hotkeys::MacroKind::Click, Map{{"clickKey", 0x0D}}).pressKey, 0);
    EXPECT_EQ(agent::savedRunSettings(hotkeys::MacroKind::Record, Map{{"clickAction", 1}}).pressKey, 0);
    agent::PlaySettings bad{.repeat = 1};
    bad.pressKey = 255;
    EXPECT_TRUE(agent::play(h.agent, bad));
}

// The play key repeats a key run as a key run, its key kept in the file.
TEST(KeyRuns, ThePlayKeyRepeatsAKeyRun) {
    Harness h;
    h.agent.keys().load(h.agent.hotkeysFile());
    h.start();
    h.setEvents({test::click(5, 5)});
    agent::PlaySettings s{.repeat = 1};
    s.pressKey = 0x0D;
    ASSERT_FALSE(agent::playNoting(h.agent, s));
    ASSERT_TRUE(eventually([&] { return h.agent.lastRun() && h.mode() == agent::Mode::Idle; }));
    h.agent.joinWorkers();
    const auto noted = h.agent.keys().lastRun(hotkeys::MacroKind::Click);
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->PressKey, 0x0D);
    agent::KeyStore again;
    again.load(h.agent.hotkeysFile());
    EXPECT_EQ(again.lastRun(hotkeys::MacroKind::Click), noted);
    h.desktop.injector.clearInjections();
    h.desktop.hotkeys.pressKey(F6);
    ASSERT_TRUE(eventually([&] { return h.desktop.injector.injections().size() == 2; }));
    EXPECT_EQ(h.desktop.injector.injections()[0], (Injection{.kind = Injection::Kind::Key, .vk = 0x0D}));
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.agent.joinWorkers();
}

TEST(GlobalKeys, ThePlayKeyRepeatsARunUntilStoppedAsItRan) {
    Harness h;
    h.start();
    auto slow = test::click(5, 5);
    slow.DelayMs = 5;
    h.setEvents({slow});
    ASSERT_FALSE(agent::playNoting(h.agent, {.repeat = 1, .untilStopped = true}));
    ASSERT_TRUE(eventually([&] { return clicks(h) >= 3; }));
    h.agent.stopAll();
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    EXPECT_EQ(h.agent.keys().lastRun(hotkeys::MacroKind::Click),
              (hotkeys::RunSettings{.Repeat = 1, .UntilStopped = true}));
    h.desktop.injector.clearInjections();
    h.desktop.hotkeys.pressKey(F6);
    EXPECT_TRUE(eventually([&] { return clicks(h) >= 3; }));  // past its count of 1
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    h.agent.stopAll();
}

TEST(GlobalKeys, AKeyAnotherProgramHoldsIsRefusedAndNothingChanges) {
    Harness h;
    h.start();
    h.desktop.hotkeys.holdKeyElsewhere(0, F9);
    for (auto b : {withKeys("F9", "", "F8"), withKeys("F6", "", "F9"), withKeys("F7", "F9", "F8")}) {
        auto change = bind(h, b);
        EXPECT_EQ(change.outcome, agent::KeyChange::Refused);
        EXPECT_EQ(change.message,
                  "F9 키는 다른 프로그램이 쓰고 있어서 지정할 수 없어요 (Hot key is already registered.)");
        EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), (Keys{{agent::keyIdPlay, {0, F6}}}));
        EXPECT_EQ(h.agent.keys().bindings(), hotkeys::Defaults());
    }
    // The old play key still plays.
    h.setEvents(longRun());
    h.desktop.hotkeys.pressKey(F6);
    EXPECT_TRUE(eventually([&] { return clicks(h) == 1; }));
    h.agent.stopAll();
}

TEST(GlobalKeys, ChangedKeysTakeEffectAtOnceAndFreeTheOldOnes) {
    Harness h;
    h.start();
    // Play and stop swap keys: each new key was the other's.
    ASSERT_EQ(bind(h, withKeys("F8", "", "F6")).outcome, agent::KeyChange::Done);
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), (Keys{{agent::keyIdPlay, {0, F8}}}));
    h.setEvents(longRun());
    h.desktop.hotkeys.pressKey(F8);
    ASSERT_TRUE(eventually([&] { return clicks(h) == 1; }));
    h.desktop.hotkeys.pressKey(F6);  // the stop key now
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
}

TEST(GlobalKeys, RecordKeyStartsAndEndsARecordingThatKeepsNoneOfItsPresses) {
    Harness h;
    h.start();
    ASSERT_EQ(bind(h, withKeys("F6", "Ctrl+F7", "F8")).outcome, agent::KeyChange::Done);
    constexpr uint32_t LCtrl = platform::vk::LControl;
    h.desktop.hotkeys.pressKey(F7, Ctrl);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Recording && h.desktop.hooks.hooksInstalled(); }));
    // The starting key goes up, repeats first; then the user types A.
    for (auto [msg, vk] : {std::pair{KEYDOWN, uint32_t{F7}}, {KEYUP, F7}, {KEYUP, LCtrl}, {KEYDOWN, 'A'},
                           {KEYUP, 'A'}, {KEYDOWN, LCtrl}, {KEYDOWN, LCtrl}, {KEYDOWN, F7}})
        h.desktop.hooks.userKey(msg, vk);
    h.desktop.hotkeys.pressKey(F7, Ctrl);  // the hook saw F7 go down; the hotkey fires
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    EXPECT_EQ(keySteps(h.events()), (KeySteps{{"key_down", 'A'}, {"key_up", 'A'}}));
}

TEST(GlobalKeys, StopKeyWithModifiersEndsARecordingWithoutThem) {
    Harness h;
    h.start();
    ASSERT_EQ(bind(h, withKeys("F6", "", "Ctrl+F9")).outcome, agent::KeyChange::Done);
    ASSERT_FALSE(agent::startRecord(h.agent));
    auto indicator = h.desktop.windows.window(platform::WindowKind::Indicator);
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->title, "REC: Ctrl+F9 STOP");
    EXPECT_EQ(agent::paintIndicator(210, 45, "Ctrl+F9")[1].text, "● 녹화 중  |  Ctrl+F9 중지");
    constexpr uint32_t LCtrl = platform::vk::LControl;
    for (auto [msg, vk] : {std::pair{KEYDOWN, uint32_t{LCtrl}}, {KEYUP, LCtrl}, {KEYDOWN, F9}, {KEYUP, F9},
                           {KEYDOWN, LCtrl}, {KEYDOWN, F9}})
        h.desktop.hooks.userKey(msg, vk);
    h.desktop.hotkeys.pressKey(F9, Ctrl);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    // Ctrl pressed alone and F9 alone are the user's; Ctrl+F9 is the stop key.
    EXPECT_EQ(keySteps(h.events()),
              (KeySteps{{"key_down", LCtrl}, {"key_up", LCtrl}, {"key_down", F9}, {"key_up", F9}}));
}

// Ctrl with the middle button starts and ends a recording: neither press nor
// release of the button is kept, while the middle button alone is the user's.
TEST(GlobalKeys, AMiddleButtonKeyLeavesNoButtonInTheRecording) {
    constexpr uint16_t Middle = 0x04;
    constexpr uint32_t LCtrl = platform::vk::LControl;
    constexpr uint32_t MDOWN = platform::wm::MButtonDown, MUP = platform::wm::MButtonUp;
    Harness h;
    h.start();
    ASSERT_EQ(bind(h, withKeys("F6", "Ctrl+MouseMiddle", "F8")).outcome, agent::KeyChange::Done);
    h.desktop.hotkeys.pressKey(Middle, Ctrl);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Recording && h.desktop.hooks.hooksInstalled(); }));
    h.desktop.hooks.userMouse(MUP, 10, 10);  // the starting press goes up
    h.desktop.hooks.userKey(KEYUP, LCtrl);
    h.desktop.hooks.userMouse(MDOWN, 20, 20);
    h.desktop.hooks.userMouse(MUP, 20, 20);
    h.desktop.hooks.userKey(KEYDOWN, LCtrl);
    h.desktop.hooks.userMouse(MDOWN, 30, 30);
    h.desktop.hotkeys.pressKey(Middle, Ctrl);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    std::vector<std::string> kept;
    for (const auto& s : h.events()) kept.push_back(s.Type + " " + s.Button + std::to_string(s.X));
    EXPECT_EQ(kept, (std::vector<std::string>{"mouse_down middle20", "mouse_up middle20"}));
}

// Ctrl pressed for the stop key Ctrl+F9, the mouse moved, then F9: the
// moves stay, the Ctrl press goes, nothing is left pressed.
TEST(GlobalKeys, AStopKeyPressedAfterMovesLeavesItsModifierOut) {
    Harness h;
    h.start();
    ASSERT_EQ(bind(h, withKeys("F6", "", "Ctrl+F9")).outcome, agent::KeyChange::Done);
    ASSERT_FALSE(agent::startRecord(h.agent));
    h.desktop.hooks.userKey(KEYDOWN, platform::vk::LControl);
    h.desktop.hooks.userMouse(platform::wm::MouseMove, 10, 10);
    h.desktop.hooks.userMouse(platform::wm::MouseMove, 20, 20);
    h.desktop.hooks.userKey(KEYDOWN, F9);
    h.desktop.hotkeys.pressKey(F9, Ctrl);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    const auto steps = h.events();
    ASSERT_FALSE(steps.empty());
    for (const auto& s : steps) EXPECT_EQ(s.Type, "move");
}

// A change the UI thread does not take up in time is answered as failed and
// is never made afterwards.
TEST(KeyChanges, ATimedOutChangeIsNeverMade) {
    Harness h;
    h.start();
    agent::KeyChange change;
    {
        test::UiGate gate(h);
        change = bind(h, withKeys("F2", "", "F8"));
    }
    EXPECT_EQ(change.outcome, agent::KeyChange::Failed);
    EXPECT_EQ(change.message, "단축키를 바꾸지 못했어요: 응답 시간이 초과되었어요");
    h.desktop.loop.sync();
    EXPECT_EQ(h.desktop.hotkeys.registeredKeys(), (Keys{{agent::keyIdPlay, {0, F6}}}));
    EXPECT_EQ(h.agent.keys().bindings(), hotkeys::Defaults());
}

// A macro deleted while a change of keys is under way loses its key for
// good: the change, made from the bindings before the deletion, never
// brings it back.
TEST(KeyChanges, ADeletedMacrosKeyNeverComesBack) {
    Harness h;
    h.start();
    ASSERT_FALSE(profiles::SaveWithSettings(h.agent.profilesDir(), "m", {test::click(1, 1)}, {}));
    ASSERT_EQ(bind(h, withKeys("F6", "", "F8", {{"m", "Ctrl+1"}})).outcome, agent::KeyChange::Done);
    std::optional<test::UiGate> gate(std::in_place, h);
    std::thread change([&] {
        agent::changeKeys(h.agent, [](hotkeys::Bindings now) {
            now.Actions["play"] = "F2";
            return Result(now);
        });
    });
    // The change holds its turn (waiting for the UI thread) before the deletion comes.
    ASSERT_TRUE(eventually([&] {
        if (!h.agent.keys().changing().try_lock()) return true;
        h.agent.keys().changing().unlock();
        return false;
    }));
    std::atomic<bool> deleted{false};
    std::thread deletion([&] {
        EXPECT_FALSE(agent::forgetMacroKey(h.agent, "m"));
        deleted = true;
    });
    // The deletion waits its turn (a negative: given a moment to go wrong).
    EXPECT_FALSE(eventually([&] { return deleted.load(); }, std::chrono::milliseconds(300)));
    gate.reset();
    change.join();
    deletion.join();
    EXPECT_EQ(h.agent.keys().bindings(), withKeys("F2", "", "F8"));
    EXPECT_TRUE(eventually([&] { return h.desktop.hotkeys.registeredKeys() == Keys{{agent::keyIdPlay, {0, F2}}}; }));
}

// The real file system, whose new files wait while `held` (a slow disk).
class SlowDisk final : public fsx::FileSystem {
public:
    void hold() { held_ = true; }
    void waitUntilWriting() { writing_.get_future().wait(); }
    void release() {
        held_ = false;
        open_.set_value();
    }

    Status MakeDirs(const fsx::Path& dir) override { return fsx::Real().MakeDirs(dir); }
    Result<std::unique_ptr<fsx::TempFile>> CreateTemp(const fsx::Path& dir, std::string_view prefix,
                                                      std::string_view suffix) override {
        if (held_) {
            writing_.set_value();
            opened_.wait();
        }
        return fsx::Real().CreateTemp(dir, prefix, suffix);
    }
    Result<std::string> ReadFile(const fsx::Path& file) override { return fsx::Real().ReadFile(file); }
    Status Remove(const fsx::Path& file) override { return fsx::Real().Remove(file); }
    Status Rename(const fsx::Path& from, const fsx::Path& to) override { return fsx::Real().Rename(from, to); }
    void SyncFolder(const fsx::Path& dir) override { fsx::Real().SyncFolder(dir); }
    Result<bool> Exists(const fsx::Path& file) override { return fsx::Real().Exists(file); }
    Result<std::vector<fsx::DirEntry>> ListDir(const fsx::Path& dir) override { return fsx::Real().ListDir(dir); }
    Result<fsx::Time> ModifiedTime(const fsx::Path& file) override { return fsx::Real().ModifiedTime(file); }

private:
    std::atomic<bool> held_{false};
    std::promise<void> writing_, open_;
    std::shared_future<void> opened_ = open_.get_future().share();
};

// A save that takes its time (a note of a run, here) keeps no lock the UI
// thread needs: a change of keys is made live meanwhile.
TEST(KeyChanges, TheUiThreadNeverWaitsForASave) {
    Harness h;
    SlowDisk disk;
    h.agent.keys().load(h.agent.hotkeysFile(), disk);
    h.start();
    disk.hold();
    std::thread note([&] { EXPECT_FALSE(h.agent.keys().noteRun(hotkeys::MacroKind::Record, {2, 1, 0, 0})); });
    disk.waitUntilWriting();
    agent::KeyChange change;
    std::thread changing([&] { change = bind(h, withKeys("F2", "", "F8")); });
    const bool live = eventually([&] { return h.desktop.hotkeys.registeredKeys() == Keys{{agent::keyIdPlay, {0, F2}}}; });
    disk.release();
    note.join();
    changing.join();
    EXPECT_TRUE(live) << "the new key was live before the slow save ended";
    EXPECT_EQ(change.outcome, agent::KeyChange::Done);
    agent::KeyStore again;
    again.load(h.agent.hotkeysFile());
    EXPECT_EQ(again.bindings(), withKeys("F2", "", "F8"));
    EXPECT_EQ(again.lastRun(hotkeys::MacroKind::Record), (hotkeys::RunSettings{2, 1, 0, 0}));
}

// Another program holds Alt+F8: pressed in a recording, it is still the stop
// key to the recording, which never keeps it.
TEST(GlobalKeys, ARecordingNeverKeepsTheStopKey) {
    Harness h;
    h.start();
    h.desktop.hotkeys.holdKeyElsewhere(platform::hotkeymod::Alt, F8);
    ASSERT_FALSE(agent::startRecord(h.agent));
    constexpr uint32_t LAlt = platform::vk::LMenu;
    for (auto [msg, vk] : {std::pair{KEYDOWN, uint32_t{LAlt}}, {KEYDOWN, F8}, {KEYUP, F8}, {KEYUP, LAlt}})
        h.desktop.hooks.userKey(msg, vk);
    h.desktop.loop.sync();
    h.agent.stopAll();
    EXPECT_EQ(keySteps(h.events()), (KeySteps{{"key_down", LAlt}, {"key_up", LAlt}}));
}

// The hooks ask each record whether it is the stop, record or play key; after
// a change of keys they answer for the new ones only. The new stop key's
// Alt+F9 is held elsewhere (so only the stop key's own test can drop it), and
// F8, F7 and F6, the old keys, are anybody's keys now.
TEST(GlobalKeys, AfterAChangeTheHooksKnowTheNewKeysOnly) {
    Harness h;
    h.start();
    ASSERT_EQ(bind(h, withKeys("F6", "F7", "F8")).outcome, agent::KeyChange::Done);
    h.desktop.hotkeys.holdKeyElsewhere(platform::hotkeymod::Alt, F9);
    ASSERT_EQ(bind(h, withKeys("F2", "Ctrl+F2", "F9")).outcome, agent::KeyChange::Done);
    ASSERT_FALSE(agent::startRecord(h.agent));
    constexpr uint32_t LAlt = platform::vk::LMenu, LCtrl = platform::vk::LControl;
    for (auto [msg, vk] : {std::pair{KEYDOWN, uint32_t{F8}}, {KEYUP, F8}, {KEYDOWN, F7}, {KEYUP, F7},
                           {KEYDOWN, LAlt}, {KEYDOWN, F9}, {KEYUP, F9}, {KEYUP, LAlt}, {KEYDOWN, LCtrl},
                           {KEYDOWN, F2}, {KEYUP, F2}, {KEYUP, LCtrl}})
        h.desktop.hooks.userKey(msg, vk);
    h.desktop.loop.sync();
    h.agent.stopAll();
    EXPECT_EQ(keySteps(h.events()), (KeySteps{{"key_down", F8}, {"key_up", F8}, {"key_down", F7}, {"key_up", F7},
                                               {"key_down", LAlt}, {"key_up", LAlt}, {"key_down", LCtrl},
                                               {"key_up", LCtrl}}));
    // A run hears the new play key through the hook, and not the old one.
    h.setEvents(longRun());
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return clicks(h) == 1; }));
    h.desktop.typeKey(F6);
    h.desktop.loop.sync();
    EXPECT_EQ(h.mode(), agent::Mode::Playing);
    h.desktop.typeKey(F2);
    EXPECT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    h.agent.joinWorkers();
}

// Ctrl+Shift+F8 with the stop key F8: the stop key all the same, and none of
// its presses stays in the recording.
TEST(GlobalKeys, StopKeyWithMoreModifiersEndsARecordingWithoutItsPresses) {
    Harness h;
    h.start();
    ASSERT_FALSE(agent::startRecord(h.agent));
    constexpr uint32_t LCtrl = platform::vk::LControl, LShift = platform::vk::LShift;
    for (auto [msg, vk] : {std::pair{KEYDOWN, uint32_t{'A'}}, {KEYUP, 'A'}, {KEYDOWN, LCtrl},
                           {KEYDOWN, LShift}, {KEYDOWN, F8}})
        h.desktop.hooks.userKey(msg, vk);
    h.desktop.hotkeys.pressKey(F8, Ctrl | platform::hotkeymod::Shift);
    ASSERT_TRUE(eventually([&] { return h.mode() == agent::Mode::Idle; }));
    EXPECT_EQ(keySteps(h.events()), (KeySteps{{"key_down", 'A'}, {"key_up", 'A'}}));
}

TEST(GlobalKeys, BindingsAndLastRunsOutliveTheAgent) {
    Harness h;
    h.agent.keys().load(h.agent.hotkeysFile());
    h.start();
    ASSERT_EQ(bind(h, withKeys("F2", "F3", "F4")).outcome, agent::KeyChange::Done);
    ASSERT_FALSE(h.agent.keys().noteRun(hotkeys::MacroKind::Record, {4, 0.5, 0, 0}));
    agent::KeyStore again;
    again.load(h.agent.hotkeysFile());
    EXPECT_EQ(again.bindings(), withKeys("F2", "F3", "F4"));
    EXPECT_EQ(again.lastRun(hotkeys::MacroKind::Record), (hotkeys::RunSettings{4, 0.5, 0, 0}));
    EXPECT_EQ(again.notice(), "");
}

}  // namespace
}  // namespace orvane
