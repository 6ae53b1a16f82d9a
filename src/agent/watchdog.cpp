#include "agent/watchdog.h"

#include <algorithm>
#include <string>

#include "agent/recorder.h"

namespace orvane::agent {

void HookWatchdog::reset() {
    quietSince_.reset();
    lastRaw_.reset();
    wait_ = quietLimit;
}

void HookWatchdog::hookActivity() {
    quietSince_.reset();
    wait_ = quietLimit;
}

bool HookWatchdog::rawActivity(TimePoint now) {
    const bool paused = lastRaw_ && now - *lastRaw_ > quietLimit;
    if (!quietSince_ || paused) quietSince_ = now;
    lastRaw_ = now;
    if (now - *quietSince_ < wait_) return false;
    quietSince_.reset();
    wait_ = std::min<Duration>(wait_ * 2, longestWait);
    return true;
}

HookWatch::HookWatch(Agent& agent, platform::Hooks& hooks, UiState& ui, platform::InputSink& next)
    : agent_(agent), hooks_(hooks), ui_(ui), next_(next) {}

bool HookWatch::start() {
    watchdog_.reset();
    watching_ = hooks_.startRawInputWatch();
    return watching_;
}

void HookWatch::stop() {
    if (!watching_) return;
    hooks_.stopRawInputWatch();
    watching_ = false;
}

// Every hook call counts as a sign of life, also injected input the recorder
// leaves out.
void HookWatch::onKeyboard(uint32_t wm, const platform::KeyboardRecord& rec) noexcept {
    watchdog_.hookActivity();
    next_.onKeyboard(wm, rec);
}

void HookWatch::onMouse(uint32_t wm, const platform::MouseRecord& rec) noexcept {
    watchdog_.hookActivity();
    next_.onMouse(wm, rec);
}

void HookWatch::onRawInput(bool) noexcept {
    if (!watching_ || !ui_.mouseHook || !ui_.keyboardHook) return;
    try {
        if (watchdog_.rawActivity(agent_.session().now())) reinstall();
    } catch (...) {
        // Out of memory for the error text: the next raw input tries again.
    }
}

// Both hooks, as a recording installs them; a hook the platform dropped is
// gone already, and removing it again does nothing.
void HookWatch::reinstall() {
    hooks_.removeMouseHook();
    hooks_.removeKeyboardHook();
    // A failure means the recording cannot go on recording: say so. The
    // watchdog tries again on later input (its waits grow), and a stop
    // removes what is left.
    if (auto err = installHooks(hooks_)) {
        agent_.markErr(err);
        return;
    }
    ++agent_.hooksRestored;
}

}  // namespace orvane::agent
