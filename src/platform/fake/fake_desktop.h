#pragma once
// A desktop for tests and for the test agent: scripted user input, recorded
// injections, in-memory windows, one part per role. It behaves like the real
// thing where the agent relies on it: hook and window callbacks run on the UI
// thread, injected input comes back through the hooks flagged as injected,
// a pressed key stays pressed until it is released, and a registered key
// catches presses as Windows' do (with exactly its modifiers, the held ones
// counted; injected presses too). Tests script and read
// each part directly (desktop.hooks.userKey, desktop.injector.heldKeys, ...).
#include "platform/desktop.h"
#include "platform/fake/hooks.h"
#include "platform/fake/hotkeys.h"
#include "platform/fake/injector.h"
#include "platform/fake/loop.h"
#include "platform/fake/pointer.h"
#include "platform/fake/programs.h"
#include "platform/fake/screen.h"
#include "platform/fake/session.h"
#include "platform/fake/timebase.h"
#include "platform/fake/windows.h"

namespace orvane::platform::fake {

class FakeDesktop {
public:
    explicit FakeDesktop(fsx::Path dataDir)
        : session(clock, std::move(dataDir)), hotkeys(loop, keyboard), hooks(loop), programs(clock),
          screen(clock, programs), windows(loop, screen, pointer),
          injector(clock, loop, hooks, pointer, keyboard, hotkeys, programs) {}
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    Desktop roles() { return {session, loop, screen, injector, {loop, hotkeys, hooks, windows}}; }

    // The user's whole press and release of a key with these modifiers
    // (hotkeymod bits), as Windows delivers it: each key's record through the
    // keyboard hook (which may hold it back), then WM_HOTKEY when the chord
    // is registered, otherwise the key reaches the focused program
    // (keyboard.focusedKeys).
    void typeKey(uint16_t key, uint32_t modifiers = 0) {
        std::vector<uint16_t> mods;
        for (uint16_t m : {vk::LControl, vk::LShift, vk::LMenu, vk::LWin})
            if (modifiers & Keyboard::modifierBit(m)) mods.push_back(m);
        auto one = [this](uint16_t k, bool up, uint32_t held) {
            loop.enqueue([this, k, up, held] {
                if (hooks.deliverKeyboard(up ? wm::KeyUp : wm::KeyDown, {k, 0})) return;
                if (up || !hotkeys.catches(k, held)) keyboard.reached(k, up);
            });
        };
        for (uint16_t m : mods) one(m, false, 0);
        one(key, false, modifiers);
        one(key, true, modifiers);
        for (uint16_t m : mods) one(m, true, 0);
    }

    // Shared by the roles behind the scenes, as a real backend shares its
    // connection.
    Timebase clock;
    Pointer pointer;
    Keyboard keyboard;
    Loop loop;

    Session session;
    Hotkeys hotkeys;
    Hooks hooks;
    Programs programs;  // other programs' windows: the screen and the injector share them
    Screen screen;
    Windows windows;
    Injector injector;
};

}  // namespace orvane::platform::fake
