/*
 * Ends capture on destruction and reads key state from the server's key bitmap.
 */
#include "platform/x11/hooks.h"

#include "platform/x11/keymap.h"

namespace orvane::x11 {

Hooks::~Hooks() {
    capture_.setMouse(false);
    capture_.setKeyboard(false);
}

// Unmapped keys count as held. Keycode 38 is byte 4, bit 6.
bool Hooks::keyDown(uint16_t vk) {
    const auto keysym = keysymForVk(vk);
    const unsigned keycode = keysym ? keys_.keycodeFor(*keysym) : 0;
    if (!keycode || keycode > 255) return true;
    char keys[32] = {};
    XQueryKeymap(d_, keys);
    return (keys[keycode / 8] >> (keycode % 8)) & 1;
}

}  // namespace orvane::x11
