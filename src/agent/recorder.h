#pragma once
// Recording: the hooks deliver Windows-shaped input records; this turns them
// into steps of the active macro.
#include <cstdint>
#include <memory>

#include "agent/state.h"
#include "agent/stop_key.h"
#include "agent/ui_state.h"
#include "platform/desktop.h"

namespace orvane::agent {

class Overlay;

// HTTP worker: idle -> recording, then waits for the UI thread's hooks.
Status startRecord(Agent& agent);

// UI thread: installs the mouse hook, then the keyboard hook (also when the
// first failed). The error names both calls' outcomes; a hook that did
// install is left in place.
Status installHooks(platform::Desktop& desktop);

// UI thread side of recording.
class Recorder : public platform::InputSink {
public:
    Recorder(Agent& agent, UiState& ui, Overlay& overlay, StopKey& stopKey);

    // On msgStartRecord: F8, both hooks, the indicator.
    void startHooks();
    // Appends the hooks' steps to `log` from now on.
    void follow(std::shared_ptr<StepLog> log) { log_ = std::move(log); }
    // On msgStopCapture / msgShutdown: undoes what startHooks did.
    void stopHooks();

    void onKeyboard(uint32_t wmMessage, const platform::KeyboardRecord& rec) noexcept override;
    void onMouse(uint32_t wmMessage, const platform::MouseRecord& rec) noexcept override;

private:
    void record(timeline::Event step) noexcept;

    Agent& agent_;
    UiState& ui_;
    Overlay& overlay_;
    StopKey& stopKey_;
    // The recording that the hooks append to (UI thread only). It may be one
    // that has ended: its log then drops what comes.
    std::shared_ptr<StepLog> log_;
};

}  // namespace orvane::agent
