#pragma once
// A desktop for tests and for the test agent: scripted user input, recorded
// injections, in-memory windows, one part per role. It behaves like the real
// thing where the agent relies on it: hook and window callbacks run on the UI
// thread, injected input comes back through the hooks flagged as injected,
// and a pressed key stays pressed until it is released. Tests script and read
// each part directly (desktop.hooks.userKey, desktop.injector.heldKeys, ...).
#include "platform/desktop.h"
#include "platform/fake/hooks.h"
#include "platform/fake/hotkeys.h"
#include "platform/fake/injector.h"
#include "platform/fake/loop.h"
#include "platform/fake/pointer.h"
#include "platform/fake/screen.h"
#include "platform/fake/session.h"
#include "platform/fake/timebase.h"
#include "platform/fake/windows.h"

namespace orvane::platform::fake {

class FakeDesktop {
public:
    explicit FakeDesktop(fsx::Path dataDir)
        : session(clock, std::move(dataDir)), hotkeys(loop), hooks(loop), screen(clock),
          windows(loop, screen, pointer), injector(clock, loop, hooks, pointer) {}
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    Desktop roles() { return {session, loop, screen, injector, {loop, hotkeys, hooks, windows}}; }

    // Shared by the roles behind the scenes, as a real backend shares its
    // connection.
    Timebase clock;
    Pointer pointer;
    Loop loop;

    Session session;
    Hotkeys hotkeys;
    Hooks hooks;
    Screen screen;
    Windows windows;
    Injector injector;
};

}  // namespace orvane::platform::fake
