#pragma once
// A mouse button for the whole desktop (a global key that is the middle,
// back or forward button): a passive button grab on the root window, once
// for every state of the lock keys with its own modifiers. The grab swallows
// the press and, while it lasts, the release, as the Windows hook does.
#include "platform/x11/xlib.h"

#include <cstdint>

#include "core/result.h"
#include "platform/x11/keyboard.h"

namespace orvane::x11 {

class Button {
public:
    // `button`: X's number (2 middle, 8 back, 9 forward); `modifiers`: the
    // hotkeymod bits of input_codes.h.
    Button(Display* d, KeyboardMap& keys, unsigned button, uint32_t modifiers)
        : d_(d), keys_(keys), button_(button), modifiers_(modifiers) {}
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;
    ~Button() { release(); }

    // Grabs every combination or none: when another client holds one, the
    // ones made are undone and the error carries X's reason.
    Status grab();
    void release();

    // A button event of this connection: true when it is this button's,
    // which nothing else may see; `fire` for its press.
    bool swallows(const XButtonEvent& e, bool& fire);

private:
    void ungrabAll();

    Display* d_;
    KeyboardMap& keys_;
    unsigned button_;
    uint32_t modifiers_;
    bool armed_ = false;
    bool down_ = false;
};

}  // namespace orvane::x11
