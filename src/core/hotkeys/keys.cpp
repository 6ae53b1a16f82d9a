/*
 * Converts between hotkey text and a chord of virtual-key code plus modifier bits, and trims a
 * recording's tail of the chord that ended it. Parsing strips modifier prefixes and hands the rest
 * to a base-key lookup; the two naming functions walk the same modifier table in the other
 * direction. Trimming uses the key-to-modifier mapping in two passes, first dropping the chord's
 * own presses and then releasing the modifiers still held. Apart from constant tables there is no
 * shared state.
 */
#include "core/hotkeys/keys.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace orvane::hotkeys {
namespace {

struct Modifier {
    std::string_view prefix;
    uint32_t bit;
};
// The order matters twice: ParseKey accepts prefixes only in this sequence, and the name writers
// emit them in it, which keeps names and chords round-tripping.
constexpr std::array<Modifier, 4> kModifiers = {{
    {"Ctrl+", ModCtrl}, {"Alt+", ModAlt}, {"Shift+", ModShift}, {"Win+", ModWin},
}};

constexpr uint16_t VkF1 = 0x70, VkNum0 = 0x60;

struct MouseButton {
    std::string_view name;
    uint16_t vk;
};
constexpr std::array<MouseButton, 3> kMouseButtons = {{
    {"MouseMiddle", 0x04}, {"MouseBack", 0x05}, {"MouseForward", 0x06},
}};

// "1".."24" with no leading zero.
std::optional<int> Number(std::string_view s) {
    if (s.empty() || s.size() > 2 || s[0] == '0') return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<uint16_t> BaseKey(std::string_view s) {
    for (const MouseButton& b : kMouseButtons)
        if (s == b.name) return b.vk;
    // Virtual-key codes of letters and digits equal their ASCII codes, so the character is the
    // result. A lone "F" is taken here as the letter and never reaches the function-key branch.
    if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z') return static_cast<uint16_t>(s[0]);
    if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return static_cast<uint16_t>(s[0]);
    if (s.size() == 4 && s.starts_with("Num") && s[3] >= '0' && s[3] <= '9')
        return static_cast<uint16_t>(VkNum0 + (s[3] - '0'));
    if (s.starts_with("F")) {
        auto n = Number(s.substr(1));
        // Number lets through values up to 99, so the upper bound is needed here: "F24" gives 0x70
        // + 24 - 1 = 0x87, while "F25" is refused.
        if (n && *n >= 1 && *n <= 24) return static_cast<uint16_t>(VkF1 + *n - 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Chord> ParseKey(std::string_view name) {
    Chord chord;
    for (const Modifier& m : kModifiers) {
        // Each prefix gets one chance, in table order. "Shift+Ctrl+A" loses only "Shift+", and the
        // remaining "Ctrl+A" is no base key, so the parse fails; a repeated prefix fails likewise.
        if (!name.starts_with(m.prefix)) continue;
        chord.Modifiers |= m.bit;
        name.remove_prefix(m.prefix.size());
    }
    auto vk = BaseKey(name);
    if (!vk) return std::nullopt;
    chord.Vk = *vk;
    return chord;
}

bool IsMouseButton(uint16_t vk) {
    return std::any_of(kMouseButtons.begin(), kMouseButtons.end(), [vk](const MouseButton& b) { return b.vk == vk; });
}

std::string KeyName(const Chord& chord) {
    std::string out;
    for (const Modifier& m : kModifiers)
        if (chord.Modifiers & m.bit) out += m.prefix;
    const uint16_t vk = chord.Vk;
    for (const MouseButton& b : kMouseButtons)
        if (vk == b.vk) return out + std::string(b.name);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return out + static_cast<char>(vk);
    if (vk >= VkNum0 && vk < VkNum0 + 10) return out + "Num" + static_cast<char>('0' + vk - VkNum0);
    // Whatever is left is treated as a function key without a range check, so callers must pass a
    // code that ParseKey can produce. PressKeyName checks this before calling.
    return out + "F" + std::to_string(vk - VkF1 + 1);
}

namespace {

struct NamedKey {
    uint16_t vk;
    std::string_view name;
};
// The page's key table names the same codes the same way (a test holds the
// two together); the modifier keys themselves are never a run's key.
constexpr NamedKey kNamedKeys[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},       {0x0C, "Clear"},      {0x0D, "Enter"},     {0x13, "Pause"},
    {0x14, "CapsLock"},  {0x15, "한/영"},     {0x19, "한자"},       {0x1B, "Esc"},       {0x20, "Space"},
    {0x21, "PageUp"},    {0x22, "PageDown"},  {0x23, "End"},        {0x24, "Home"},      {0x25, "←"},
    {0x26, "↑"},         {0x27, "→"},         {0x28, "↓"},          {0x2C, "PrintScreen"}, {0x2D, "Insert"},
    {0x2E, "Delete"},    {0x5D, "메뉴"},      {0x6A, "Num*"},       {0x6B, "Num+"},      {0x6D, "Num-"},
    {0x6E, "Num."},      {0x6F, "Num/"},      {0x90, "NumLock"},    {0x91, "ScrollLock"}, {0xBA, ";"},
    {0xBB, "="},         {0xBC, ","},         {0xBD, "-"},          {0xBE, "."},         {0xBF, "/"},
    {0xC0, "`"},         {0xDB, "["},         {0xDC, "\\"},        {0xDD, "]"},         {0xDE, "'"},
};

}  // namespace

std::string PressKeyName(uint16_t vk, uint32_t modifiers) {
    for (const NamedKey& k : kNamedKeys) {
        // Named keys are matched first because KeyName has no branch for them and would number
        // them as function keys.
        if (k.vk != vk) continue;
        std::string out;
        for (const Modifier& m : kModifiers)
            if (modifiers & m.bit) out += m.prefix;
        return out + std::string(k.name);
    }
    const bool known = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') ||
                       (vk >= VkNum0 && vk < VkNum0 + 10) || (vk >= VkF1 && vk < VkF1 + 24);
    if (known) return KeyName({modifiers, vk});
    std::string out;
    for (const Modifier& m : kModifiers)
        if (modifiers & m.bit) out += m.prefix;
    return out + "VK" + std::to_string(vk);
}

uint32_t ModifierBitOf(int64_t vk) {
    switch (vk) {
    case 0x11: case 0xA2: case 0xA3: return ModCtrl;
    case 0x10: case 0xA0: case 0xA1: return ModShift;
    case 0x12: case 0xA4: case 0xA5: return ModAlt;
    case 0x5B: case 0x5C: return ModWin;
    default: return 0;
    }
}

bool IsModifierOf(uint32_t modifiers, int64_t vk) { return (ModifierBitOf(vk) & modifiers) != 0; }

namespace {

bool ChordPress(const timeline::Event& step, const Chord& chord) {
    return step.Type == "key_down" && IsModifierOf(chord.Modifiers, step.Key);
}

// Drops the chord's modifier presses after the last other input.
void DropChordPresses(timeline::Events& steps, const Chord& chord) {
    size_t from = steps.size();
    while (from > 0 && (steps[from - 1].Type == "move" || ChordPress(steps[from - 1], chord))) --from;
    int64_t carried = 0;
    timeline::Events kept(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(from));
    for (size_t i = from; i < steps.size(); ++i) {
        if (ChordPress(steps[i], chord)) {
            carried += steps[i].DelayMs;
            continue;
        }
        kept.push_back(steps[i]);
        // The first kept step absorbs the delays dropped before it: a press with delay 30 followed
        // by a move with delay 10 leaves a move with 40. A delay with no step after it is
        // discarded.
        kept.back().DelayMs += std::exchange(carried, 0);
    }
    steps = std::move(kept);
}

}  // namespace

void TrimChordEnd(timeline::Events& steps, const Chord& chord) {
    // This must run first, or the presses that belong to the stop key would count as held and gain
    // releases below.
    DropChordPresses(steps, chord);
    std::vector<int64_t> down;  // the chord's modifiers, in the order pressed
    for (const auto& s : steps) {
        if (!IsModifierOf(chord.Modifiers, s.Key)) continue;
        auto at = std::find(down.begin(), down.end(), s.Key);
        // A repeated key_down of a held key is not added again, so it gets one release.
        if (s.Type == "key_down" && at == down.end()) down.push_back(s.Key);
        if (s.Type == "key_up" && at != down.end()) down.erase(at);
    }
    // Releases run in reverse order of pressing: Ctrl then Shift held gives Shift up, then Ctrl
    // up.
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        timeline::Event up;
        up.Type = "key_up";
        up.Key = *it;
        steps.push_back(std::move(up));
    }
}

}  // namespace orvane::hotkeys
