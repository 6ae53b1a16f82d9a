// The library endpoints: list, save, load, read, rename and delete named macros.
#include <algorithm>
#include <chrono>

#include "agent/key_store.h"
#include "agent/state.h"
#include "api/handlers.h"
#include "core/profiles/profiles.h"
#include "core/text/format.h"

namespace orvane::api {
namespace {

using jsonio::Json;
using jsonio::OJson;

struct ProfileSaveBody {
    std::string name;
    profiles::Settings settings;
    // Steps to save instead of the agent's macro (a deleted macro saved
    // back); none: the agent's own.
    std::optional<timeline::Events> events;
};

Status readSaveBody(const Json& v, ProfileSaveBody& out) {
    if (auto err = jsonio::ExpectObject(v, "profileSaveBody")) return err;
    if (auto err = jsonio::ReadString(jsonio::Member(v, "name"), "name", out.name)) return err;
    if (const Json* events = jsonio::Member(v, "events")) {
        out.events.emplace();
        if (auto err = timeline::FromJson(events, "events", *out.events)) return err;
    }
    return jsonio::ReadNumberMap(jsonio::Member(v, "settings"), "settings", out.settings);
}

Status readNameBody(const Json& v, std::string& name) {
    if (auto err = jsonio::ExpectObject(v, "profileNameBody")) return err;
    return jsonio::ReadString(jsonio::Member(v, "name"), "name", name);
}

// The name body; false when an answer has been given.
bool readName(const Request& req, Response& res, std::string& name) {
    if (auto err = payload(req, [&](const Json& v) { return readNameBody(v, name); })) {
        errorReply(res, 400, err->message());
        return false;
    }
    return true;
}

OJson settingsJson(const profiles::Settings& settings) {
    // No settings gives JSON null, while an empty map gives {}, so the client can tell the two
    // apart.
    if (!settings) return nullptr;
    OJson out = OJson::object();
    for (const auto& [key, value] : *settings) out[key] = value;  // std::map: ascending keys
    return out;
}

}  // namespace

void handleProfiles(Api& api, const Request&, Response& res) {
    auto names = profiles::List(api.agent.profilesDir());
    if (!names) return errorReply(res, 500, names.error().message());
    // Made an array up front, so an empty library is answered as [] and not as null.
    OJson list = OJson::array();
    for (const auto& name : *names) list.push_back(name);
    serveJSON(res, OJson{{"profiles", list}});
}

void handleProfileSave(Api& api, const Request& req, Response& res) {
    ProfileSaveBody body;
    if (auto err = payload(req, [&](const Json& v) { return readSaveBody(v, body); }))
        return errorReply(res, 400, err->message());
    if (body.events)
        if (auto err = timeline::Validate(*body.events)) return errorReply(res, 400, err->message());
    const auto steps = api.agent.stepsIfIdle();
    if (!steps) return errorReply(res, 409, "Busy");
    if (auto err = profiles::SaveWithSettings(api.agent.profilesDir(), body.name,
                                              body.events ? *body.events : *steps, body.settings))
        return errorReply(res, 400, err->message());
    serveJSON(res, okAnswer());
}

Status readRenameBody(const Json& v, std::string& name, std::string& to) {
    if (auto err = jsonio::ExpectObject(v, "profileRenameBody")) return err;
    if (auto err = jsonio::ReadString(jsonio::Member(v, "name"), "name", name)) return err;
    return jsonio::ReadString(jsonio::Member(v, "to"), "to", to);
}

// A saved macro under a new name, with its settings and its key. The copy
// under the new name is written (crash-safely) before the old one goes, so
// a crash between them leaves both, never neither; a key that cannot follow
// takes the new copy back out.
void handleProfileRename(Api& api, const Request& req, Response& res) {
    std::string given, givenTo;
    if (auto err = payload(req, [&](const Json& v) { return readRenameBody(v, given, givenTo); }))
        return errorReply(res, 400, err->message());
    auto from = profiles::ValidateName(given);
    if (!from) return errorReply(res, 400, from.error().message());
    auto to = profiles::ValidateName(givenTo);
    if (!to) return errorReply(res, 400, to.error().message());
    if (*from == *to) return serveJSON(res, okAnswer());
    const fsx::Path dir = api.agent.profilesDir();
    auto names = profiles::List(dir);
    if (!names) return errorReply(res, 500, names.error().message());
    if (std::find(names->begin(), names->end(), *to) != names->end())
        return errorReply(res, 409, "같은 이름의 작업이 이미 있어요: " + text::Quote(*to));
    auto loaded = profiles::LoadWithSettings(dir, *from);
    if (!loaded) return errorReply(res, 400, loaded.error().message());
    if (auto err = profiles::SaveWithSettings(dir, *to, loaded->Events, loaded->Settings))
        return errorReply(res, 400, err->message());
    const agent::KeyChange keys = agent::changeKeys(api.agent, [&](const hotkeys::Bindings& now) {
        hotkeys::Bindings next = now;
        if (auto it = next.Macros.find(*from); it != next.Macros.end()) {
            next.Macros[*to] = it->second;
            next.Macros.erase(*from);
            if (next.HoldMacros.erase(*from)) next.HoldMacros.insert(*to);
        }
        return Result<hotkeys::Bindings>(std::move(next));
    });
    if (keys.outcome != agent::KeyChange::Done) {
        (void)profiles::Delete(dir, *to);
        return errorReply(res, 500, keys.message);
    }
    if (auto err = profiles::Delete(dir, *from)) return errorReply(res, 500, err->message());
    serveJSON(res, okAnswer());
}

// What a saved macro holds, without making it the agent's macro.
void handleProfileRead(Api& api, const Request& req, Response& res) {
    std::string name;
    if (!readName(req, res, name)) return;
    auto loaded = profiles::LoadWithSettings(api.agent.profilesDir(), name);
    if (!loaded) return errorReply(res, 400, loaded.error().message());
    auto saved = profiles::SavedAt(api.agent.profilesDir(), name);
    if (!saved) return errorReply(res, 500, saved.error().message());
    const auto savedMs = std::chrono::duration_cast<std::chrono::milliseconds>(saved->time_since_epoch());
    serveJSON(res, OJson{{"events", timeline::ToJson(loaded->Events)},
                         {"settings", settingsJson(loaded->Settings)},
                         {"saved", savedMs.count()}});
}

void handleProfileLoad(Api& api, const Request& req, Response& res) {
    std::string name;
    if (!readName(req, res, name)) return;
    // The file is read before the mode is looked at.
    auto loaded = profiles::LoadWithSettings(api.agent.profilesDir(), name);
    // A profile that fails to load returns before replaceIfIdle, so the agent's current steps stay
    // as they are.
    if (!loaded) return errorReply(res, 400, loaded.error().message());
    // Moves the events alone; loaded->Settings must stay intact for the answer below.
    if (!api.agent.replaceIfIdle(std::move(loaded->Events))) return errorReply(res, 409, "Busy");
    serveJSON(res, OJson{{"ok", true}, {"settings", settingsJson(loaded->Settings)}});
}

void handleProfileDelete(Api& api, const Request& req, Response& res) {
    std::string name;
    if (!readName(req, res, name)) return;
    if (auto err = profiles::Delete(api.agent.profilesDir(), name))
        return errorReply(res, 400, err->message());
    // Its key goes with it (a failed save of that shows as the last error).
    if (auto trimmed = profiles::ValidateName(name)) api.agent.markErr(agent::forgetMacroKey(api.agent, *trimmed));
    serveJSON(res, okAnswer());
}

}  // namespace orvane::api
