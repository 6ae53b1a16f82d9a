#pragma once
// Windows virtual-key codes <-> X keysyms, as plain data. Recording turns the
// keysym of a pressed key into the VK code a Windows hook would report;
// playback turns a VK code back into a keysym, which is then resolved to a
// keycode of the current keyboard mapping.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/input_codes.h"

namespace orvane::x11 {

using KeySymValue = unsigned long;  // X's KeySym

struct KeyPair {
    enum class Way : uint8_t {
        Both,      // VK <-> keysym
        ToVkOnly,  // another keysym that also reads as this VK (upper case, keypad without NumLock)
        ToSymOnly  // a VK that hooks never report but playback may send (VK_SHIFT)
    };
    uint16_t vk;
    KeySymValue keysym;
    Way way = Way::Both;
};

std::span<const KeyPair> keyTable();

// 0 when the keysym has no VK code.
uint16_t vkForKeysym(KeySymValue keysym);
std::optional<KeySymValue> keysymForVk(uint16_t vk);

// The keysym that types the character `c` (a code point that is no control
// character): Latin-1 characters have keysyms of the same value, every other
// character the Unicode keysym 0x1000000 + c.
KeySymValue keysymForChar(char32_t c);

// Keypad keys whose keysym depends on NumLock: the digit (and decimal) keysyms.
bool isKeypadDigit(KeySymValue keysym);


namespace vk = platform::vk;

}  // namespace orvane::x11
