#pragma once
// The seam between the portable agent and the operating system, cut by
// caller: one small role per kind of caller, each with its thread rule in its
// type (see README.md beside this file). The agent decides everything (which
// input becomes which step, what the overlay paints, which point a click
// hits); a backend only makes the calls. Records and numbers are
// Windows-shaped everywhere: message numbers (WM_*), virtual-key codes,
// SendInput flags, colours as 0x00BBGGRR. Other backends translate into that
// shape.
//
//   Session      the process as a whole; any thread
//   Mailbox      a message to the UI loop; any thread
//   Screen       the screen's rectangle and colours, other programs' windows;
//                any thread
//   Injector     input a run sends; the playback thread
//   MessageLoop, Hotkeys, Hooks, Windows
//                the UI thread only (UiRoles)
#include "platform/hooks.h"
#include "platform/hotkeys.h"
#include "platform/injector.h"
#include "platform/input_codes.h"
#include "platform/loop.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "platform/stop_signal.h"
#include "platform/windows.h"

namespace orvane::platform {

// The roles only the UI thread uses: whoever holds these runs on it.
struct UiRoles {
    MessageLoop& loop;
    Hotkeys& hotkeys;
    Hooks& hooks;
    Windows& windows;
};

// One desktop's roles, handed out once at start-up: the any-thread and the
// playback roles go to the agent (and through it to the server and the
// runs), the UI roles to the UI loop alone.
struct Desktop {
    Session& session;
    Mailbox& mailbox;
    Screen& screen;
    Injector& injector;
    UiRoles ui;
};

}  // namespace orvane::platform
