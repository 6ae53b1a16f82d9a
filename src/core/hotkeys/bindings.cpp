/*
 * Turns requested or stored JSON into a set of key bindings in which no two entries fight over a
 * key, and writes such a set back out. Merge, for a request, edits a copy of the current bindings,
 * while FromJson, for a file, fills an empty one; both go through the same helpers in the order
 * actions, macros, modes, and both end in Check. The two paths differ in strictness: a request is
 * refused for a newly given key that steals typing, whereas a file keeps such a key and Warnings
 * reports it. An empty Status means success throughout, and nothing is remembered between calls.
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

constexpr uint16_t VkMButton = 0x04;

// Browsers and editors use the middle button alone (opening links, pasting,
// scrolling), so it is a key only with a modifier.
Status KnownKey(const std::string& name) {
    // An empty name passes because it means "no key", so callers that need a key, such as Check
    // for the stop action, test for emptiness themselves.
    if (name.empty()) return std::nullopt;
    auto chord = ParseKey(name);
    if (!chord) return Error("알 수 없는 키 이름이에요: " + text::Quote(name));
    if (chord->Vk == VkMButton && chord->Modifiers == 0)
        return Error("마우스 가운데 버튼은 브라우저와 편집기에서 쓰는 버튼이라 혼자서는 지정할 수 없어요. "
                     "Ctrl, Alt, Shift 또는 Win과 함께 지정해 주세요");
    return std::nullopt;
}

// A key given anew (not the one the binding has now) that takes typing or a
// system shortcut from the user is refused.
Status NewKeyUsable(const std::string& key, const std::string* now) {
    // The comparison is on the text of the name. It lets a page send back all its bindings
    // unchanged even when one of them, loaded from a file, would be refused as a new key.
    if (now && *now == key) return std::nullopt;
    auto use = StolenUse(key);
    if (!use) return std::nullopt;
    return Error(key + " 키는 단축키로 지정할 수 없어요. " + *use);
}

constexpr uint16_t VkNum0 = 0x60, VkF4 = 0x73;

bool TypesText(const Chord& c) {
    // Letters and digits have virtual-key codes equal to their ASCII codes, and the numpad digits
    // run from 0x60 to 0x69.
    const uint16_t vk = c.Vk;
    const bool text = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= VkNum0 && vk <= VkNum0 + 9);
    // Masking out Shift treats A and Shift+A alike as typing. Ctrl+A leaves the Ctrl bit set, so
    // it is not typing and is left to the shortcut table.
    return text && (c.Modifiers & ~ModShift) == 0;
}

struct Shortcut {
    uint32_t modifiers;
    uint16_t vk;
    std::string_view use;
};
// StolenUse compares modifiers exactly, so an entry covers just its own combination: Ctrl+C is
// listed, and Ctrl+Shift+C does not match it.
constexpr Shortcut kSystemShortcuts[] = {
    {ModCtrl, 'C', "복사"},      {ModCtrl, 'V', "붙여넣기"},  {ModCtrl, 'X', "잘라내기"},
    {ModCtrl, 'Z', "실행 취소"}, {ModCtrl, 'Y', "다시 실행"}, {ModCtrl, 'A', "모두 선택"},
    {ModCtrl, 'S', "저장"},      {ModAlt, VkF4, "창 닫기"},   {ModWin, 'L', "화면 잠금"},
    {ModWin, 'D', "바탕 화면 보기"},
};

// Whether `key` is another binding on the stop key's own key.
bool OnStopKey(const Bindings& b, std::string_view key) {
    auto stop = b.Actions.find("stop");
    // A name equal to the stop key's is not reported here. Check passes in the stop key itself
    // among the used keys, and a second binding with the same name is caught by its duplicate
    // test.
    if (stop == b.Actions.end() || stop->second == key) return false;
    auto s = ParseKey(stop->second), k = ParseKey(key);
    // Modifiers are left out of the comparison: with stop on F8, Ctrl+F8 has the same Vk and
    // counts as a clash.
    return s && k && s->Vk == k->Vk;
}

// A file's bindings on the stop key's own key go: the stop key wins.
void DropOnStopKey(Bindings& b, std::vector<std::string>* dropped) {
    auto drop = [&](const std::string& key) {
        if (!OnStopKey(b, key)) return false;
        // The name is copied before the caller clears or erases the string that `key` refers to.
        if (dropped) dropped->push_back(key);
        return true;
    };
    // An action is cleared, not erased, because Check wants every action present. A macro is
    // erased instead, since Macros may not hold an empty key.
    for (auto& [action, key] : b.Actions)
        if (action != "stop" && drop(key)) key.clear();
    std::erase_if(b.Macros, [&](const auto& item) { return drop(item.second); });
}

// The members of an object whose values must all be strings.
Status EachString(const Json* v, std::string_view what,
                  const std::function<Status(const std::string&, const std::string&)>& each) {
    // An absent member is no error and changes nothing, which is what lets a request send any
    // subset.
    if (!v) return std::nullopt;
    if (!v->is_object())
        return Error("json: \"" + std::string(what) + "\" must be an object, not " + v->type_name());
    for (const auto& [key, value] : v->items()) {
        if (!value.is_string())
            return Error("json: \"" + std::string(what) + "\" values must be strings, not " +
                         value.type_name());
        // Stops at the first error, with earlier members already applied. Callers therefore work
        // on a local Bindings that is discarded on failure.
        if (auto err = each(key, value.get<std::string>())) return err;
    }
    return std::nullopt;
}

// `fresh`: the keys come from a request, which may not bind new keys that
// steal typing or a system shortcut.
Status MergeActions(Bindings& b, const Json* v, bool fresh) {
    return EachString(v, "hotkeys", [&](const std::string& action, const std::string& key) -> Status {
        if (!KnownAction(action)) return Error("알 수 없는 단축키 동작이에요: " + text::Quote(action));
        if (auto err = KnownKey(key)) return err;
        auto now = b.Actions.find(action);
        if (fresh)
            if (auto err = NewKeyUsable(key, now == b.Actions.end() ? nullptr : &now->second)) return err;
        // Duplicates are not looked for here, since a later member may resolve them: play going
        // from F6 to F7 while record goes from F7 to F6 clashes halfway but is fine at the end,
        // when Check runs.
        b.Actions[action] = key;
        return std::nullopt;
    });
}

Status MergeMacros(Bindings& b, const Json* v, const std::vector<std::string>& library) {
    return EachString(v, "macros", [&](const std::string& given, const std::string& key) -> Status {
        auto name = profiles::ValidateName(given);
        if (!name) return name.error();
        // Clearing comes before the library lookup, so the key of a macro that has left the
        // library can still be removed.
        if (key.empty()) {
            b.Macros.erase(*name);
            return std::nullopt;
        }
        if (auto err = KnownKey(key)) return err;
        if (std::find(library.begin(), library.end(), *name) == library.end())
            return Error("라이브러리에 없는 매크로예요: " + text::Quote(*name));
        auto now = b.Macros.find(*name);
        // `now` is this macro's own key, so a typing key moved over from another macro counts as
        // new and is refused.
        if (auto err = NewKeyUsable(key, now == b.Macros.end() ? nullptr : &now->second)) return err;
        b.Macros[*name] = key;
        return std::nullopt;
    });
}

constexpr std::string_view kHold = "hold", kToggle = "toggle";

Result<bool> ModeValue(const Json& v) {
    if (v.is_string() && v.get<std::string>() == kHold) return true;
    if (v.is_string() && v.get<std::string>() == kToggle) return false;
    return Error("단축키 모드는 \"toggle\" 또는 \"hold\"여야 해요");
}

// `file`: a file's copy, whose modes of macros without a key (dropped at
// load) go quietly.
Status MergeModes(Bindings& b, const Json* v, bool file) {
    if (!v) return std::nullopt;
    if (!v->is_object()) return Error(std::string("json: \"modes\" must be an object, not ") + v->type_name());
    for (const auto& [key, value] : v->items()) {
        if (key == "play") {
            auto hold = ModeValue(value);
            if (!hold) return hold.error();
            b.PlayHold = *hold;
        } else if (key == "macros") {
            if (!value.is_object())
                return Error(std::string("json: \"modes.macros\" must be an object, not ") + value.type_name());
            for (const auto& [name, mode] : value.items()) {
                auto hold = ModeValue(mode);
                if (!hold) return hold.error();
                if (!*hold) {
                    // Toggle is the absence of an entry, so erasing a name that was never held, or
                    // has no key, is harmless.
                    b.HoldMacros.erase(name);
                } else if (!b.Macros.contains(name)) {
                    if (file) continue;
                    return Error("단축키가 없는 매크로예요: " + text::Quote(name));
                } else {
                    b.HoldMacros.insert(name);
                }
            }
        } else {
            return Error("알 수 없는 단축키 모드예요: " + text::Quote(key));
        }
    }
    return std::nullopt;
}

// A hold key must be a plain key of the keyboard.
Status HoldUsable(const std::string& key) {
    auto c = ParseKey(key);
    // An empty or unreadable name passes here; reporting it is left to the KnownKey call that
    // Check makes for each key.
    if (!c) return std::nullopt;
    if (c->Modifiers)
        return Error(key + " 키는 누르고 있는 동안만 모드로 쓸 수 없어요. 실행은 Ctrl, Alt, Shift, Win이 "
                           "눌려 있는 동안 첫 입력을 기다리니, 조합키 없는 키를 지정해 주세요");
    if (IsMouseButton(c->Vk)) return Error(key + " 버튼은 누르고 있는 동안만 모드로 쓸 수 없어요");
    return std::nullopt;
}

}  // namespace

void DropStaleModes(Bindings& b) {
    std::erase_if(b.HoldMacros, [&](const std::string& name) { return !b.Macros.contains(name); });
}

Bindings Defaults() {
    Bindings b;
    b.Actions = {{"play", "F6"}, {"record", ""}, {"stop", "F8"}};
    return b;
}

Status Check(const Bindings& b) {
    // The views point at the strings inside `b`, so `take` must be given references to its stored
    // keys, not temporaries.
    std::set<std::string_view> used;
    auto take = [&](const std::string& key) -> Status {
        if (auto err = KnownKey(key)) return err;
        // Empty keys are not recorded, so several actions without a key do not count as
        // duplicates.
        if (key.empty() || used.insert(key).second) return std::nullopt;
        return Error(key + " 키를 두 곳에 지정할 수 없어요");
    };
    for (std::string_view action : ActionNames) {
        auto it = b.Actions.find(action);
        if (it == b.Actions.end()) return Error("알 수 없는 단축키 동작이에요");
        if (auto err = take(it->second)) return err;
    }
    // The loop above found each known name, so a different size means the map holds an extra,
    // unknown action.
    if (b.Actions.size() != ActionNames.size()) return Error("알 수 없는 단축키 동작이에요");
    if (b.Actions.at("stop").empty()) return Error("긴급 중지 단축키는 비워 둘 수 없어요");
    if (b.PlayHold)
        if (auto err = HoldUsable(b.Actions.at("play"))) return err;
    for (const std::string& name : b.HoldMacros) {
        auto it = b.Macros.find(name);
        if (it == b.Macros.end()) return Error("단축키가 없는 매크로예요: " + text::Quote(name));
        if (auto err = HoldUsable(it->second)) return err;
    }
    for (const auto& [name, key] : b.Macros) {
        // Needed because `take` accepts an empty name, which is valid for an action but not for a
        // macro.
        if (key.empty()) return Error("알 수 없는 키 이름이에요: \"\"");
        if (auto err = take(key)) return err;
    }
    // Runs last, once `used` holds all the keys of actions and macros and the stop key is known to
    // be set.
    for (std::string_view key : used)
        if (OnStopKey(b, key))
            return Error(std::string(key) + " 키는 긴급 중지 키(" + b.Actions.at("stop") +
                         ")와 겹쳐서 지정할 수 없어요. 긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요");
    return std::nullopt;
}

std::optional<std::string> StolenUse(std::string_view key) {
    auto c = ParseKey(key);
    if (!c) return std::nullopt;
    if (TypesText(*c)) return "글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요";
    for (const Shortcut& s : kSystemShortcuts)
        if (s.modifiers == c->Modifiers && s.vk == c->Vk) return std::string(s.use) + "에 쓰는 시스템 단축키예요";
    return std::nullopt;
}

std::map<std::string, std::string> Warnings(const Bindings& b) {
    std::map<std::string, std::string> out;
    auto note = [&](const std::string& key) {
        if (auto use = StolenUse(key)) out.emplace(key, std::move(*use));
    };
    for (const auto& [action, key] : b.Actions) note(key);
    for (const auto& [name, key] : b.Macros) note(key);
    return out;
}

Result<Bindings> Merge(const Bindings& current, const Json& body,
                       const std::vector<std::string>& library) {
    if (auto err = jsonio::ExpectObject(body, "hotkeysBody")) return *err;
    Bindings b = current;
    if (auto err = MergeActions(b, jsonio::Member(body, "hotkeys"), true)) return *err;
    if (auto err = MergeMacros(b, jsonio::Member(body, "macros"), library)) return *err;
    // Must come between the macros and the modes: without it, clearing the key of a held macro
    // would leave its name in HoldMacros and Check would refuse the whole change.
    DropStaleModes(b);
    if (auto err = MergeModes(b, jsonio::Member(body, "modes"), false)) return *err;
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
    jsonio::OJson out{{"hotkeys", actions}, {"macros", macros}};
    // A missing "modes" member reads back as toggle everywhere, because that is the default of a
    // fresh Bindings.
    if (!b.PlayHold && b.HoldMacros.empty()) return out;
    jsonio::OJson modes = jsonio::OJson::object();
    if (b.PlayHold) modes["play"] = std::string(kHold);
    if (!b.HoldMacros.empty()) {
        jsonio::OJson held = jsonio::OJson::object();
        for (const std::string& name : b.HoldMacros) held[name] = std::string(kHold);
        modes["macros"] = held;
    }
    out["modes"] = modes;
    return out;
}

Result<Bindings> FromJson(const Json& v, std::vector<std::string>* dropped) {
    // Starts empty, not from Defaults, so a file that leaves out one of the three actions fails in
    // Check.
    Bindings b;
    if (auto err = jsonio::ExpectObject(v, "hotkeys")) return *err;
    if (auto err = MergeActions(b, jsonio::Member(v, "hotkeys"), false)) return *err;
    auto keep = [&](const std::string& name, const std::string& key) -> Status {
        b.Macros[name] = key;
        return std::nullopt;
    };
    if (auto err = EachString(jsonio::Member(v, "macros"), "macros", keep)) return *err;
    // Comes before the modes are read, so a hold mode belonging to a dropped macro is skipped
    // quietly. With stop on F8 and a held macro on Ctrl+F8, both the key and its mode go and the
    // rest of the file loads.
    DropOnStopKey(b, dropped);
    if (auto err = MergeModes(b, jsonio::Member(v, "modes"), true)) return *err;
    if (auto err = Check(b)) return *err;
    return b;
}

}  // namespace orvane::hotkeys
