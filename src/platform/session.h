#pragma once
// The process as a whole: its place on disk, the single instance, start with
// the system, the kind of session. Any thread. On Linux this role needs no
// display server (xdg/), so the installer and the agent share it.
#include <string>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "platform/stop_signal.h"

namespace orvane::platform {

// What a session cannot do for the agent, each as the user's reason; an
// empty reason: it can.
struct SessionLimits {
    std::string recording;  // the user's input, for a recording
    std::string colours;    // the screen's colours (colour waits)
    std::string pictures;   // the screen's pictures (picture waits)
    std::string windows;    // other programs' windows (window targets)
    bool any() const { return !recording.empty() || !colours.empty() || !pictures.empty() || !windows.empty(); }
};

class Session {
public:
    virtual ~Session() = default;
    // Makes screen coordinates physical pixels (per-monitor where possible).
    virtual void setDpiAwareness() = 0;
    // False when another agent already runs for this user session; true
    // again when asked once more by the agent that holds it.
    virtual bool acquireSingleInstance() = 0;
    // The installed agent executable's path (its folder holds the workspace
    // and the profiles).
    virtual fsx::Path appPath() = 0;
    virtual bool autoStartEnabled() = 0;
    virtual Status setAutoStart(bool on) = 0;
    // A session this desktop cannot fully serve, as a code ("wayland": a
    // Wayland session, where only X11 programs see the agent's input); empty
    // when there is none.
    virtual std::string sessionWarning() { return {}; }
    // What the agent cannot do here, said before the user tries it.
    virtual SessionLimits limits() { return {}; }
    // The clock every role's times are on (recording stamps, run schedules).
    virtual Clock::time_point now() { return Clock::now(); }
};

}  // namespace orvane::platform
