#pragma once
// Global keys on Windows: RegisterHotKey on the UI thread, which then gets
// WM_HOTKEY whichever window has the keyboard.
#include <set>

#include "platform/hotkeys.h"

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
    std::set<int> hotkeys_;  // ids registered with RegisterHotKey
};

}  // namespace orvane::win32
