// The desktop's windows as the editor offers them for a step: POST
// /api/windows (the agent's token, as titles of other programs are the
// user's own) answers {"windows": [target, ...]}, front to back, each in the
// step field's own form ({"exe", "class", "title", "origin"}).
#include "agent/state.h"
#include "api/handlers.h"
#include "core/timeline/window.h"

namespace orvane::api {

// Enough for a list to choose from; a desktop of thousands of windows does
// not make the answer grow.
constexpr size_t maxOfferedWindows = 50;

void handleWindows(Api& api, const Request&, Response& res) {
    if (auto cannot = api.agent.session().limits().windows; !cannot.empty()) return errorReply(res, 409, cannot);
    auto list = jsonio::OJson::array();
    for (const auto& w : api.agent.screen().topWindows()) {
        if (list.size() == maxOfferedWindows) break;
        if (auto target = timeline::TargetFor(w)) list.push_back(timeline::ToJson(*target));
    }
    serveJSON(res, jsonio::OJson{{"windows", std::move(list)}});
}

}  // namespace orvane::api
