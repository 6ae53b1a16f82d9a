/*
 * Builds and checks the table that says which key triggers which action or macro. Merge and
 * FromJson copy JSON members into a Bindings through the same walker, which accepts only string
 * values, then hand the table to Check, so a table is returned only if it passed as a whole. Rules
 * about a single entry can be applied while reading, but rules across entries, such as no key used
 * twice, wait until all entries are in place. Failures travel as the error in a Status, where
 * nullopt means success.
 */
#include "core/hotkeys/bindings.h"

#include <algorithm>
#include <set>

#include "core/hotkeys/keys.h"
#include "core/profiles/profiles.h"
#include "core/text/format.h"

namespace orvane::hotkeys {
namespace {

using jsonio::Json;

bool KnownAction(std::string_view name) {
    return std::find(ActionNames.begin(), ActionNames.end(), name) != ActionNames.end();
}

// An empty name passes because it means "no key"; callers that need a key test for empty
// themselves.
Status KnownKey(const std::string& name) {
    if (name.empty() || ParseKey(name)) return std::nullopt;
    return Error("알 수 없는 키 이름이에요: " + text::Quote(name));
}

// The members of an object whose values must all be strings.
Status EachString(const Json* v, std::string_view what,
                  const std::function<Status(const std::string&, const std::string&)>& each) {
    // Member gives nullptr for an absent or null member, so a change may leave out either group.
    if (!v) return std::nullopt;
    if (!v->is_object())
        return Error("json: \"" + std::string(what) + "\" must be an object, not " + v->type_name());
    for (const auto& [key, value] : v->items()) {
        if (!value.is_string())
            return Error("json: \"" + std::string(what) + "\" values must be strings, not " +
                         value.type_name());
        // The first error ends the walk, and entries before it have already been applied to the
        // target.
        if (auto err = each(key, value.get<std::string>())) return err;
    }
    return std::nullopt;
}

Status MergeActions(Bindings& b, const Json* v) {
    return EachString(v, "hotkeys", [&](const std::string& action, const std::string& key) -> Status {
        if (!KnownAction(action)) return Error("알 수 없는 단축키 동작이에요: " + text::Quote(action));
        if (auto err = KnownKey(key)) return err;
        // "" is stored rather than erased, because Check wants all three actions present.
        b.Actions[action] = key;
        return std::nullopt;
    });
}

Status MergeMacros(Bindings& b, const Json* v, const std::vector<std::string>& library) {
    return EachString(v, "macros", [&](const std::string& given, const std::string& key) -> Status {
        // From here on the validated name, not the given one, is used for both the library search
        // and the table.
        auto name = profiles::ValidateName(given);
        if (!name) return name.error();
        // Clearing comes before the library test, so a key can still be taken off a macro that has
        // left the library.
        if (key.empty()) {
            b.Macros.erase(*name);
            return std::nullopt;
        }
        if (auto err = KnownKey(key)) return err;
        if (std::find(library.begin(), library.end(), *name) == library.end())
            return Error("라이브러리에 없는 매크로예요: " + text::Quote(*name));
        b.Macros[*name] = key;
        return std::nullopt;
    });
}

}  // namespace

Bindings Defaults() {
    Bindings b;
    b.Actions = {{"play", "F6"}, {"record", ""}, {"stop", "F8"}};
    return b;
}

Status Check(const Bindings& b) {
    // Comparing text is enough to find duplicates, since ParseKey accepts just one spelling per
    // chord. The views point into `b`, which does not change during the call.
    std::set<std::string_view> used;
    auto take = [&](const std::string& key) -> Status {
        if (auto err = KnownKey(key)) return err;
        // Empty keys skip the set, so play and record may both go without a key.
        if (key.empty() || used.insert(key).second) return std::nullopt;
        return Error(key + " 키를 두 곳에 지정할 수 없어요");
    };
    for (std::string_view action : ActionNames) {
        auto it = b.Actions.find(action);
        if (it == b.Actions.end()) return Error("알 수 없는 단축키 동작이에요");
        if (auto err = take(it->second)) return err;
    }
    // The loop found all three names, so a different size means there is an extra, unknown action.
    if (b.Actions.size() != ActionNames.size()) return Error("알 수 없는 단축키 동작이에요");
    if (b.Actions.at("stop").empty()) return Error("긴급 중지 단축키는 비워 둘 수 없어요");
    for (const auto& [name, key] : b.Macros) {
        if (key.empty()) return Error("알 수 없는 키 이름이에요: \"\"");
        if (auto err = take(key)) return err;
    }
    return std::nullopt;
}

Result<Bindings> Merge(const Bindings& current, const Json& body,
                       const std::vector<std::string>& library) {
    if (auto err = jsonio::ExpectObject(body, "hotkeysBody")) return *err;
    // Changes go into a copy, so a failed merge leaves `current` as it was. Duplicates are looked
    // for only at the end: with play on F6 and stop on F8, a body that swaps the two passes.
    Bindings b = current;
    if (auto err = MergeActions(b, jsonio::Member(body, "hotkeys"))) return *err;
    if (auto err = MergeMacros(b, jsonio::Member(body, "macros"), library)) return *err;
    if (auto err = Check(b)) return *err;
    return b;
}

jsonio::OJson ToJson(const Bindings& b) {
    jsonio::OJson actions = jsonio::OJson::object();
    for (std::string_view action : ActionNames) {
        auto it = b.Actions.find(action);
        actions[std::string(action)] = it == b.Actions.end() ? "" : it->second;
    }
    jsonio::OJson macros = jsonio::OJson::object();
    for (const auto& [name, key] : b.Macros) macros[name] = key;  // ascending names
    return jsonio::OJson{{"hotkeys", actions}, {"macros", macros}};
}

Result<Bindings> FromJson(const Json& v) {
    // Starts empty, not from Defaults, so a document that lacks an action fails in Check.
    Bindings b;
    if (auto err = jsonio::ExpectObject(v, "hotkeys")) return *err;
    if (auto err = MergeActions(b, jsonio::Member(v, "hotkeys"))) return *err;
    // Macro entries are taken as they stand here; Check afterwards refuses empty, unknown or
    // repeated keys.
    auto keep = [&](const std::string& name, const std::string& key) -> Status {
        b.Macros[name] = key;
        return std::nullopt;
    };
    if (auto err = EachString(jsonio::Member(v, "macros"), "macros", keep)) return *err;
    if (auto err = Check(b)) return *err;
    return b;
}

}  // namespace orvane::hotkeys
