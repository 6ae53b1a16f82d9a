#pragma once
// Recording: the hooks deliver Windows-shaped input records; this turns them
// into steps of the active macro.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "agent/state.h"
#include "agent/global_keys.h"
#include "agent/ui_state.h"
#include "platform/hooks.h"

namespace orvane::agent {

class Overlay;

// HTTP worker: idle -> recording, then waits for the UI thread's hooks.
// `windowRelative`: each press's window is followed (record_windows.h);
// nothing: as the last recording the page started.
Status startRecord(Agent& agent, std::optional<bool> windowRelative = std::nullopt);

// UI thread: installs the mouse hook, then the keyboard hook (also when the
// first failed). The error names both calls' outcomes; a hook that did
// install is left in place.
Status installHooks(platform::Hooks& hooks);

// UI thread side of recording.
class Recorder : public platform::InputSink {
public:
    Recorder(Agent& agent, platform::Hooks& hooks, UiState& ui, Overlay& overlay, GlobalKeys& keys);

    // On msgStartRecord: F8, both hooks, the indicator.
    void startHooks();
    // Appends the hooks' steps to `log` from now on.
    void follow(std::shared_ptr<StepLog> log) { log_ = std::move(log); }
    // On msgStopCapture / msgShutdown: undoes what startHooks did.
    void stopHooks();
    // A recording about to start by a key: the release of that key (and of
    // its modifiers) is part of the key, not of the recording.
    void startingBy(const hotkeys::Chord& chord);

    void onKeyboard(uint32_t wmMessage, const platform::KeyboardRecord& rec) noexcept override;
    void onMouse(uint32_t wmMessage, const platform::MouseRecord& rec) noexcept override;

private:
    void record(const RecordedStep& step) noexcept;
    // A press of a key the agent holds (a hotkey) is not recorded, nor its
    // release; the modifiers held are followed to tell which key it is.
    bool isHotkey(uint32_t message, uint32_t vk) noexcept;

    Agent& agent_;
    // The agent's clock, reached without a look into the agent, whose lock
    // the HTTP workers take all the time: the line it sits on would be
    // another core's at nearly every record.
    platform::Session& session_;
    platform::Hooks& hooks_;
    UiState& ui_;
    Overlay& overlay_;
    GlobalKeys& keys_;
    // The recording that the hooks append to (UI thread only). It may be one
    // that has ended: its log then drops what comes.
    std::shared_ptr<StepLog> log_;
    uint32_t modifiers_ = 0;           // hotkeymod bits of the modifiers down now
    std::set<uint32_t> hotkeyDown_;      // keys whose press was a hotkey
    std::set<uint32_t> pendingRelease_;  // modifiers of the key that started the recording
    std::optional<hotkeys::Chord> startKey_;  // the key that starts the next recording
};

}  // namespace orvane::agent
