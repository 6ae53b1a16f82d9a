// The library endpoints: list, save, load and delete named macros.
#include "agent/key_store.h"
#include "agent/state.h"
#include "api/handlers.h"
#include "core/profiles/profiles.h"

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
    if (!settings) return nullptr;
    OJson out = OJson::object();
    for (const auto& [key, value] : *settings) out[key] = value;  // std::map: ascending keys
    return out;
}

}  // namespace

void handleProfiles(Api& api, const Request&, Response& res) {
    auto names = profiles::List(api.agent.profilesDir());
    if (!names) return errorReply(res, 500, names.error().message());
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

// What a saved macro holds, without making it the agent's macro.
void handleProfileRead(Api& api, const Request& req, Response& res) {
    std::string name;
    if (!readName(req, res, name)) return;
    auto loaded = profiles::LoadWithSettings(api.agent.profilesDir(), name);
    if (!loaded) return errorReply(res, 400, loaded.error().message());
    serveJSON(res, OJson{{"events", timeline::ToJson(loaded->Events)}, {"settings", settingsJson(loaded->Settings)}});
}

void handleProfileLoad(Api& api, const Request& req, Response& res) {
    std::string name;
    if (!readName(req, res, name)) return;
    // The file is read before the mode is looked at.
    auto loaded = profiles::LoadWithSettings(api.agent.profilesDir(), name);
    if (!loaded) return errorReply(res, 400, loaded.error().message());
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
