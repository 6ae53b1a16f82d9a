#pragma once
// The real Windows desktop, one object per role, handed out as the agent's
// Desktop. Thin on purpose: the portable agent decides, these make the calls.
//
// Create it on the thread that will run the agent's UI loop, and destroy it
// there (its UI roles own that thread's hooks and windows).
#include "platform/desktop.h"
#include "platform/win32/hooks.h"
#include "platform/win32/hotkeys.h"
#include "platform/win32/injector.h"
#include "platform/win32/loop.h"
#include "platform/win32/screen.h"
#include "platform/win32/session.h"
#include "platform/win32/windows.h"

namespace orvane::win32 {

class Win32Desktop {
public:
    Win32Desktop() { keepTimerResolution(); }
    Win32Desktop(const Win32Desktop&) = delete;
    Win32Desktop& operator=(const Win32Desktop&) = delete;

    platform::Desktop roles() { return {session, loop, screen, injector, {loop, hotkeys, hooks, windows}}; }

    // Destroyed from the last: the windows go first, the hooks and keys after.
    Session session;
    Loop loop;
    Hotkeys hotkeys;
    Hooks hooks;
    Screen screen;
    Injector injector;
    Windows windows;
};

}  // namespace orvane::win32
