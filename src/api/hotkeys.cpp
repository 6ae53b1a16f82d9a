// The hotkeys endpoints: which key plays, records, stops, or plays a saved macro.
#include "agent/key_store.h"
#include "agent/state.h"
#include "api/handlers.h"
#include "core/hotkeys/bindings.h"
#include "core/profiles/profiles.h"

namespace orvane::api {

void handleHotkeys(Api& api, const Request&, Response& res) {
    jsonio::OJson out = hotkeys::ToJson(api.agent.keys().bindings());
    // The damaged file is told about once.
    if (std::string notice = api.agent.keys().takeNotice(); !notice.empty()) out["notice"] = notice;
    serveJSON(res, out);
}

void handleHotkeysChange(Api& api, const Request& req, Response& res) {
    jsonio::Json body;
    if (auto err = payload(req, [&](const jsonio::Json& v) -> Status {
            // Copied out, because the parsed document is a local of payload and is gone once it
            // returns.
            body = v;
            return std::nullopt;
        }))
        return errorReply(res, 400, err->message());
    // Listed before changeKeys is called, so a library that cannot be read is answered 500 with no
    // change begun.
    auto library = profiles::List(api.agent.profilesDir());
    if (!library) return errorReply(res, 500, library.error().message());
    const agent::KeyChange change = agent::changeKeys(api.agent, [&](const hotkeys::Bindings& now) {
        // Merges into the bindings changeKeys passes in, not into a copy read earlier by this
        // handler.
        return hotkeys::Merge(now, body, *library);
    });
    switch (change.outcome) {
    // Answers with the bindings the change itself reports, without a second read of the store that
    // might already see a later change.
    case agent::KeyChange::Done: return serveJSON(res, hotkeys::ToJson(change.bindings));
    case agent::KeyChange::Invalid: return errorReply(res, 400, change.message);
    case agent::KeyChange::Refused: return errorReply(res, 409, change.message);
    case agent::KeyChange::Failed: return errorReply(res, 500, change.message);
    }
}

}  // namespace orvane::api
