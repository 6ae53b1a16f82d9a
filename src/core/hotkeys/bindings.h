#pragma once
// Which key does what: the three actions ("play", "record", "stop") and a key
// per saved macro, with the checks every change passes.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/jsonio/json.h"
#include "core/result.h"

namespace orvane::hotkeys {

inline constexpr std::array<std::string_view, 3> ActionNames = {"play", "record", "stop"};

struct Bindings {
    // Every action, its key name; "" = no key.
    std::map<std::string, std::string, std::less<>> Actions;
    // Library name -> key name (never "").
    std::map<std::string, std::string, std::less<>> Macros;
    // Hold mode ("hold" rather than "toggle"): the run lasts while the key is
    // held. For the play key, and for the macros named (each has a key).
    bool PlayHold = false;
    std::set<std::string, std::less<>> HoldMacros;
    bool operator==(const Bindings&) const = default;
};

// Drops the hold mode of macros that have no key any more (deleted, or their
// key cleared).
void DropStaleModes(Bindings& b);

// play F6, record none, stop F8, no macro keys.
Bindings Defaults();

// Every key name known, no key used twice, a stop key present, a hold mode
// only on a key without modifiers (a run holds its first input while a
// modifier is down) that is not a mouse button, and no other key on the stop
// key's own key (the stop key works whatever modifiers are
// held, so Ctrl+F8 beside the stop key F8 would stop instead).
Status Check(const Bindings& b);

// What a key would take from the user while the agent is idle: typing (a
// letter, digit or numpad digit alone or with Shift only) or a system
// shortcut (Ctrl+C, Alt+F4, Win+L, ...), as a short Korean explanation;
// nothing for a key that is fine to hold.
std::optional<std::string> StolenUse(std::string_view key);
// Every bound key that StolenUse names, key -> explanation (a file may bind
// such keys; only new ones are refused).
std::map<std::string, std::string> Warnings(const Bindings& b);

// A change as POST /api/hotkeys sends it ({"hotkeys":{...},"macros":{...},
// "modes":{"play":"hold"|"toggle","macros":{NAME:"hold"|"toggle"}}}, any
// subset) merged into `current`; "" clears a key (and its mode). A macro name must be one of
// `library` (checked only for names given a key). A key given anew must not
// steal typing or a system shortcut. The result passed Check.
Result<Bindings> Merge(const Bindings& current, const jsonio::Json& body,
                       const std::vector<std::string>& library);

// {"hotkeys":{"play":…,"record":…,"stop":…},"macros":{…}}, and "modes" with
// the hold modes only when there is one ("toggle" is never written).
jsonio::OJson ToJson(const Bindings& b);
// Reads what ToJson wrote (a file's copy); the result passed Check. A key on
// the stop key's own key is dropped (the stop key wins) and named in
// `dropped`, when given.
Result<Bindings> FromJson(const jsonio::Json& v, std::vector<std::string>* dropped = nullptr);

}  // namespace orvane::hotkeys
