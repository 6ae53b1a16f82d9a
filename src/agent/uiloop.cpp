#include "agent/uiloop.h"

#include <chrono>
#include <thread>

#include "agent/key_actions.h"
#include "agent/key_store.h"

namespace orvane::agent {

UiLoop::UiLoop(Agent& agent, platform::UiRoles roles, std::function<void()> stopServer)
    : agent_(agent), loop_(roles.loop), hooks_(roles.hooks), stopServer_(std::move(stopServer)),
      keys_(agent, roles.hotkeys, agent.keys().bindings()), overlay_(agent, roles.windows, roles.hotkeys, ui_, keys_),
      recorder_(agent, roles.hooks, ui_, overlay_, keys_), watch_(agent, roles.hooks, ui_, *this) {
    roles.hooks.setInputSink(&watch_);
    agent_.markErr(overlay_.prepareWindows());
    keys_.follow();
}

// The play key heard during a run is the agent's alone where the platform
// can hold it back, as a registered key is: its press, repeats and release.
void UiLoop::onKeyboard(uint32_t message, const platform::KeyboardRecord& rec) noexcept {
    holdBack_ = false;
    if (ui_.hearingKeys) {
        try {
            holdBack_ = keys_.heardDown(rec.vkCode);
            if (auto press = keys_.heard(message, rec)) {
                holdBack_ = true;
                if (handingOver_ && press->action == KeyAction::Play) ++heardTwice_;
                onKey(*press);
            }
        } catch (...) {
            // Out of memory: the stop key still stops the run.
        }
    }
    recorder_.onKeyboard(message, rec);
}

bool UiLoop::holdsBack(uint32_t, const platform::KeyboardRecord&) noexcept { return holdBack_; }

void UiLoop::onMouse(uint32_t message, const platform::MouseRecord& rec) noexcept {
    recorder_.onMouse(message, rec);
}

// A run's play key comes through the keyboard hook (see
// GlobalKeys::hearPlayKey). Without the hook the key is registered as before:
// the user's press still stops the run, and a macro that plays it stops too.
void UiLoop::startHearing() {
    if (ui_.hearingKeys) return;
    ui_.hearingKeys = ui_.keyboardHook || hooks_.installKeyboardHook().installed;
    keys_.hearPlayKey(ui_.hearingKeys);
}

// A run of a key in hold mode needs the hook to hear the release; a release
// that came before the hook was in place already ended it.
void UiLoop::holdOrStop() {
    const auto held = keys_.holdKey();
    if (!held) return;
    if (!ui_.hearingKeys) {
        agent_.markErr(Error("키를 떼는 것을 알 수 없어서 누르고 있는 동안만 실행을 멈췄어요"));
        agent_.stopAll();
    } else if (!hooks_.keyDown(*held)) {
        agent_.stopAll();
    }
}

// The play key goes from the run's hook back to its registration with no
// moment in which a press reaches neither: it is registered while the hook
// still hears it, what the system already took reaches the hook, and only
// then does the hook stop. A press in between comes both ways; the hook's
// counts, and its registered twin, queued before the message posted here,
// does nothing (onHotkey).
void UiLoop::handOverPlayKey() {
    if (!ui_.hearingKeys) return;
    keys_.releaseIfIdle();
    handingOver_ = true;
    loop_.deliverPending();
    handingOver_ = false;
    stopHearing();
    if (heardTwice_) agent_.post(platform::msgPlayKeyHandedOver);
}

void UiLoop::stopHearing() {
    if (!ui_.hearingKeys) return;
    ui_.hearingKeys = false;
    if (!ui_.keyboardHook) hooks_.removeKeyboardHook();  // unless a recording uses it
    keys_.hearPlayKey(false);
}

void UiLoop::run() {
    loop_.run([this](uint32_t msg, uint64_t wParam) { return handle(msg, wParam); });
}

bool UiLoop::handle(uint32_t msg, uint64_t wParam) {
    switch (msg) {
    case platform::wm::Hotkey: onHotkey(wParam); return true;
    case platform::msgStartRecord: onStartRecord(wParam); return true;
    case platform::msgStopCapture: onStopCapture(); return true;
    case platform::msgOpenOverlay: onOpenOverlay(wParam); return true;
    case platform::msgShutdown: onShutdown(); return false;
    case platform::msgArmHotkey: onArmHotkey(wParam); return true;
    case platform::msgReleaseHotkey: onReleaseHotkey(); return true;
    case platform::msgChangeKeys: onChangeKeys(wParam); return true;
    case platform::msgReloadKeys: onReloadKeys(); return true;
    case platform::msgPauseKeys: keys_.pause(wParam != 0); return true;
    case platform::msgPlayKeyHandedOver: heardTwice_ = 0; return true;
    default: return true;
    }
}

// Enter and Esc are hotkeys only while the overlay is open; a press that was
// already queued when it closed must not stop anything else.
void UiLoop::onHotkey(uint64_t id) {
    if (id == platform::hotkeyEnter || id == platform::hotkeyEscape) {
        overlay_.onOverlayKey();
        return;
    }
    if (id == keyIdPlay && heardTwice_ > 0) {
        --heardTwice_;  // the hook heard this press already
        return;
    }
    // A key given up since its press was queued does nothing.
    if (auto press = keys_.pressed(id)) onKey(*press);
}

// Starts go to a thread of their own (they hand off to this thread and wait);
// stops happen here at once.
void UiLoop::onKey(const HotkeyPress& press) {
    const Mode mode = agent_.mode();
    auto& agent = agent_;
    auto endedByKey = [chord = press.chord](timeline::Events& steps) {
        hotkeys::TrimChordEnd(steps, chord);
    };
    auto orMark = [&agent](Status err) { agent.markErr(err); };
    // A hold start that fails gives its hold back (releaseIfIdle).
    auto orRelease = [&agent](Status err) {
        if (!err) return;
        agent.markErr(err);
        agent.post(platform::msgReleaseHotkey);
    };
    switch (press.action) {
    case KeyAction::Stop: agent_.stopAll(endedByKey); return;
    case KeyAction::Release:
        if (mode == Mode::Playing) agent_.stopAll();
        return;
    case KeyAction::Play:
        if (mode == Mode::Playing) agent_.stopAll();
        if (mode != Mode::Idle) return;
        if (!press.hold) {
            startByKey(press, [&agent, orMark] { orMark(playActive(agent)); });
        } else {
            keys_.holdUntilRelease(press.chord.Vk);
            startByKey(press, [&agent, orRelease] { orRelease(playActiveHeld(agent)); });
        }
        return;
    case KeyAction::Record:
        if (mode == Mode::Recording) agent_.stopAll(endedByKey);
        if (mode != Mode::Idle) return;
        // Its message comes to this thread after this handler: in time.
        if (startByKey(press, [&agent, orMark] { orMark(startRecord(agent)); })) recorder_.startingBy(press.chord);
        return;
    case KeyAction::Macro:
        if (mode != Mode::Idle) return;
        if (press.hold) keys_.holdUntilRelease(press.chord.Vk);
        startByKey(press, [&agent, orRelease, name = press.macro, hold = press.hold] {
            orRelease(playMacro(agent, name, hold));
        });
        return;
    }
}

// A thread that cannot start (the system is out of threads or memory) ends
// only this key's action, with the reason as the last error; the loop, and
// with it the stop key, goes on.
bool UiLoop::startByKey(const HotkeyPress& press, std::function<void()> task) {
    try {
        agent_.spawn(std::move(task));
        return true;
    } catch (const std::exception& e) {
        agent_.markErr(Error(hotkeys::KeyName(press.chord) + " 키로 시작하지 못했어요: " + e.what()));
        return false;
    }
}

// A change whose requester gave up is never made: the requester answered
// with an error, which promises that nothing changed.
void UiLoop::onChangeKeys(uint64_t generation) {
    auto& store = agent_.keys();
    if (!store.tried().claim(generation)) return;
    auto next = store.proposal(generation);
    if (!next) return store.tried().acknowledge(generation, Error("단축키를 바꾸지 못했어요"));
    store.tried().acknowledge(generation, keys_.change(*next));
}

void UiLoop::onReloadKeys() { keys_.reload(agent_.keys().bindings()); }

// A stop can come between a start and its message, and its clean-up may then
// be handled first: such a start is over before it began. The three start
// handlers below then arm, install and open nothing. A recording or overlay
// stopped so is answered as not started; a run is answered as started, and
// its report says it was stopped.
void UiLoop::onStartRecord(uint64_t generation) {
    if (agent_.mode() != Mode::Recording) {
        agent_.acknowledgeStart(Mode::Recording, generation, agent_.currentError("녹화 시작 실패"));
        return;
    }
    agent_.hooksRestored = 0;
    recorder_.startHooks();
    const bool ok = agent_.mode() == Mode::Recording && ui_.mouseHook && ui_.keyboardHook;
    if (ok) watch_.start();
    agent_.acknowledgeStart(Mode::Recording, generation,
                            ok ? Status() : Status(agent_.currentError("녹화 시작 실패")));
}

void UiLoop::onOpenOverlay(uint64_t generation) {
    if (agent_.mode() != Mode::Overlay) {
        agent_.acknowledgeStart(Mode::Overlay, generation, agent_.currentError("좌표 배치 시작 실패"));
        return;
    }
    // A failed start is undone before it is answered.
    if (!keys_.arm()) {
        agent_.stopAll();
        agent_.acknowledgeStart(Mode::Overlay, generation, agent_.currentError("F8 단축키 등록 실패"));
        return;
    }
    overlay_.openOverlay();
    const Status opened =
        ui_.overlayWindow ? Status() : Status(agent_.currentError("좌표 배치 시작 실패"));
    agent_.acknowledgeStart(Mode::Overlay, generation, opened);
}

void UiLoop::onArmHotkey(uint64_t generation) {
    if (agent_.mode() == Mode::Playing) {
        startHearing();
        holdOrStop();
    }
    // A run stopped before this message ends by itself; it needs no F8.
    if (agent_.mode() != Mode::Playing || keys_.arm()) {
        agent_.acknowledgeStart(Mode::Playing, generation, std::nullopt);
        return;
    }
    agent_.stopAll();
    agent_.acknowledgeStart(Mode::Playing, generation, agent_.currentError("F8 단축키 등록 실패"));
}

// A stop's clean-up arrives after the stop has saved, and a new start may have
// come in between (its own message may even have been handled first): take
// down only what the current mode does not use.
void UiLoop::onStopCapture() {
    const Mode mode = agent_.mode();
    if (mode != Mode::Playing) handOverPlayKey();
    if (mode != Mode::Recording) stopCapture();
    if (mode != Mode::Overlay && ui_.overlayWindow) overlay_.destroyOverlay();
}

void UiLoop::onReleaseHotkey() {
    if (agent_.mode() != Mode::Playing) handOverPlayKey();
    keys_.releaseIfIdle();
}

void UiLoop::stopCapture() {
    watch_.stop();
    recorder_.stopHooks();
}

void UiLoop::onShutdown() {
    stopHearing();
    stopCapture();
    overlay_.destroyOverlay();  // saves the workspace, window or not
    keys_.release();
    if (stopServer_) stopServer_();
}

void shutdownLater(Agent& agent) {
    agent.spawn([&agent] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        agent.post(platform::msgShutdown);
    });
}

}  // namespace orvane::agent
