#pragma once
// Which key does what: the three actions ("play", "record", "stop") and a key
// per saved macro, with the checks every change passes.
#include <array>
#include <map>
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
    bool operator==(const Bindings&) const = default;
};

// play F6, record none, stop F8, no macro keys.
Bindings Defaults();

// Every key name known, no key used twice, a stop key present.
Status Check(const Bindings& b);

// A change as POST /api/hotkeys sends it ({"hotkeys":{...},"macros":{...}},
// any subset) merged into `current`; "" clears. A macro name must be one of
// `library` (checked only for names given a key). The result passed Check.
Result<Bindings> Merge(const Bindings& current, const jsonio::Json& body,
                       const std::vector<std::string>& library);

// {"hotkeys":{"play":…,"record":…,"stop":…},"macros":{…}}
jsonio::OJson ToJson(const Bindings& b);
// Reads what ToJson wrote (a file's copy); the result passed Check.
Result<Bindings> FromJson(const jsonio::Json& v);

}  // namespace orvane::hotkeys
