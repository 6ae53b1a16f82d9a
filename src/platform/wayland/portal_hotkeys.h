#pragma once
// The global keys on a Wayland desktop whose GlobalShortcuts portal works
// (KDE; GNOME from 48): every key the agent registers becomes one of the
// desktop's own shortcuts, whatever window has the keyboard, and fires as
// WM_HOTKEY like any registered key. Each key is also given to the backend
// beneath (X grabs on XWayland, or NoDisplay), so that where the portal
// does not bind them the keys work as they did without it: its refusals are
// then no refusal, as the portal serves the key.
//
// Every key once registered stays bound for the agent's life (a shortcut
// per key, the stop key's extra modifier forms included), and a press
// fires only while its key is registered: the keys of each mode change
// nothing on the desktop, and only a new key binds the set again. Mouse
// buttons are left to the backend beneath: shortcuts are keys.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/hotkeys.h"
#include "platform/loop.h"
#include "platform/wayland/global_shortcuts.h"

namespace orvane::wayland {

// A key in the portal's forms: the shortcut's id, what the desktop's
// settings show, and the XDG trigger. Nothing for a mouse button.
std::optional<GlobalShortcuts::Shortcut> shortcutOf(uint32_t modifiers, uint16_t vk);

class PortalHotkeys final : public platform::Hotkeys {
public:
    // Null where the portal offers no GlobalShortcuts session.
    static std::unique_ptr<PortalHotkeys> open(platform::Hotkeys& beneath, platform::Mailbox& mailbox);

    Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) override;
    void unregisterHotkey(uint64_t id) override;
    void keepUntilRelease(uint64_t id, bool on) override { beneath_.keepUntilRelease(id, on); }
    Status registerOverlayKeys() override { return beneath_.registerOverlayKeys(); }
    void unregisterOverlayKeys() override { beneath_.unregisterOverlayKeys(); }
    // Heard once the portal has bound the keys; until then (or when it
    // refuses) as the backend beneath hears them.
    std::string unheard() const override;

private:
    PortalHotkeys(platform::Hotkeys& beneath, platform::Mailbox& mailbox) : beneath_(beneath), mailbox_(mailbox) {}
    void pressed(const std::string& shortcut);

    platform::Hotkeys& beneath_;
    platform::Mailbox& mailbox_;
    std::unique_ptr<GlobalShortcuts> portal_;
    mutable std::mutex m_;
    std::map<uint64_t, std::string> registered_;                 // id -> shortcut id
    std::map<std::string, GlobalShortcuts::Shortcut> bound_;     // every key asked so far
};

}  // namespace orvane::wayland
