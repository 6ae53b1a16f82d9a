#include "platform/win32/hotkeys.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/input_codes.h"
#include "platform/win32/error_text.h"

namespace orvane::win32 {

namespace {

constexpr int kEnterId = static_cast<int>(platform::hotkeyEnter);
constexpr int kEscapeId = static_cast<int>(platform::hotkeyEscape);

struct MouseKey {
    uint64_t id;
    uint32_t modifiers;  // MOD_* bits
    uint16_t vk;         // VK_MBUTTON, VK_XBUTTON1 or VK_XBUTTON2
    bool down;           // its press was swallowed: so is the release
};

// The mouse keys registered. The hook runs on the UI thread that installed
// it, the only one that registers keys, so the table needs no lock; the
// procedure carries no context, so it is the process's one table.
std::vector<MouseKey> mouseKeys;

bool isMouseKey(uint16_t vk) { return vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2; }

// The button of a button message, 0 for any other (moves, the wheel, the
// left and right buttons).
uint16_t buttonOf(WPARAM message, DWORD mouseData) {
    switch (message) {
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: return VK_MBUTTON;
    case WM_XBUTTONDOWN: case WM_XBUTTONUP: return HIWORD(mouseData) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2;
    default: return 0;
    }
}

uint32_t modifiersHeld() {
    auto held = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
    uint32_t mods = 0;
    if (held(VK_CONTROL)) mods |= MOD_CONTROL;
    if (held(VK_SHIFT)) mods |= MOD_SHIFT;
    if (held(VK_MENU)) mods |= MOD_ALT;
    if (held(VK_LWIN) || held(VK_RWIN)) mods |= MOD_WIN;
    return mods;
}

// Every mouse event of the desktop passes here while a mouse key is
// registered: moves and other buttons cost a copy and a compare; only a
// press of a bound button reads the modifiers.
LRESULT CALLBACK mouseKeyProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code < 0 || lParam == 0) return CallNextHookEx(nullptr, code, wParam, lParam);
    MSLLHOOKSTRUCT data;
    std::memcpy(&data, reinterpret_cast<const void*>(lParam), sizeof data);
    const uint16_t button = buttonOf(wParam, data.mouseData);
    if (!button) return CallNextHookEx(nullptr, code, wParam, lParam);
    const bool press = wParam == WM_MBUTTONDOWN || wParam == WM_XBUTTONDOWN;
    std::optional<uint32_t> mods;
    for (MouseKey& key : mouseKeys) {
        if (key.vk != button) continue;
        if (!press) {
            if (!key.down) continue;
            key.down = false;
            return 1;
        }
        if (!mods) mods = modifiersHeld();
        if (key.modifiers != *mods) continue;
        key.down = true;
        PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, static_cast<WPARAM>(key.id), 0);
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

Hotkeys::~Hotkeys() {
    for (int id : hotkeys_) UnregisterHotKey(nullptr, id);
    unregisterOverlayKeys();
    mouseHook_.reset();
    mouseKeys.clear();
}

Status Hotkeys::registerButton(uint64_t id, uint32_t modifiers, uint16_t vk) {
    for (const MouseKey& key : mouseKeys)
        if (key.id == id || (key.vk == vk && key.modifiers == modifiers))
            return Error("Hot key is already registered.");
    if (!mouseHook_) {
        SetLastError(ERROR_SUCCESS);
        mouseHook_.reset(SetWindowsHookExW(WH_MOUSE_LL, mouseKeyProc, GetModuleHandleW(nullptr), 0));
        if (!mouseHook_) return Error(LastErrorText());
    }
    mouseKeys.push_back({id, modifiers, vk, false});
    return std::nullopt;
}

Status Hotkeys::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    if (isMouseKey(vk)) return registerButton(id, modifiers, vk);
    if (!RegisterHotKey(nullptr, static_cast<int>(id), MOD_NOREPEAT | modifiers, vk))
        return Error(LastErrorText());
    hotkeys_.insert(static_cast<int>(id));
    return std::nullopt;
}

void Hotkeys::unregisterHotkey(uint64_t id) {
    if (hotkeys_.erase(static_cast<int>(id))) UnregisterHotKey(nullptr, static_cast<int>(id));
    std::erase_if(mouseKeys, [id](const MouseKey& key) { return key.id == id; });
    if (mouseKeys.empty()) mouseHook_.reset();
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
