#pragma once
// What the UI thread does with each thread message. The UI thread owns the
// hooks, the global keys and the windows, and never waits for another thread.
#include <cstdint>
#include <functional>

#include "agent/overlay.h"
#include "agent/recorder.h"
#include "agent/state.h"
#include "agent/global_keys.h"
#include "agent/ui_state.h"
#include "agent/watchdog.h"

namespace orvane::agent {

class UiLoop : private platform::InputSink {
public:
    // Built on the UI thread once it is bound. Prepares the windows (a
    // failure is kept as the last error; recording and playback still work).
    // stopServer: shuts the HTTP server down (2-second grace) on msgShutdown.
    // The UI roles are for this thread alone; the loop hands each part the
    // ones it uses.
    UiLoop(Agent& agent, platform::UiRoles roles, std::function<void()> stopServer);
    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    // Handles one thread message; false when the loop must end.
    bool handle(uint32_t msg, uint64_t wParam);
    // Runs the desktop's message loop with handle() until msgShutdown.
    void run();

    Overlay& overlay() { return overlay_; }
    Recorder& recorder() { return recorder_; }
    // What the hooks and the raw-input watch deliver to (the recorder, behind
    // the hook watchdog).
    platform::InputSink& input() { return watch_; }
    const UiState& ui() const { return ui_; }
    const GlobalKeys& keys() const { return keys_; }

private:
    // Behind the hook watchdog: the play key heard during a run, then the recorder.
    void onKeyboard(uint32_t wmMessage, const platform::KeyboardRecord& rec) noexcept override;
    void onMouse(uint32_t wmMessage, const platform::MouseRecord& rec) noexcept override;
    bool holdsBack(uint32_t wmMessage, const platform::KeyboardRecord& rec) noexcept override;
    void startHearing();
    void stopHearing();
    void handOverPlayKey();
    void holdOrStop();
    void onHotkey(uint64_t id);
    void onKey(const HotkeyPress& press);
    bool startByKey(const HotkeyPress& press, std::function<void()> task);
    void onChangeKeys(uint64_t generation);
    void onReloadKeys();
    void onStartRecord(uint64_t generation);
    void onOpenOverlay(uint64_t generation);
    void onArmHotkey(uint64_t generation);
    void onStopCapture();
    void onReleaseHotkey();
    void onShutdown();
    void stopCapture();

    Agent& agent_;
    platform::MessageLoop& loop_;
    platform::Hooks& hooks_;
    bool holdBack_ = false;  // the record onKeyboard saw last was the run's play key, the user's
    bool handingOver_ = false;  // inside handOverPlayKey's delivery of what was pending
    int heardTwice_ = 0;  // play key presses heard then whose registered press may still be queued
    std::function<void()> stopServer_;
    UiState ui_;
    GlobalKeys keys_;
    Overlay overlay_;
    Recorder recorder_;
    HookWatch watch_;
};

// POST /api/quit: after 100 ms posts msgShutdown to the UI thread, so the
// answer reaches the client first.
void shutdownLater(Agent& agent);

}  // namespace orvane::agent
