#include "platform/x11/keymap.h"

#include <X11/keysym.h>

#include <array>

namespace orvane::x11 {

namespace {

using Way = KeyPair::Way;

// Keys of the US and the Korean layout that are not letters, digits or F-keys.
// Where two keysyms read as one VK, the first is the one playback sends.
constexpr KeyPair namedKeys[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x09, XK_ISO_Left_Tab, Way::ToVkOnly},  // Shift+Tab on some layouts
    {0x0C, XK_Clear},
    {0x0C, XK_KP_Begin, Way::ToVkOnly},  // keypad 5 without NumLock
    {0x0D, XK_Return},
    {0x0D, XK_KP_Enter, Way::ToVkOnly},
    {0x10, XK_Shift_L, Way::ToSymOnly},
    {0x11, XK_Control_L, Way::ToSymOnly},
    {0x12, XK_Alt_L, Way::ToSymOnly},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x15, XK_Hangul},        // VK_HANGUL
    {0x19, XK_Hangul_Hanja},  // VK_HANJA
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x29, XK_Select},
    {0x2B, XK_Execute},
    {0x2C, XK_Print},  // VK_SNAPSHOT
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
    {0x2F, XK_Help},
    // Keypad without NumLock reads as the navigation keys, as on Windows.
    {0x21, XK_KP_Prior, Way::ToVkOnly},
    {0x22, XK_KP_Next, Way::ToVkOnly},
    {0x23, XK_KP_End, Way::ToVkOnly},
    {0x24, XK_KP_Home, Way::ToVkOnly},
    {0x25, XK_KP_Left, Way::ToVkOnly},
    {0x26, XK_KP_Up, Way::ToVkOnly},
    {0x27, XK_KP_Right, Way::ToVkOnly},
    {0x28, XK_KP_Down, Way::ToVkOnly},
    {0x2D, XK_KP_Insert, Way::ToVkOnly},
    {0x2E, XK_KP_Delete, Way::ToVkOnly},
    {0x5B, XK_Super_L},  // VK_LWIN
    {0x5C, XK_Super_R},  // VK_RWIN
    {0x5D, XK_Menu},     // VK_APPS
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},
    {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},
    {0xA4, XK_Meta_L, Way::ToVkOnly},
    {0xA5, XK_Alt_R},
    {0xA5, XK_Meta_R, Way::ToVkOnly},
    {0xA5, XK_ISO_Level3_Shift, Way::ToVkOnly},  // AltGr
    {0xBA, XK_semicolon},     // VK_OEM_1
    {0xBB, XK_equal},         // VK_OEM_PLUS
    {0xBC, XK_comma},         // VK_OEM_COMMA
    {0xBD, XK_minus},         // VK_OEM_MINUS
    {0xBE, XK_period},        // VK_OEM_PERIOD
    {0xBF, XK_slash},         // VK_OEM_2
    {0xC0, XK_grave},         // VK_OEM_3
    {0xDB, XK_bracketleft},   // VK_OEM_4
    {0xDC, XK_backslash},     // VK_OEM_5 (the won key of Korean keyboards)
    {0xDC, XK_WonSign, Way::ToVkOnly},
    {0xDC, XK_Korean_Won, Way::ToVkOnly},
    {0xDD, XK_bracketright},  // VK_OEM_6
    {0xDE, XK_apostrophe},    // VK_OEM_7
    {0xE2, XK_less},          // VK_OEM_102, the extra key of ISO keyboards
};

constexpr size_t generated = 26 * 2 + 10 + 10 + 24;
constexpr size_t tableSize = generated + std::size(namedKeys);

// Letters (lower case sent, upper case read as well), digits, keypad digits
// (VK_NUMPAD0-9) and F1-F24 follow their keysyms in order.
constexpr std::array<KeyPair, tableSize> buildTable() {
    std::array<KeyPair, tableSize> t{};
    size_t n = 0;
    auto run = [&](uint16_t vk, KeySymValue keysym, uint16_t count, Way way) {
        for (uint16_t i = 0; i < count; ++i)
            t[n++] = {static_cast<uint16_t>(vk + i), keysym + i, way};
    };
    run('A', XK_a, 26, Way::Both);
    run('A', XK_A, 26, Way::ToVkOnly);
    run('0', XK_0, 10, Way::Both);
    run(0x60, XK_KP_0, 10, Way::Both);
    run(0x70, XK_F1, 24, Way::Both);
    for (const auto& k : namedKeys) t[n++] = k;
    return t;
}

constexpr auto table = buildTable();

}  // namespace

std::span<const KeyPair> keyTable() { return table; }

uint16_t vkForKeysym(KeySymValue keysym) {
    for (const auto& k : table)
        if (k.keysym == keysym && k.way != Way::ToSymOnly) return k.vk;
    return 0;
}

std::optional<KeySymValue> keysymForVk(uint16_t vk) {
    for (const auto& k : table)
        if (k.vk == vk && k.way != Way::ToVkOnly) return k.keysym;
    return std::nullopt;
}

KeySymValue keysymForChar(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
    return 0x1000000 + static_cast<KeySymValue>(c);
}

bool isKeypadDigit(KeySymValue keysym) {
    return (keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Decimal ||
           keysym == XK_KP_Separator;
}

}  // namespace orvane::x11
