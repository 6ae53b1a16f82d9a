#pragma once
// A key for the whole desktop (the agent's global keys; Enter and Esc while
// the overlay is open): a passive grab on the root window. X matches
// modifiers exactly, so the key is grabbed once for every state of the lock
// keys (CapsLock, NumLock, ScrollLock) with its own modifiers; a grab
// swallows the key as RegisterHotKey does.
#include "platform/x11/xlib.h"

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "platform/x11/keyboard.h"

namespace orvane::x11 {

// What a passive grab of the agent's (a key's or a mouse button's) is made
// of: every state of the lock keys, and the X modifier bits of hotkeymod bits
// (Alt and the Windows key on whichever ModN the keyboard map gives them).
std::vector<unsigned> lockCombinations(KeyboardMap& keys);
unsigned modifierMaskOf(KeyboardMap& keys, uint32_t modifiers);
// The X bits of every modifier the agent's keys may have.
unsigned anyModifierMask(KeyboardMap& keys);

class Hotkey {
public:
    // `modifiers`: the hotkeymod bits of input_codes.h.
    Hotkey(Display* d, KeyboardMap& keys, KeySym keysym = XK_F8, uint32_t modifiers = 0)
        : d_(d), keys_(keys), keysym_(keysym), modifiers_(modifiers) {}
    Hotkey(const Hotkey&) = delete;
    Hotkey& operator=(const Hotkey&) = delete;
    ~Hotkey() { release(); }

    // Grabs every combination or none: when another client holds one, the
    // ones made are undone and the error carries X's reason.
    Status grab();
    void release();
    bool armed() const { return keycode_ != 0; }
    // A press keeps the keyboard until the key's release (which ends the
    // grab by itself), rather than handing it back at once: the key's
    // repeats and release then reach no other program.
    void keepKeyboard(bool on) { keepKeyboard_ = on; }

    // A key event of this connection: true when it is the key while armed, which
    // nothing else may see; `fire` for a press (auto-repeats of a key held in
    // another window's active grab, such as the overlay's, excepted).
    bool swallows(const XKeyEvent& e, bool& fire);

private:
    void ungrabAll(unsigned keycode);

    Display* d_;
    KeyboardMap& keys_;
    KeySym keysym_;
    uint32_t modifiers_;
    unsigned keycode_ = 0;  // 0 while not grabbed
    bool down_ = false;
    bool keepKeyboard_ = false;
};

}  // namespace orvane::x11
