#pragma once
// The hook watchdog. Windows removes a low-level hook that was slow too often
// (LowLevelHooksTimeout) and tells no one: a recording then silently records
// nothing. While recording, the agent also watches raw input, which does not
// depend on the hooks; when the user is visibly active there and the hooks
// see nothing, the hooks are reinstalled and the recording goes on.
#include <chrono>
#include <cstdint>
#include <optional>

#include "agent/state.h"
#include "agent/ui_state.h"
#include "platform/hooks.h"
#include "platform/stop_signal.h"

namespace orvane::agent {

// The decision alone: raw activity and hook activity in, "reinstall now" out.
class HookWatchdog {
public:
    using TimePoint = platform::Clock::time_point;
    using Duration = platform::Clock::duration;

    // How long raw input must go on with the hooks silent before they count
    // as removed; raw input that pauses longer than this starts over.
    static constexpr Duration quietLimit = std::chrono::seconds(1);
    // After a reinstall that did not help (the hooks stay silent), each next
    // one waits twice as long, up to this: input the hooks may legitimately
    // not see must not cause a reinstall every second.
    static constexpr Duration longestWait = std::chrono::seconds(64);

    void reset();
    void hookActivity();
    // True when the hooks should be reinstalled now.
    bool rawActivity(TimePoint now);

private:
    std::optional<TimePoint> quietSince_;  // first raw input the hooks did not match
    std::optional<TimePoint> lastRaw_;
    Duration wait_ = quietLimit;
};

// Sits between the hooks and the recorder on the UI thread: notes every hook
// call, passes it on, and acts on the watchdog's decision.
class HookWatch : public platform::InputSink {
public:
    HookWatch(Agent& agent, platform::Hooks& hooks, UiState& ui, platform::InputSink& next);

    // After the hooks of a recording are installed; false when the platform
    // offers no raw input (the recording goes on unwatched).
    bool start();
    void stop();

    void onKeyboard(uint32_t wmMessage, const platform::KeyboardRecord& rec) noexcept override;
    bool holdsBack(uint32_t wmMessage, const platform::KeyboardRecord& rec) noexcept override {
        return next_.holdsBack(wmMessage, rec);
    }
    void onMouse(uint32_t wmMessage, const platform::MouseRecord& rec) noexcept override;
    void onRawInput(bool keyboard) noexcept override;

private:
    void reinstall();

    Agent& agent_;
    platform::Hooks& hooks_;
    UiState& ui_;
    platform::InputSink& next_;
    HookWatchdog watchdog_;
    bool watching_ = false;
};

}  // namespace orvane::agent
