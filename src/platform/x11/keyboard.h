#pragma once
// One connection's view of the keyboard mapping: keycodes to keysyms and
// back, the modifier bits of the lock keys, and a keycode with nothing on it
// for keysyms that the keyboard lacks. Reloaded whenever the server says the
// mapping or the layout changed.
#include "platform/x11/xlib.h"

#include <cstdint>
#include <vector>

#include "platform/x11/keymap.h"

namespace orvane::x11 {

class KeyboardMap {
public:
    // Asks the server for layout-change events on this connection.
    explicit KeyboardMap(Display* d);

    void reload();
    // True (after reloading) when the event announced a mapping change.
    bool onEvent(XEvent& e);

    // The keysym of a keycode at a level of the first group; NoSymbol if none.
    KeySymValue keysymAt(unsigned keycode, int level) const;
    // The VK code a Windows hook would report for the keycode; 0 if none.
    // Keypad keys read as digits while NumLock is on, as on Windows.
    uint16_t vkForKeycode(unsigned keycode) const;
    // The keycode that types `keysym` at the lowest level; 0 if none.
    unsigned keycodeFor(KeySymValue keysym) const;
    // Whether the keycode has no keysym at any level.
    bool isEmpty(unsigned keycode) const;
    // The highest keycode without any keysym; 0 if every one is taken.
    unsigned spareKeycode() const;
    // The modifier bit that a key with this keysym sets (NumLock -> Mod2Mask
    // usually); 0 if none.
    unsigned modifierMaskOf(KeySymValue keysym) const;

private:
    bool numLockOn() const;

    Display* d_;
    int xkbEventBase_ = -1;
    int minKeycode_ = 8, maxKeycode_ = 8, perKeycode_ = 0;
    std::vector<KeySymValue> syms_;
    std::vector<std::vector<unsigned>> modifierKeycodes_;  // 8 modifiers
};

}  // namespace orvane::x11
