#pragma once
// Global keys on X11: passive key grabs on the root window (hotkey.h), and
// button grabs for the mouse buttons (button.h), whose presses the loop turns
// into WM_HOTKEY.
#include <map>
#include <memory>
#include <optional>

#include "platform/hotkeys.h"
#include "platform/x11/button.h"
#include "platform/x11/hotkey.h"

namespace orvane::x11 {

class Hotkeys final : public platform::Hotkeys {
public:
    Hotkeys(Display* d, KeyboardMap& keys)
        : d_(d), keys_(keys), enter_(d, keys, XK_Return), escape_(d, keys, XK_Escape) {}
    ~Hotkeys() override;
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) override;
    void unregisterHotkey(uint64_t id) override;
    void keepUntilRelease(uint64_t id, bool on) override;
    Status registerOverlayKeys() override;
    void unregisterOverlayKeys() override;

    // The loop: whether a key event belongs to a grabbed key (it goes no
    // further then), and the WM_HOTKEY id it fires, if it fires.
    struct Press {
        bool swallowed = false;
        std::optional<uint64_t> fires;
    };
    Press onKey(const XKeyEvent& e);
    // The same for a button event.
    Press onButton(const XButtonEvent& e);

private:
    Display* d_;
    KeyboardMap& keys_;
    std::map<uint64_t, std::unique_ptr<Hotkey>> hotkeys_;  // by WM_HOTKEY id
    std::map<uint64_t, std::unique_ptr<Button>> buttons_;  // by WM_HOTKEY id
    Hotkey enter_, escape_;  // while the overlay is open
};

}  // namespace orvane::x11
