#pragma once
// Every key the agent holds on the whole desktop, in one table, on the UI
// thread: which keys are registered follows the mode, so that no key is held
// longer than it is needed.
//   idle       the play key, the record key and the macro keys
//   recording  the stop key and the record key (which ends it)
//   playing    the stop key and the play key (which stops it), the play key
//              heard through the keyboard hook (see hearPlayKey) unless it
//              is a mouse button
//   overlay    the stop key
// The stop key is registered once more for every combination of Ctrl, Alt,
// Shift and Win it does not name: a registered key fires only with exactly
// its own modifiers, and a run that holds Ctrl (or a user who does) must
// still be able to stop.
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "agent/state.h"
#include "core/hotkeys/bindings.h"
#include "core/hotkeys/keys.h"
#include "platform/hotkeys.h"

namespace orvane::agent {

// WM_HOTKEY ids: the stop key keeps the seam's id 1.
inline constexpr uint64_t keyIdStop = platform::hotkeyStop;
inline constexpr uint64_t keyIdPlay = platform::hotkeyFirstFree;
inline constexpr uint64_t keyIdRecord = platform::hotkeyFirstFree + 1;
// The stop key with more modifiers: this plus the bits (hotkeymod) added.
inline constexpr uint64_t keyIdStopWithMore = 0x10;
inline constexpr uint64_t keyIdFirstMacro = 0x100;
inline constexpr uint64_t keyIdFirstProbe = 0xB000;

// Release: a key in hold mode that started the run went up.
enum class KeyAction { Stop, Play, Record, Macro, Release };

struct HotkeyPress {
    KeyAction action = KeyAction::Stop;
    hotkeys::Chord chord;
    std::string macro;  // KeyAction::Macro: the library name
    bool hold = false;  // the key is in hold mode: its run lasts while it is held
};

class GlobalKeys {
public:
    GlobalKeys(Agent& agent, platform::Hotkeys& hotkeys, hotkeys::Bindings bindings = hotkeys::Defaults())
        : agent_(agent), hotkeys_(hotkeys), bindings_(std::move(bindings)) {
        noteBindings();
    }
    GlobalKeys(const GlobalKeys&) = delete;
    GlobalKeys& operator=(const GlobalKeys&) = delete;

    // Registers the keys of the agent's current mode and gives up the rest.
    // A key that cannot be registered is left out and named in the last
    // error (once, until it registers again). False only when the mode needs
    // the stop key and it could not be had: a start then fails.
    bool follow();
    // The stop key for a start that has just set its mode.
    bool arm() { return follow(); }
    // Back to the idle keys unless the agent is busy again: a stop's clean-up
    // may come after the next start has already armed its keys.
    void releaseIfIdle();
    // Gives up every key (shutdown).
    void release();
    // Whether the stop key is registered.
    bool armed() const { return registered_.contains(keyIdStop); }

    // New bindings: each new key is registered (keys the current mode does
    // not use are registered and given back, to learn that they are free).
    // When one cannot be had, nothing changes and the error names it.
    Status change(const hotkeys::Bindings& next);
    // Bindings changed without a new key (a macro's key went with it).
    void reload(const hotkeys::Bindings& b);

    // What the key of a WM_HOTKEY id does; nothing for an id no longer bound.
    std::optional<HotkeyPress> pressed(uint64_t id) const;

    // While a run plays, its play key is heard through the keyboard hook
    // rather than registered: a registered key catches injected presses too
    // (RegisterHotKey and X's passive grabs both do), so a macro that plays
    // F6 would stop itself and its F6 would reach no program. The hook tells
    // the user's presses from the run's. On: the keyboard hook is in place.
    void hearPlayKey(bool on);
    // A keyboard hook record while the play key is heard: the user's own
    // press of it (not an auto-repeat), as a press of the key.
    std::optional<HotkeyPress> heard(uint32_t wmMessage, const platform::KeyboardRecord& rec);
    // Whether the key is down from a press that was heard (or from the press
    // of the hold key that started the run).
    bool heardDown(uint32_t vk) const { return heardDown_.contains(vk); }
    // A run started by a key in hold mode: its release, heard through the
    // keyboard hook, ends the run (heard() gives KeyAction::Release), and
    // until then its repeats and release are held back like the play key's.
    void holdUntilRelease(uint16_t vk) { holdKey_ = vk; }
    std::optional<uint16_t> holdKey() const { return holdKey_; }
    // While the page waits for a key press the idle keys are paused (see
    // KeyPause); the keys of the other modes stay.
    void pause(bool on);
    // Whether a press is the stop key, with any more modifiers on top.
    // Both asked by the keyboard hook at every press: inline, and most
    // presses answered by one bit.
    bool isStopKey(const hotkeys::Chord& chord) const {
        return stop_ && stop_->Vk == chord.Vk && (chord.Modifiers & stop_->Modifiers) == stop_->Modifiers;
    }
    // Whether this key is registered now (its presses are the agent's).
    bool holds(const hotkeys::Chord& chord) const {
        return chord.Vk < registeredVks_.size() && registeredVks_.test(chord.Vk) && registered(chord);
    }
    const hotkeys::Bindings& bindings() const { return bindings_; }
    std::string stopKeyName() const;

private:
    using Table = std::map<uint64_t, hotkeys::Chord>;
    // Every bound key by id; `mode` keeps only the ones that mode uses.
    Table keysOf(const hotkeys::Bindings& b, std::optional<Mode> mode) const;
    // The stop key of `keys` with more modifiers (none when it has no stop key).
    static Table withMoreModifiers(const Table& keys);
    // Registers what it can of them while the stop key is registered.
    void registerWithMore(const Table& more);
    void giveUpAllBut(const Table& want, Table* given);
    // Tells the platform which registered keys are in hold mode.
    void markHoldKeys();
    // Keep the answers of the hook-time questions (isStopKey, holds, heard)
    // in step with bindings_ and registered_.
    void noteBindings();
    void noteRegistered();
    bool registered(const hotkeys::Chord& chord) const;

    Agent& agent_;
    platform::Hotkeys& hotkeys_;
    // What the keyboard hook asks of every record, without walking a tree or
    // parsing a key's name there, near the object's start: which key codes
    // any registered key uses (a key outside it is held by no registered
    // key, so most records need no look at registered_), and the stop and
    // play chords of bindings_.
    std::bitset<256> registeredVks_;
    std::optional<hotkeys::Chord> stop_, play_;
    hotkeys::Bindings bindings_;
    Table registered_;
    std::set<uint64_t> failing_;  // ids whose registration failed and was reported
    bool hearing_ = false;
    bool paused_ = false;
    uint32_t userModifiers_ = 0;   // hotkeymod bits the user holds, as the hook saw them
    std::set<uint32_t> heardDown_;  // keys down whose press was heard
    std::optional<uint16_t> holdKey_;  // the hold key whose release ends the run
};

}  // namespace orvane::agent
