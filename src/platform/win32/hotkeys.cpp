#include "platform/win32/hotkeys.h"

#include <windows.h>

#include "platform/win32/error_text.h"

namespace orvane::win32 {

namespace {

constexpr int kEnterId = static_cast<int>(platform::hotkeyEnter);
constexpr int kEscapeId = static_cast<int>(platform::hotkeyEscape);

}  // namespace

Hotkeys::~Hotkeys() {
    for (int id : hotkeys_) UnregisterHotKey(nullptr, id);
    unregisterOverlayKeys();
}

Status Hotkeys::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    if (!RegisterHotKey(nullptr, static_cast<int>(id), MOD_NOREPEAT | modifiers, vk))
        return Error(LastErrorText());
    hotkeys_.insert(static_cast<int>(id));
    return std::nullopt;
}

void Hotkeys::unregisterHotkey(uint64_t id) {
    if (hotkeys_.erase(static_cast<int>(id))) UnregisterHotKey(nullptr, static_cast<int>(id));
}

// Hotkeys reach the registering thread whichever window has the keyboard,
// which the overlay, as a background process's window, often does not.
Status Hotkeys::registerOverlayKeys() {
    if (!RegisterHotKey(nullptr, kEnterId, MOD_NOREPEAT, VK_RETURN)) return Error(LastErrorText());
    if (!RegisterHotKey(nullptr, kEscapeId, MOD_NOREPEAT, VK_ESCAPE)) {
        Error err(LastErrorText());
        UnregisterHotKey(nullptr, kEnterId);
        return err;
    }
    return std::nullopt;
}

void Hotkeys::unregisterOverlayKeys() {
    UnregisterHotKey(nullptr, kEnterId);
    UnregisterHotKey(nullptr, kEscapeId);
}

}  // namespace orvane::win32
