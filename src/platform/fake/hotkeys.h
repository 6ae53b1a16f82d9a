#pragma once
// The fake global keys: registered as Windows answers (one key per id, a key
// anyone holds is refused), pressed by tests as WM_HOTKEY to the loop. A key
// fires with exactly its modifiers, counting those held on the keyboard, and
// for injected presses too, as RegisterHotKey does.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/fake/keyboard.h"
#include "platform/fake/loop.h"
#include "platform/hotkeys.h"

namespace orvane::platform::fake {

struct HotkeyChord {
    uint32_t modifiers = 0;
    uint16_t vk = 0;
    auto operator<=>(const HotkeyChord&) const = default;
};

class Hotkeys final : public platform::Hotkeys {
public:
    Hotkeys(Loop& loop, Keyboard& keyboard) : loop_(loop), keyboard_(keyboard) {}

    // ---- knobs ----
    // The stop key (id 1) fails to register with this text.
    void failHotkey(std::optional<std::string> text);
    // Another program holds the key (or gives it up): registering it fails.
    void holdKeyElsewhere(uint32_t modifiers, uint16_t vk, bool held = true);
    // Both overlay keys fail to register with this text.
    void failOverlayKeys(std::optional<std::string> text);
    // What unheard() answers ("" for keys that fire).
    void hearNothing(std::string reason);

    // ---- what happened ----
    bool hotkeyRegistered();  // the stop key
    std::map<uint64_t, HotkeyChord> registeredKeys();
    bool overlayKeysRegistered();

    // ---- the user, on the UI thread ----
    void pressF8();  // WM_HOTKEY when registered
    // A key pressed while no window of the agent has the keyboard: reaches
    // the agent only as WM_HOTKEY, when registered as one (the keys the
    // agent registered; Enter and Esc while the overlay keys are). The
    // modifiers held on the keyboard count too.
    void pressKey(uint32_t vk, uint32_t modifiers = 0);
    // A press (user's or injected) on its way: when it is a registered key it
    // goes to the loop as WM_HOTKEY, and true says no program gets it.
    bool catches(uint16_t vk, uint32_t modifiers);

    // ---- the role ----
    Status registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) override;
    void unregisterHotkey(uint64_t id) override;
    void keepUntilRelease(uint64_t id, bool on) override;
    // The keys told to keep the keyboard until their release.
    std::set<uint64_t> keptUntilRelease();
    Status registerOverlayKeys() override;
    void unregisterOverlayKeys() override;
    std::string unheard() const override;

private:
    uint64_t idOf(uint32_t vk, uint32_t modifiers);

    Loop& loop_;
    Keyboard& keyboard_;
    mutable std::mutex m_;
    std::string unheard_;
    std::map<uint64_t, HotkeyChord> hotkeys_;
    std::set<HotkeyChord> heldElsewhere_;
    std::set<uint64_t> keepUntilRelease_;
    std::optional<std::string> hotkeyFailure_, overlayKeysFailure_;
    bool overlayKeys_ = false;
};

}  // namespace orvane::platform::fake
