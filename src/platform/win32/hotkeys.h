#pragma once
// Global keys on Windows: RegisterHotKey on the UI thread, which then gets
// WM_HOTKEY whichever window has the keyboard. RegisterHotKey takes no mouse
// buttons: those keys (VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2) are heard by a
// low-level mouse hook of this role's own, in place only while one is
// registered, which posts WM_HOTKEY to the same thread and swallows the
// button's press and release.
#include <set>

#include "platform/hotkeys.h"
#include "platform/win32/handles.h"

namespace orvane::win32 {

class Hotkeys final : public platform::Hotkeys {
public:
    Hotkeys() = default;
    ~Hotkeys() override;
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) override;
    void unregisterHotkey(uint64_t id) override;
    Status registerOverlayKeys() override;
    void unregisterOverlayKeys() override;

private:
    Status registerButton(uint64_t id, uint32_t modifiers, uint16_t vk);

    std::set<int> hotkeys_;  // ids registered with RegisterHotKey
    UniqueHook mouseHook_;   // while a mouse button is registered
};

}  // namespace orvane::win32
