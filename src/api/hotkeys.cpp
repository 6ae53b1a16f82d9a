// The hotkeys endpoints: which key plays, records, stops, or plays a saved macro.
#include "agent/key_pause.h"
#include "agent/key_store.h"
#include "agent/state.h"
#include "api/handlers.h"
#include "core/hotkeys/bindings.h"
#include "core/profiles/profiles.h"

namespace orvane::api {
namespace {

// {"notice":"seen"}: the page has shown the notice; nothing else comes with it.
void acknowledgeNotice(Api& api, const jsonio::Json& body, Response& res) {
    const jsonio::Json* notice = jsonio::Member(body, "notice");
    if (!notice->is_string() || notice->get<std::string>() != "seen")
        return errorReply(res, 400, "json: \"notice\" must be \"seen\"");
    if (body.size() != 1) return errorReply(res, 400, "json: \"notice\" comes alone");
    api.agent.keys().noticeSeen();
    serveJSON(res, okAnswer());
}

// {"capture":"start"} while the page's 단축키 panel waits for a key press,
// {"capture":"end"} once it stops waiting: the idle keys pause meanwhile.
void captureKeys(Api& api, const jsonio::Json& body, Response& res) {
    const jsonio::Json* capture = jsonio::Member(body, "capture");
    const std::string value = capture->is_string() ? capture->get<std::string>() : "";
    if (value != "start" && value != "end")
        return errorReply(res, 400, "\"capture\"는 \"start\"나 \"end\"만 쓸 수 있어요");
    if (body.size() != 1) return errorReply(res, 400, "\"capture\"는 다른 항목 없이 혼자 보내야 해요");
    if (value == "end") {
        api.agent.keyPause().end();
    } else if (auto err = api.agent.keyPause().start()) {
        return errorReply(res, 500, err->message());
    }
    serveJSON(res, okAnswer());
}

// The bindings as the page reads them, with "warnings": keys a stored file
// binds that a change would refuse (typing, system shortcuts), and on a
// desktop that takes the stop key without ever hearing a key, every key, so
// that the page promises nothing that never fires.
jsonio::OJson bindingsJson(Api& api, const hotkeys::Bindings& bindings) {
    jsonio::OJson out = hotkeys::ToJson(bindings);
    auto warnings = hotkeys::Warnings(bindings);
    const std::string unheard = api.agent.keysUnheard();
    if (!unheard.empty()) {
        for (const auto& [action, key] : bindings.Actions)
            if (!key.empty()) warnings.emplace(key, unheard);
        for (const auto& [name, key] : bindings.Macros)
            if (!key.empty()) warnings.emplace(key, unheard);
    }
    if (!warnings.empty()) out["warnings"] = warnings;
    // The same reason once more for the page's lines that name the stop key.
    if (!unheard.empty()) out["unheard"] = unheard;
    return out;
}

void changeBindings(Api& api, const jsonio::Json& body, Response& res) {
    Status listing;
    const agent::KeyChange change = agent::changeKeys(api.agent, [&](const hotkeys::Bindings& now) {
        // Listed inside the change, so that a macro deleted meanwhile cannot get a key.
        auto library = profiles::List(api.agent.profilesDir());
        if (!library) {
            listing = library.error();
            return Result<hotkeys::Bindings>(library.error());
        }
        return hotkeys::Merge(now, body, *library);
    });
    if (listing) return errorReply(res, 500, listing->message());
    switch (change.outcome) {
    case agent::KeyChange::Done: return serveJSON(res, bindingsJson(api, change.bindings));
    case agent::KeyChange::Invalid: return errorReply(res, 400, change.message);
    case agent::KeyChange::Refused: return errorReply(res, 409, change.message);
    case agent::KeyChange::Failed: return errorReply(res, 500, change.message);
    }
}

}  // namespace

void handleHotkeys(Api& api, const Request&, Response& res) {
    const hotkeys::Bindings bindings = api.agent.keys().bindings();
    jsonio::OJson out = bindingsJson(api, bindings);
    // Shown until the page says it has seen it: a read from another tab or
    // another site cannot swallow it.
    if (std::string notice = api.agent.keys().notice(); !notice.empty()) out["notice"] = notice;
    serveJSON(res, out);
}

void handleHotkeysChange(Api& api, const Request& req, Response& res) {
    jsonio::Json body;
    if (auto err = payload(req, [&](const jsonio::Json& v) -> Status {
            if (auto bad = jsonio::ExpectObject(v, "hotkeysBody")) return bad;
            body = v;
            return std::nullopt;
        }))
        return errorReply(res, 400, err->message());
    if (jsonio::Member(body, "notice")) return acknowledgeNotice(api, body, res);
    if (jsonio::Member(body, "capture")) return captureKeys(api, body, res);
    changeBindings(api, body, res);
}

}  // namespace orvane::api
