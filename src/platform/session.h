#pragma once
// The process as a whole: its place on disk, the single instance, start with
// the system, the kind of session. Any thread. On Linux this role needs no
// display server (xdg/), so the installer and the agent share it.
#include <string>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "platform/stop_signal.h"

namespace orvane::platform {

class Session {
public:
    virtual ~Session() = default;
    // Makes screen coordinates physical pixels (per-monitor where possible).
    virtual void setDpiAwareness() = 0;
    // False when another agent already runs for this user session.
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
    // The clock every role's times are on (recording stamps, run schedules).
    virtual Clock::time_point now() { return Clock::now(); }
};

}  // namespace orvane::platform
