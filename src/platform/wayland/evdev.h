#pragma once
// The pure part of the Wayland backends: the seam's Windows-shaped input in
// the terms of Linux input events (evdev key and button codes, wheel steps),
// which libei and the wlroots virtual devices both take. No connection is
// needed, so all of it is tested natively.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace orvane::wayland {

// The evdev key code of a virtual-key code: the key at that place of a US
// (and Korean) keyboard. The compositor's keyboard layout then decides the
// character, as it does for a real key. None for keys a PC keyboard lacks.
std::optional<uint32_t> evdevKeyForVk(uint16_t vk);

// What a SendInput mouse flag asks for: a button (BTN_LEFT ...) pressed or
// released, or the vertical wheel.
struct ButtonAction {
    uint32_t button = 0;  // 0 for the wheel
    bool press = false;
    bool wheel = false;
};
std::optional<ButtonAction> buttonForFlags(uint32_t flags);

// Wheel deltas (120 a notch, positive away from the user) to whole notches in
// Wayland's sense (positive down); parts of a notch wait for the next delta.
class WheelNotches {
public:
    int32_t take(int32_t delta);

private:
    int32_t rest_ = 0;
};

// The modifier bit (platform::modifier) an evdev key code holds down, or 0.
uint32_t modifierOfKey(uint32_t key);
// The modifier bits of the keys an injector holds down.
uint32_t modifiersOf(const std::set<uint32_t>& keysDown);

// "0x41": a code in the backends' error texts.
std::string hexCode(uint32_t v);

}  // namespace orvane::wayland
