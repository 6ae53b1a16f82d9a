#pragma once
// Keys for the whole desktop: the stop key, play, record, the macro keys, and
// Enter and Esc while the overlay is open. The UI thread only.
#include <cstdint>
#include <string>

#include "core/result.h"

namespace orvane::platform {

// WM_HOTKEY's wParam: which registered key fired. The stop key (F8 unless the
// user chose another) is 1; the agent numbers its other keys from hotkeyFirstFree.
inline constexpr uint64_t hotkeyStop = 1, hotkeyEnter = 2, hotkeyEscape = 3;
inline constexpr uint64_t hotkeyFirstFree = 4;
inline constexpr uint64_t hotkeyF8 = hotkeyStop;

class Hotkeys {
public:
    virtual ~Hotkeys() = default;
    // A press of exactly `vk` with the `modifiers` (hotkeymod bits of
    // input_codes.h; the lock keys do not matter) posts WM_HOTKEY with `id`
    // to the loop, once per press (no auto-repeat), and no other program sees
    // it meanwhile. Error text: the platform's reason, for instance that
    // another program holds the key; nothing stays registered then. One key
    // per id. `vk` may be a mouse button (VK_MBUTTON, VK_XBUTTON1,
    // VK_XBUTTON2): its press fires and is swallowed the same way, and so is
    // its release.
    virtual Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) = 0;
    virtual void unregisterHotkey(uint64_t id) = 0;
    // Whether a press of the registered key `id` keeps the keyboard with the
    // agent until the key goes up, so that neither its repeats nor its
    // release reach another program meanwhile (a key whose run lasts while it
    // is held). Where the keyboard hook holds them back instead (Windows),
    // nothing to do.
    virtual void keepUntilRelease(uint64_t /*id*/, bool /*on*/) {}
    // Enter and Esc while the overlay is open, so that they reach the agent
    // even when its window never gets the keyboard: a press posts WM_HOTKEY
    // with hotkeyEnter / hotkeyEscape to the loop, and no other program sees
    // the key meanwhile. Both or neither: on an error (another program holds
    // a key) nothing stays registered, and the window's own key handling is
    // the only way.
    virtual Status registerOverlayKeys() = 0;
    virtual void unregisterOverlayKeys() = 0;
    // Where the stop key is taken as registered although no press of any
    // key reaches the agent (a Wayland session without XWayland: a run must
    // be able to start, and stops through the page or orvane --stop), the
    // user's reason; "" where registered keys fire. Any thread: the backend
    // guards what the answer depends on (a portal that binds later).
    virtual std::string unheard() const { return {}; }
};

}  // namespace orvane::platform
