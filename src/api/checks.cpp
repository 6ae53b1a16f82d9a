// Read-only answers about what could go wrong where no error is raised: the
// check before a run, and what the hook watchdog did during a recording.
#include "agent/preflight.h"
#include "agent/state.h"
#include "api/handlers.h"

namespace orvane::api {

namespace {

jsonio::OJson warningJson(const agent::PreflightWarning& w) {
    jsonio::OJson out{{"code", w.code}};
    if (w.hasPoints) {
        out["count"] = w.count;
        out["x"] = w.x;
        out["y"] = w.y;
    }
    if (w.score >= 0) {
        out["count"] = w.count;
        out["step"] = w.step;
        out["score"] = w.score;
        out["x"] = w.x;
        out["y"] = w.y;
    }
    if (!w.key.empty()) {
        out["count"] = w.count;
        out["step"] = w.step;
        out["key"] = w.key;
    }
    if (!w.reason.empty()) {
        out["step"] = w.step;
        out["reason"] = w.reason;
    }
    if (w.window) {
        out["count"] = w.count;
        out["window"] = jsonio::OJson{{"exe", w.window->Exe}, {"class", w.window->Class}, {"title", w.window->Title}};
    }
    return out;
}

}  // namespace

void handlePreflight(Api& api, const Request&, Response& res) {
    auto warnings = jsonio::OJson::array();
    for (const auto& w : agent::preflight(api.agent)) warnings.push_back(warningJson(w));
    serveJSON(res, jsonio::OJson{{"warnings", std::move(warnings)}});
}

void handleNotices(Api& api, const Request&, Response& res) {
    serveJSON(res, jsonio::OJson{{"hooksRestored", api.agent.hooksRestored.load()}});
}

}  // namespace orvane::api
