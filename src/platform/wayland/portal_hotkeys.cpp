#include "platform/wayland/portal_hotkeys.h"

#include <vector>

#include "platform/input_codes.h"

namespace orvane::wayland {

namespace {

// How long the agent's start waits for the portal's session.
constexpr auto sessionWait = std::chrono::seconds(3);

// The key's name as the agent writes it ("F8", "A", "7", "Num3") and its
// XKB keysym ("F8", "a", "7", "KP_3"); nothing for a key the global keys
// never take (mouse buttons among them).
std::optional<std::pair<std::string, std::string>> keyNames(uint16_t vk) {
    if (vk >= 0x70 && vk <= 0x87) {
        const std::string f = "F" + std::to_string(vk - 0x6F);
        return std::pair{f, f};
    }
    if (vk >= 'A' && vk <= 'Z') return std::pair{std::string(1, char(vk)), std::string(1, char(vk - 'A' + 'a'))};
    if (vk >= '0' && vk <= '9') return std::pair{std::string(1, char(vk)), std::string(1, char(vk))};
    if (vk >= 0x60 && vk <= 0x69) {
        const std::string n = std::to_string(vk - 0x60);
        return std::pair{"Num" + n, "KP_" + n};
    }
    return std::nullopt;
}

}  // namespace

std::optional<GlobalShortcuts::Shortcut> shortcutOf(uint32_t modifiers, uint16_t vk) {
    const auto names = keyNames(vk);
    if (!names) return std::nullopt;
    namespace mod = platform::hotkeymod;
    // In the agent's order (Ctrl, Alt, Shift, Win) and the XDG trigger's names.
    const std::pair<uint32_t, std::pair<const char*, const char*>> parts[] = {
        {mod::Control, {"Ctrl+", "CTRL+"}},
        {mod::Alt, {"Alt+", "ALT+"}},
        {mod::Shift, {"Shift+", "SHIFT+"}},
        {mod::Win, {"Win+", "LOGO+"}},
    };
    std::string name, trigger;
    for (const auto& [bit, texts] : parts) {
        if (!(modifiers & bit)) continue;
        name += texts.first;
        trigger += texts.second;
    }
    name += names->first;
    trigger += names->second;
    return GlobalShortcuts::Shortcut{"key-" + name, "Orvane " + name, trigger};
}

std::unique_ptr<PortalHotkeys> PortalHotkeys::open(platform::Hotkeys& beneath, platform::Mailbox& mailbox) {
    std::unique_ptr<PortalHotkeys> keys(new PortalHotkeys(beneath, mailbox));
    keys->portal_ = GlobalShortcuts::open([raw = keys.get()](const std::string& id) { raw->pressed(id); }, sessionWait);
    if (!keys->portal_) return nullptr;
    return keys;
}

Status PortalHotkeys::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    Status beneath = beneath_.registerHotkey(id, modifiers, vk);
    const auto shortcut = shortcutOf(modifiers, vk);
    if (!shortcut) return beneath;
    std::lock_guard lock(m_);
    registered_[id] = shortcut->id;
    if (bound_.emplace(shortcut->id, *shortcut).second) {
        std::vector<GlobalShortcuts::Shortcut> all;
        for (const auto& [name, s] : bound_) all.push_back(s);
        portal_->bind(std::move(all));
    }
    return std::nullopt;
}

void PortalHotkeys::unregisterHotkey(uint64_t id) {
    beneath_.unregisterHotkey(id);
    std::lock_guard lock(m_);
    registered_.erase(id);
}

std::string PortalHotkeys::unheard() const {
    std::string why = portal_->unbound();
    if (why.empty()) return {};
    return beneath_.unheard().empty() ? std::string() : why;
}

// On the portal's thread: the press goes to the loop as the registered key's.
void PortalHotkeys::pressed(const std::string& shortcut) {
    std::lock_guard lock(m_);
    for (const auto& [id, name] : registered_)
        if (name == shortcut) mailbox_.post(platform::wm::Hotkey, id);
}

}  // namespace orvane::wayland
