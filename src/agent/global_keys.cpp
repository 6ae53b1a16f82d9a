/*
 * Turns the bindings and the agent's mode into a table of id and chord, and brings the desktop
 * registrations into line with it. registered_ mirrors what the platform holds, so every path that
 * registers or gives up a key updates it and then calls noteRegistered(), which keeps the keyboard
 * hook's quick lookup true. Keys are given up before others are registered, so a chord that moves
 * to another id is free by then. Presses come back in two ways: pressed() maps a registered id to
 * its action, and heard() finds the play key or a hold key's release in hook records during a run.
 */
#include "agent/global_keys.h"

#include "platform/desktop.h"
#include "platform/input_codes.h"

namespace orvane::agent {
namespace {

namespace mod = platform::hotkeymod;
// Chord modifiers go to registerHotkey unconverted and are mixed with the platform's bits below,
// so both sets must have the same values.
static_assert(hotkeys::ModAlt == mod::Alt && hotkeys::ModCtrl == mod::Control &&
              hotkeys::ModShift == mod::Shift && hotkeys::ModWin == mod::Win);

// An action without a binding and a key name that does not parse both give nothing, so callers
// leave the key out in either case.
std::optional<hotkeys::Chord> chordOf(const hotkeys::Bindings& b, const char* action) {
    auto it = b.Actions.find(action);
    if (it == b.Actions.end()) return std::nullopt;
    return hotkeys::ParseKey(it->second);
}

// Without a mode every key counts, which is how change() gets the full list to try. Pausing
// matters in idle only, so it cannot take the stop key from a run.
bool uses(std::optional<Mode> mode, uint64_t id, bool hearing, bool paused) {
    if (!mode) return true;
    switch (*mode) {
    case Mode::Idle: return id != keyIdStop && !paused;
    case Mode::Recording: return id == keyIdStop || id == keyIdRecord;
    case Mode::Playing: return id == keyIdStop || (id == keyIdPlay && !hearing);
    case Mode::Overlay: return id == keyIdStop;
    }
    return false;
}

}  // namespace

GlobalKeys::Table GlobalKeys::keysOf(const hotkeys::Bindings& b, std::optional<Mode> mode) const {
    Table all;
    if (auto c = chordOf(b, "stop")) all[keyIdStop] = *c;
    if (auto c = chordOf(b, "play")) all[keyIdPlay] = *c;
    if (auto c = chordOf(b, "record")) all[keyIdRecord] = *c;
    // A macro's id is its position in b.Macros, and it advances even past a key that does not
    // parse: the third macro is 0x102 whatever the second one holds. pressed() and markHoldKeys()
    // count back the same way.
    uint64_t id = keyIdFirstMacro;
    for (const auto& [name, key] : b.Macros) {
        if (auto c = hotkeys::ParseKey(key)) all[id] = *c;
        ++id;
    }
    // A mouse button is never heard through the keyboard hook: a mouse play
    // key stays registered while a run plays.
    std::erase_if(all, [&](const auto& item) {
        return !uses(mode, item.first, hearing_ && !hotkeys::IsMouseButton(item.second.Vk), paused_);
    });
    return all;
}

GlobalKeys::Table GlobalKeys::withMoreModifiers(const Table& keys) {
    Table more;
    auto stop = keys.find(keyIdStop);
    if (stop == keys.end()) return more;
    const hotkeys::Chord& own = stop->second;
    constexpr uint32_t all = mod::Alt | mod::Control | mod::Shift | mod::Win;
    // Counts through every value up to the four bits joined and skips those that overlap the stop
    // key's own. With the bits 1, 2, 4 and 8, a bare stop key gets 15 entries and one that names
    // Ctrl gets 7.
    for (uint32_t extra = 1; extra <= all; ++extra)
        if (!(extra & own.Modifiers)) more[keyIdStopWithMore + extra] = {own.Modifiers | extra, own.Vk};
    return more;
}

// Best effort: another program may hold Ctrl+F8 while F8 is free. The stop
// key itself is what a start needs; a combination taken elsewhere is tried
// again at the next change of mode.
void GlobalKeys::registerWithMore(const Table& more) {
    if (!armed()) return;
    for (const auto& [id, chord] : more) {
        if (registered_.contains(id)) continue;
        // An empty Status is success. A refusal is neither reported nor kept in failing_.
        if (!hotkeys_.registerHotkey(id, chord.Modifiers, chord.Vk)) registered_[id] = chord;
    }
}

void GlobalKeys::giveUpAllBut(const Table& want, Table* given) {
    for (auto it = registered_.begin(); it != registered_.end();) {
        auto w = want.find(it->first);
        // The id alone is not enough: a play key changed from F6 to F7 keeps its id, and the old
        // chord must go before the new one is registered.
        if (w != want.end() && w->second == it->second) {
            ++it;
            continue;
        }
        hotkeys_.unregisterHotkey(it->first);
        // Copied before the erase, which ends the entry's life; change() needs it to restore the
        // key.
        if (given) given->insert(*it);
        it = registered_.erase(it);
    }
}

bool GlobalKeys::follow() {
    const Table want = keysOf(bindings_, agent_.mode());
    const Table more = withMoreModifiers(want);
    Table kept = want;
    kept.insert(more.begin(), more.end());
    giveUpAllBut(kept, nullptr);
    // Starts true when the table has no stop key, as in idle; otherwise only a held stop key makes
    // it true.
    bool stopHeld = !want.contains(keyIdStop);
    for (const auto& [id, chord] : want) {
        if (registered_.contains(id)) {
            stopHeld = stopHeld || id == keyIdStop;
            continue;
        }
        if (auto err = hotkeys_.registerHotkey(id, chord.Modifiers, chord.Vk)) {
            // The stop key's failure fails the start: always worth the message.
            if (failing_.insert(id).second || id == keyIdStop)
                agent_.markErr(Error(hotkeys::KeyName(chord) + " 단축키 등록 실패: " + err->message()));
            continue;
        }
        // Forgets the earlier failure, so that a later one is reported again.
        failing_.erase(id);
        registered_[id] = chord;
        stopHeld = stopHeld || id == keyIdStop;
    }
    // Comes after the loop because registerWithMore() does nothing until the stop key is
    // registered.
    registerWithMore(more);
    markHoldKeys();
    noteRegistered();
    return stopHeld;
}

void GlobalKeys::markHoldKeys() {
    for (const auto& [id, chord] : registered_) {
        bool hold = id == keyIdPlay && bindings_.PlayHold;
        if (id >= keyIdFirstMacro && id - keyIdFirstMacro < bindings_.Macros.size())
            hold = bindings_.HoldMacros.contains(
                std::next(bindings_.Macros.begin(), static_cast<long>(id - keyIdFirstMacro))->first);
        // Sent for false too: hold mode can be switched off while the key itself stays registered.
        hotkeys_.keepUntilRelease(id, hold);
    }
}

void GlobalKeys::releaseIfIdle() {
    if (agent_.mode() != Mode::Idle) return;
    holdKey_.reset();  // a hold start that never ran
    follow();
}

void GlobalKeys::release() {
    // An empty table matches nothing, so every registration goes.
    giveUpAllBut({}, nullptr);
    noteRegistered();
}

Status GlobalKeys::change(const hotkeys::Bindings& next) {
    const Table want = keysOf(next, agent_.mode());
    const Table more = withMoreModifiers(want);
    Table kept = want, given, added;
    kept.insert(more.begin(), more.end());
    giveUpAllBut(kept, &given);
    Status refused;
    uint64_t probe = keyIdFirstProbe;
    std::vector<uint64_t> probes;
    // Walks all the new keys, not just this mode's. A key not in use now is tried under a passing
    // id, the first under 0xB000 and the next under 0xB001, so that pressed() never finds it in
    // registered_.
    for (const auto& [id, chord] : keysOf(next, std::nullopt)) {
        if (registered_.contains(id)) continue;
        const bool keep = want.contains(id);
        const uint64_t as = keep ? id : probe++;
        if (auto err = hotkeys_.registerHotkey(as, chord.Modifiers, chord.Vk)) {
            refused = Error(hotkeys::KeyName(chord) +
                            " 키는 다른 프로그램이 쓰고 있어서 지정할 수 없어요 (" + err->message() + ")");
            break;
        }
        added[as] = chord;
        if (!keep) probes.push_back(as);
    }
    // Done whether or not a key was refused. Erasing the probes from added keeps them from being
    // given up twice below and from reaching registered_.
    for (uint64_t id : probes) {
        hotkeys_.unregisterHotkey(id);
        added.erase(id);
    }
    if (refused) {
        // The new keys go first, since one may hold a chord that an old key needs back. An old key
        // that cannot be had again stays out of registered_, and a later follow() that wants it
        // tries once more.
        for (const auto& [id, chord] : added) hotkeys_.unregisterHotkey(id);
        for (const auto& [id, chord] : given)
            if (!hotkeys_.registerHotkey(id, chord.Modifiers, chord.Vk)) registered_[id] = chord;
        noteRegistered();
        return refused;
    }
    registered_.merge(added);
    // Must precede noteBindings() and markHoldKeys(), which both read bindings_.
    bindings_ = next;
    noteBindings();
    failing_.clear();
    registerWithMore(more);
    markHoldKeys();
    noteRegistered();
    return std::nullopt;
}

void GlobalKeys::reload(const hotkeys::Bindings& b) {
    bindings_ = b;
    noteBindings();
    // Removing the first macro moves the second from 0x101 to 0x100; follow() sees the changed
    // chords and registers it under its new id.
    follow();
}

void GlobalKeys::noteBindings() {
    stop_ = chordOf(bindings_, "stop");
    play_ = chordOf(bindings_, "play");
}

void GlobalKeys::noteRegistered() {
    // Rebuilt whole because several ids share a key code, such as the stop key and its
    // combinations: clearing one bit for one id could hide the others.
    registeredVks_.reset();
    for (const auto& [id, chord] : registered_)
        if (chord.Vk < registeredVks_.size()) registeredVks_.set(chord.Vk);
}

std::optional<HotkeyPress> GlobalKeys::pressed(uint64_t id) const {
    auto reg = registered_.find(id);
    if (reg == registered_.end()) return std::nullopt;
    // Stop is the default, so the ids of the stop key with more modifiers need no case of their
    // own.
    HotkeyPress press{KeyAction::Stop, reg->second, {}};
    if (id == keyIdPlay) press.action = KeyAction::Play;
    press.hold = id == keyIdPlay && bindings_.PlayHold;
    if (id == keyIdRecord) press.action = KeyAction::Record;
    if (id >= keyIdFirstMacro && id - keyIdFirstMacro < bindings_.Macros.size()) {
        press.action = KeyAction::Macro;
        press.macro = std::next(bindings_.Macros.begin(), static_cast<long>(id - keyIdFirstMacro))->first;
        press.hold = bindings_.HoldMacros.contains(press.macro);
    }
    return press;
}

void GlobalKeys::pause(bool on) {
    paused_ = on;
    follow();
}

void GlobalKeys::hearPlayKey(bool on) {
    // Only sets the flag; the play key's registration changes at the next follow().
    hearing_ = on;
    userModifiers_ = 0;
    heardDown_.clear();
    if (!on) holdKey_.reset();
    try {
        // The hold key is already down when the run starts, so its repeats must not pass for a new
        // press. This needs holdUntilRelease() to have been called before.
        if (on && holdKey_) heardDown_.insert(*holdKey_);
    } catch (...) {
    }
}

std::optional<HotkeyPress> GlobalKeys::heard(uint32_t message, const platform::KeyboardRecord& rec) {
    namespace wm = platform::wm;
    if (!hearing_ || (rec.flags & platform::hookflag::KeyInjected)) return std::nullopt;
    const bool down = message == wm::KeyDown || message == wm::SysKeyDown;
    const bool up = message == wm::KeyUp || message == wm::SysKeyUp;
    if (up && holdKey_ && *holdKey_ == rec.vkCode) {
        holdKey_.reset();
        heardDown_.erase(rec.vkCode);
        // Matched by key code alone, whatever modifiers are down, so letting go of Ctrl first does
        // not hide the release.
        return HotkeyPress{KeyAction::Release, {0, static_cast<uint16_t>(rec.vkCode)}, {}};
    }
    if (const uint32_t bit = hotkeys::ModifierBitOf(rec.vkCode)) {
        if (down) userModifiers_ |= bit;
        if (up) userModifiers_ &= ~bit;
        return std::nullopt;
    }
    if (up) heardDown_.erase(rec.vkCode);
    // The modifiers must match exactly: with F6 as the play key, Ctrl+F6 is not a press of it.
    if (!down || !play_ || play_->Vk != rec.vkCode || play_->Modifiers != userModifiers_) return std::nullopt;
    if (heardDown_.contains(rec.vkCode)) return std::nullopt;  // held down: a repeat
    try {
        heardDown_.insert(rec.vkCode);
    } catch (...) {
    }
    return HotkeyPress{KeyAction::Play, *play_, {}};
}

bool GlobalKeys::registered(const hotkeys::Chord& chord) const {
    for (const auto& [id, held] : registered_)
        if (held == chord) return true;
    return false;
}

std::string GlobalKeys::stopKeyName() const {
    auto it = bindings_.Actions.find("stop");
    return it == bindings_.Actions.end() ? "" : it->second;
}

}  // namespace orvane::agent
