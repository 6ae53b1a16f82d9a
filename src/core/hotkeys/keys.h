#pragma once
// Key names of the global hotkeys ("F6", "Ctrl+Shift+F6", "Alt+Num3") and the
// Windows-shaped key they stand for: a virtual-key code and the modifier bits
// of RegisterHotKey (MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/timeline/event.h"

namespace orvane::hotkeys {

inline constexpr uint32_t ModAlt = 0x1, ModCtrl = 0x2, ModShift = 0x4, ModWin = 0x8;

struct Chord {
    uint32_t Modifiers = 0;  // Mod* bits
    uint16_t Vk = 0;
    bool operator==(const Chord&) const = default;
};

// "F1".."F24", "A".."Z", "0".."9", "Num0".."Num9" and the mouse buttons
// "MouseMiddle", "MouseBack", "MouseForward" (VK_MBUTTON, VK_XBUTTON1,
// VK_XBUTTON2), optionally after the modifiers "Ctrl+", "Alt+", "Shift+",
// "Win+" in that order; exact spelling. nullopt for anything else, "" included.
std::optional<Chord> ParseKey(std::string_view name);
// Whether the key is a mouse button rather than a key of the keyboard.
bool IsMouseButton(uint16_t vk);
// The name ParseKey reads back as `chord`.
std::string KeyName(const Chord& chord);

// The name of any key a key run may press, for the page and the run report,
// as the page's key table names it: "Space", "Enter", "Tab", "Esc",
// "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", the
// arrows "←", "↑", "→", "↓", the lock and numpad operator keys, the
// punctuation keys by their US-layout sign (";", "[", ...), letters, digits,
// "Num0".."Num9", "F1".."F24", after the modifiers as KeyName writes them;
// another code as "VK" and its number ("VK226").
std::string PressKeyName(uint16_t vk, uint32_t modifiers);

// Whether `vk` is one of the keys behind the modifier bits `modifiers`
// (either side's Ctrl, Shift, Alt or Windows key, or the side-neutral code).
bool IsModifierOf(uint32_t modifiers, int64_t vk);
// The modifier bit a key sets (0 for any other key).
uint32_t ModifierBitOf(int64_t vk);

// A recording ended by a key (`chord`, perhaps with modifiers): presses of
// the key's modifiers after the last other input (pointer moves aside) are
// part of the key, not of the recording, and go (their delays pass to the
// step after them). One of those modifiers still down after that (a Ctrl
// held for a Ctrl+click before the stop) gets its release at the end, so the
// key leaves the recording no press it never lets go. Other keys held are
// the user's and stay as recorded.
void TrimChordEnd(timeline::Events& steps, const Chord& chord);

}  // namespace orvane::hotkeys
