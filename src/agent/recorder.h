#pragma once
// Recording: the hooks deliver Windows-shaped input records; this turns them
// into steps of the active macro.
#include <cstdint>

#include "agent/state.h"
#include "agent/ui_state.h"
#include "platform/desktop.h"

namespace orvane::agent {

class Overlay;

inline constexpr auto moveSpacing = std::chrono::milliseconds(35);

// HTTP worker: idle -> recording, then waits for the UI thread's hooks.
Status startRecord(Agent& agent);

// Appends one step by the recording rules (mode, cap, move spacing, delay).
void addEvent(Agent& agent, timeline::Event step);

// UI thread side of recording.
class Recorder : public platform::InputSink {
public:
    Recorder(Agent& agent, UiState& ui, Overlay& overlay);

    // On msgStartRecord: F8, both hooks, the indicator.
    void startHooks();
    // On msgStopCapture / msgShutdown: undoes what startHooks did.
    void stopHooks();
    // Registers F8 once; false (and the last error set) when it cannot.
    bool armHotkey();
    void releaseHotkey();

    void onKeyboard(uint32_t wmMessage, const platform::KeyboardRecord& rec) override;
    void onMouse(uint32_t wmMessage, const platform::MouseRecord& rec) override;

private:
    Agent& agent_;
    UiState& ui_;
    Overlay& overlay_;
};

}  // namespace orvane::agent
