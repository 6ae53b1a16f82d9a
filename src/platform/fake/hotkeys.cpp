/*
 * Keeps the table of registered chords and turns matching presses into wm::Hotkey messages on the
 * loop. A press comes in by pressKey, which looks the id up in a loop task, or by catches, which
 * the injector and the desktop ask before a key goes on to the focused program. Both add the
 * modifiers held on the shared Keyboard before they compare.
 */
#include "platform/fake/hotkeys.h"

#include "platform/input_codes.h"

namespace orvane::platform::fake {

void Hotkeys::failHotkey(std::optional<std::string> t) { std::lock_guard l(m_); hotkeyFailure_ = std::move(t); }

void Hotkeys::holdKeyElsewhere(uint32_t modifiers, uint16_t vk, bool held) {
    std::lock_guard l(m_);
    if (held)
        heldElsewhere_.insert({modifiers, vk});
    else
        heldElsewhere_.erase({modifiers, vk});
}

// Checked at registration, so overlay keys already registered stay so.
void Hotkeys::failOverlayKeys(std::optional<std::string> t) {
    std::lock_guard l(m_);
    overlayKeysFailure_ = std::move(t);
}

void Hotkeys::hearNothing(std::string reason) {
    std::lock_guard l(m_);
    unheard_ = std::move(reason);
}

std::string Hotkeys::unheard() const {
    std::lock_guard l(m_);
    return unheard_;
}

bool Hotkeys::hotkeyRegistered() { std::lock_guard l(m_); return hotkeys_.contains(hotkeyStop); }
std::map<uint64_t, HotkeyChord> Hotkeys::registeredKeys() { std::lock_guard l(m_); return hotkeys_; }
bool Hotkeys::overlayKeysRegistered() { std::lock_guard l(m_); return overlayKeys_; }

void Hotkeys::pressF8() { pressKey(vk::F8); }

void Hotkeys::pressKey(uint32_t key, uint32_t modifiers) {
    loop_.enqueue([this, key, modifiers] {
        // Posted at the front, so the hotkey is handled right after this task, ahead of input
        // queued in the meantime.
        if (const uint64_t id = idOf(key, modifiers)) loop_.postFirst(wm::Hotkey, id);
    });
}

bool Hotkeys::catches(uint16_t key, uint32_t modifiers) {
    std::lock_guard l(m_);
    // The match is exact: with Shift held on the keyboard, F8 pressed with modifiers 0 becomes
    // Shift+F8, which fires a key registered as Shift+F8 but not plain F8.
    const HotkeyChord pressed{modifiers | keyboard_.held(), key};
    for (const auto& [id, chord] : hotkeys_) {
        if (chord != pressed) continue;
        loop_.post(wm::Hotkey, id);
        return true;
    }
    return false;
}

// The id a press reaches the loop as, or 0.
uint64_t Hotkeys::idOf(uint32_t key, uint32_t modifiers) {
    std::lock_guard l(m_);
    uint64_t id = 0;
    const HotkeyChord pressed{modifiers | keyboard_.held(), static_cast<uint16_t>(key)};
    for (const auto& [registered, chord] : hotkeys_)
        if (chord == pressed) id = registered;
    if (key == vk::Return && overlayKeys_) id = hotkeyEnter;
    if (key == vk::Escape && overlayKeys_) id = hotkeyEscape;
    return id;
}

// As Windows answers: one key per id, and a key that anyone (this program
// under another id, or another program) holds is refused.
Status Hotkeys::registerHotkey(uint64_t id, uint32_t modifiers, uint16_t vk) {
    std::lock_guard l(m_);
    if (id == hotkeyStop && hotkeyFailure_) return Error(*hotkeyFailure_);
    const HotkeyChord chord{modifiers, vk};
    // An id in use is refused even for the same chord, so changing a key means unregistering it
    // first. If id 5 holds Ctrl+F8, id 6 is refused Ctrl+F8 but may take Shift+F8.
    bool taken = hotkeys_.contains(id) || heldElsewhere_.contains(chord);
    for (const auto& [other, held] : hotkeys_) taken = taken || held == chord;
    if (taken) return Error("Hot key is already registered.");
    hotkeys_[id] = chord;
    return std::nullopt;
}

void Hotkeys::unregisterHotkey(uint64_t id) {
    std::lock_guard l(m_);
    hotkeys_.erase(id);
    // Dropped with the key, so the id starts without the mark when it is registered again.
    keepUntilRelease_.erase(id);
}

void Hotkeys::keepUntilRelease(uint64_t id, bool on) {
    std::lock_guard l(m_);
    // Turning this on for an unregistered id records nothing, which keeps the marked ids a subset
    // of the registered ones.
    if (on && hotkeys_.contains(id))
        keepUntilRelease_.insert(id);
    else
        keepUntilRelease_.erase(id);
}

std::set<uint64_t> Hotkeys::keptUntilRelease() { std::lock_guard l(m_); return keepUntilRelease_; }

Status Hotkeys::registerOverlayKeys() {
    std::lock_guard l(m_);
    if (overlayKeysFailure_) return Error(*overlayKeysFailure_);
    if (overlayKeys_) return Error("Hot key is already registered.");
    overlayKeys_ = true;
    return std::nullopt;
}

void Hotkeys::unregisterOverlayKeys() { std::lock_guard l(m_); overlayKeys_ = false; }

}  // namespace orvane::platform::fake
