/*
 * Translates Windows virtual-key codes, mouse flags and wheel deltas into Linux input codes and
 * steps, and evdev keys into modifier bits. Key lookup tries the contiguous ranges first, each
 * with a table indexed by offset, and then searches a list of single codes. Keys and flags with no
 * counterpart give an empty optional, which the caller has to check before sending. Only
 * WheelNotches keeps state between calls, so each input stream needs its own object.
 */
#include "platform/wayland/evdev.h"

#include <linux/input-event-codes.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/desktop.h"
#include "platform/input_codes.h"

namespace orvane::wayland {

namespace {

// Both members have the same type, so an entry with the two codes swapped would still compile: the
// virtual-key code comes first.
struct VkKey {
    uint16_t vk;
    uint16_t key;
};

// Keys other than letters, digits, keypad digits and F-keys. VK_SHIFT,
// VK_CONTROL and VK_MENU (either side) press the left key.
constexpr VkKey namedKeys[] = {
    {0x08, KEY_BACKSPACE}, {0x09, KEY_TAB},        {0x0C, KEY_CLEAR},     {0x0D, KEY_ENTER},
    {0x10, KEY_LEFTSHIFT}, {0x11, KEY_LEFTCTRL},   {0x12, KEY_LEFTALT},   {0x13, KEY_PAUSE},
    {0x14, KEY_CAPSLOCK},  {0x15, KEY_HANGEUL},    {0x19, KEY_HANJA},     {0x1B, KEY_ESC},
    {0x20, KEY_SPACE},     {0x21, KEY_PAGEUP},     {0x22, KEY_PAGEDOWN},  {0x23, KEY_END},
    {0x24, KEY_HOME},      {0x25, KEY_LEFT},       {0x26, KEY_UP},        {0x27, KEY_RIGHT},
    {0x28, KEY_DOWN},      {0x29, KEY_SELECT},     {0x2C, KEY_SYSRQ},     {0x2D, KEY_INSERT},
    {0x2E, KEY_DELETE},    {0x2F, KEY_HELP},       {0x5B, KEY_LEFTMETA},  {0x5C, KEY_RIGHTMETA},
    {0x5D, KEY_COMPOSE},   {0x6A, KEY_KPASTERISK}, {0x6B, KEY_KPPLUS},    {0x6C, KEY_KPCOMMA},
    {0x6D, KEY_KPMINUS},   {0x6E, KEY_KPDOT},      {0x6F, KEY_KPSLASH},   {0x90, KEY_NUMLOCK},
    {0x91, KEY_SCROLLLOCK}, {0xA0, KEY_LEFTSHIFT}, {0xA1, KEY_RIGHTSHIFT}, {0xA2, KEY_LEFTCTRL},
    {0xA3, KEY_RIGHTCTRL}, {0xA4, KEY_LEFTALT},    {0xA5, KEY_RIGHTALT},  {0xBA, KEY_SEMICOLON},
    {0xBB, KEY_EQUAL},     {0xBC, KEY_COMMA},      {0xBD, KEY_MINUS},     {0xBE, KEY_DOT},
    {0xBF, KEY_SLASH},     {0xC0, KEY_GRAVE},      {0xDB, KEY_LEFTBRACE}, {0xDC, KEY_BACKSLASH},
    {0xDD, KEY_RIGHTBRACE}, {0xDE, KEY_APOSTROPHE}, {0xE2, KEY_102ND},
};

// Evdev numbers its keys by their place on the keyboard, not in any order a
// range of virtual-key codes could follow: rows spelled out.
constexpr uint16_t letterKeys[26] = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
// Indexed by the digit. Evdev places 0 after 9 (KEY_1 is 2, KEY_0 is 11), so adding the digit to
// KEY_0 would not work.
constexpr uint16_t digitKeys[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                    KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
constexpr uint16_t keypadKeys[10] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                     KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
// The evdev codes jump within this row: F10 is 68, F11 is 87 and F13 is 183.
constexpr uint16_t functionKeys[24] = {
    KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,  KEY_F7,  KEY_F8,
    KEY_F9,  KEY_F10, KEY_F11, KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16,
    KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};

}  // namespace

std::optional<uint32_t> evdevKeyForVk(uint16_t vk) {
    // These codes equal the ASCII capitals: 'C' gives index 2, KEY_C. A lower-case character is
    // not a letter here: 'a' is 0x61, which the keypad range turns into KEY_KP1.
    if (vk >= 'A' && vk <= 'Z') return letterKeys[vk - 'A'];
    if (vk >= '0' && vk <= '9') return digitKeys[vk - '0'];
    if (vk >= 0x60 && vk <= 0x69) return keypadKeys[vk - 0x60];
    // 24 codes for 24 entries: 0x77 gives index 7, KEY_F8, and 0x87 the last index, 23.
    if (vk >= 0x70 && vk <= 0x87) return functionKeys[vk - 0x70];
    for (const auto& k : namedKeys)
        if (k.vk == vk) return k.key;
    return std::nullopt;
}

std::optional<ButtonAction> buttonForFlags(uint32_t flags) {
    namespace mf = platform::mouseflag;
    // The whole value is compared, so several flags combined in one call are refused rather than
    // played in part.
    switch (flags) {
    case mf::LeftDown: return ButtonAction{BTN_LEFT, true, false};
    case mf::LeftUp: return ButtonAction{BTN_LEFT, false, false};
    case mf::RightDown: return ButtonAction{BTN_RIGHT, true, false};
    case mf::RightUp: return ButtonAction{BTN_RIGHT, false, false};
    case mf::MiddleDown: return ButtonAction{BTN_MIDDLE, true, false};
    case mf::MiddleUp: return ButtonAction{BTN_MIDDLE, false, false};
    case mf::Wheel: return ButtonAction{0, false, true};
    default: return std::nullopt;
    }
}

// Example: a delta of 80 returns 0 and leaves 80; another 80 makes 160, returns -1 and leaves 40.
int32_t WheelNotches::take(int32_t delta) {
    constexpr int64_t notch = 120;
    // Added in 64 bits, since a delta near the 32-bit limits plus the remainder could overflow.
    const int64_t total = static_cast<int64_t>(rest_) + delta;
    const int64_t whole = total / notch;  // toward zero
    // The remainder stays within -119 to 119 and keeps its sign, so turning back uses it up first:
    // 40 left and a delta of -120 give -80, still no whole notch.
    rest_ = static_cast<int32_t>(total - whole * notch);
    return static_cast<int32_t>(-whole);
}

uint32_t modifierOfKey(uint32_t key) {
    namespace modifier = platform::modifier;
    switch (key) {
    case KEY_LEFTCTRL: case KEY_RIGHTCTRL: return modifier::Ctrl;
    case KEY_LEFTSHIFT: case KEY_RIGHTSHIFT: return modifier::Shift;
    case KEY_LEFTALT: case KEY_RIGHTALT: return modifier::Alt;
    case KEY_LEFTMETA: case KEY_RIGHTMETA: return modifier::Win;
    default: return 0;
    }
}

uint32_t modifiersOf(const std::set<uint32_t>& keysDown) {
    uint32_t held = 0;
    // Left and right keys share a bit, so with both Shift keys down, releasing one leaves Shift
    // held.
    for (uint32_t key : keysDown) held |= modifierOfKey(key);
    return held;
}

std::string hexCode(uint32_t v) {
    char buf[16];
    // Pads to two digits, so 8 becomes 0x08; the longest result, ten characters and the
    // terminator, fits the buffer.
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

}  // namespace orvane::wayland
