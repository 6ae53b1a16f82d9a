#pragma once
// The Linux desktop (X11) behind the agent's seam, one object per role,
// handed out as the agent's Desktop. The roles share the UI thread's X
// connection behind the scenes; the injector (XTest) and the screen's pixel
// reads have connections of their own, so the playback thread and the
// server never touch the UI thread's. The process role is xdg::Session,
// which needs no X server.
#include "platform/x11/xlib.h"

#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/xdg/session.h"
#include "platform/x11/hooks.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/injector.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/loop.h"
#include "platform/x11/screen.h"
#include "platform/x11/windows.h"
#include "platform/x11/xhandle.h"

namespace orvane::x11 {

class X11Desktop {
public:
    // Connects to `displayName` (DISPLAY when empty). Errors name what the
    // server lacks.
    static Result<std::unique_ptr<X11Desktop>> open(const std::string& displayName = {});
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    platform::Desktop roles() { return {session, loop, screen, injector, {loop, hotkeys, hooks, windows}}; }

private:
    struct Extensions {
        int xiOpcode = 0;
        int randrEventBase = 0;
    };
    X11Desktop(UniqueDisplay d, std::unique_ptr<OwnInput> own, std::unique_ptr<Injector> injector,
               std::unique_ptr<PixelReader> pixels, Extensions ext, posix::UniqueFd wake, const std::string& name);

    UniqueDisplay d_;  // first: closed after everything that uses it
    KeyboardMap keys_;
    std::unique_ptr<OwnInput> own_;  // the injector notes, the hooks claim
    std::unique_ptr<Injector> ownInjector_;  // made by open(), with its own connection

public:
    xdg::Session session;
    Screen screen;
    Injector& injector;
    Loop loop;
    // Destroyed from the last: the hooks stop first, then the key grabs go,
    // then the windows (which sync the connection).
    Windows windows;
    Hotkeys hotkeys;
    Hooks hooks;
};

}  // namespace orvane::x11
