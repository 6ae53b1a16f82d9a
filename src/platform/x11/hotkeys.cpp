#include "platform/x11/hotkeys.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/x11/translate.h"

namespace orvane::x11 {

namespace {

// VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2 -> X's button numbers.
unsigned buttonForVk(uint16_t vk) {
    switch (vk) {
    case 0x04: return 2;
    case 0x05: return 8;
    case 0x06: return 9;
    default: return 0;
    }
}

}  // namespace

Hotkeys::~Hotkeys() {
    hotkeys_.clear();
    buttons_.clear();
    unregisterOverlayKeys();
}

Status Hotkeys::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    if (hotkeys_.contains(id) || buttons_.contains(id))
        return Error("hotkey " + std::to_string(id) + " is already registered");
    if (const unsigned button = buttonForVk(vk)) {
        auto grab = std::make_unique<Button>(d_, keys_, button, modifiers);
        if (auto err = grab->grab()) return err;
        buttons_.emplace(id, std::move(grab));
        return std::nullopt;
    }
    const auto keysym = keysymForVk(vk);
    if (!keysym) return Error("no X key for virtual-key code " + std::to_string(vk));
    auto key = std::make_unique<Hotkey>(d_, keys_, *keysym, modifiers);
    if (auto err = key->grab()) return err;
    hotkeys_.emplace(id, std::move(key));
    return std::nullopt;
}

void Hotkeys::unregisterHotkey(uint64_t id) {
    hotkeys_.erase(id);
    buttons_.erase(id);
}

void Hotkeys::keepUntilRelease(uint64_t id, bool on) {
    if (auto it = hotkeys_.find(id); it != hotkeys_.end()) it->second->keepKeyboard(on);
}

// The overlay also grabs the whole keyboard once it shows; these grabs take
// Enter and Esc where that active grab is not in force.
Status Hotkeys::registerOverlayKeys() {
    if (auto err = enter_.grab()) return err;
    if (auto err = escape_.grab()) {
        enter_.release();
        return err;
    }
    return std::nullopt;
}

void Hotkeys::unregisterOverlayKeys() {
    enter_.release();
    escape_.release();
}

// A grabbed key reaches the loop as a thread message, as WM_HOTKEY does on
// Windows. Asked before the overlay's own key handling: while the overlay
// holds the keyboard, its Enter and Esc arrive here too and take the same way.
Hotkeys::Press Hotkeys::onKey(const XKeyEvent& e) {
    std::vector<std::pair<Hotkey*, uint64_t>> keys = {{&enter_, platform::hotkeyEnter},
                                                      {&escape_, platform::hotkeyEscape}};
    for (auto& [id, key] : hotkeys_) keys.emplace_back(key.get(), id);
    for (auto [key, id] : keys) {
        bool fire = false;
        if (!key->swallows(e, fire)) continue;
        Press press{true, std::nullopt};
        if (fire) press.fires = id;
        return press;
    }
    return {};
}

Hotkeys::Press Hotkeys::onButton(const XButtonEvent& e) {
    for (auto& [id, button] : buttons_) {
        bool fire = false;
        if (!button->swallows(e, fire)) continue;
        Press press{true, std::nullopt};
        if (fire) press.fires = id;
        return press;
    }
    return {};
}

}  // namespace orvane::x11
