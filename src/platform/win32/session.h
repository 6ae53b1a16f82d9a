#pragma once
// The agent process on Windows: DPI awareness, the single-instance mutex,
// the installed path and the Run value. Any thread; the installer uses it too.
#include <windows.h>

#include "platform/session.h"
#include "platform/win32/handles.h"

namespace orvane::win32 {

class Session final : public platform::Session {
public:
    void setDpiAwareness() override;
    bool acquireSingleInstance() override;
    fsx::Path appPath() override;
    bool autoStartEnabled() override;
    Status setAutoStart(bool on) override;

private:
    UniqueHandle instanceMutex_;
};

// Asks Windows to keep honouring the process's timer precision while it has
// no visible window (no effect where the call does not exist).
void keepTimerResolution();

}  // namespace orvane::win32
