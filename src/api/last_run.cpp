// GET /api/last-run: the timing report of the agent's latest playback run;
// POST /api/missed-picture: what its latest picture wait that timed out saw.
#include <cmath>
#include <memory>
#include <mutex>

#include "agent/run_report.h"
#include "agent/state.h"
#include "api/handlers.h"
#include "core/text/base64.h"

namespace orvane::api {
namespace {

using jsonio::OJson;

// Hundredths of a millisecond: finer than any wake-up can be trusted.
double hundredths(double ms) { return std::round(ms * 100.0) / 100.0; }

OJson windowsJson(const std::vector<agent::WindowSeen>& windows) {
    OJson list = OJson::array();
    for (const auto& w : windows)
        list.push_back(OJson{{"exe", w.exe}, {"class", w.cls}, {"found", w.found}, {"moved", w.moved},
                             {"waited_ms", w.waitedMs}});
    return list;
}

OJson imagesJson(const std::vector<agent::ImageSeen>& images) {
    OJson list = OJson::array();
    for (const auto& i : images)
        list.push_back(OJson{{"step", i.step}, {"found", i.found}, {"score", i.score}, {"x", i.x}, {"y", i.y}});
    return list;
}

OJson loopsJson(const std::vector<agent::LoopSeen>& loops) {
    OJson list = OJson::array();
    for (const auto& l : loops) list.push_back(OJson{{"step", l.step}, {"to", l.to}, {"passes", l.passes}});
    return list;
}

OJson outcomesJson(const std::vector<agent::OutcomeSeen>& outcomes) {
    OJson list = OJson::array();
    for (const auto& o : outcomes) {
        OJson one{{"step", o.step}, {"on", o.on}, {"then", o.then}};
        if (!o.to.empty()) one["to"] = o.to;
        one["times"] = o.times;
        list.push_back(std::move(one));
    }
    return list;
}

OJson runJson(const agent::RunFigures& f) {
    OJson run{
        {"actualMs", f.actualMs},
        {"ended", agent::runEndText(f.ended)},
        {"error", f.error},
        {"id", f.id},
        {"maxLateMs", hundredths(f.maxLateMs)},
        {"meanLateMs", hundredths(f.meanLateMs)},
        {"nominalMs", f.nominalMs},
        {"p99LateMs", hundredths(f.p99LateMs)},
        {"passes", f.passes},
        {"speed", f.speed},
        {"steps", f.steps},
        {"waiting", f.waitingForModifiers ? "modifiers" : f.waitingForWindow ? "window" : ""},
        {"jitter", f.jitter},
        {"scatter", f.scatter},
        {"windows", windowsJson(f.windows)},
    };
    if (f.seed) run["seed"] = *f.seed;  // a varied run's, to play it again
    if (!f.pressKey.empty()) run["key"] = f.pressKey;  // a key run's: left out for clicks
    run["images"] = imagesJson(f.images);
    // A run whose flow jumped: every step it reached, each loop's passes,
    // the first outcomes in order and each wait's outcomes counted.
    if (!f.loops.empty() || !f.outcomes.empty()) {
        run["played"] = f.played;
        run["loops"] = loopsJson(f.loops);
        run["firstOutcomes"] = outcomesJson(f.firstOutcomes);
        run["outcomes"] = outcomesJson(f.outcomes);
    }
    return run;
}

}  // namespace

void handleLastRun(Api& api, const Request&, Response& res) {
    const std::shared_ptr<const agent::RunLog> log = api.agent.lastRun();
    // The figures are read under the report's own lock, not the state's.
    serveJSON(res, OJson{{"run", log ? runJson(log->figures()) : OJson(nullptr)}});
}

namespace {

// A missed picture's step (from 1), the top-left corner (x, y) and size
// (w, h) of the area it searched, as the step names places, and what the
// area showed, as a PNG in base64 of at most 512 pixels either way (encoded
// here, the first time it is asked for, never by the run or the check).
Result<OJson> pictureJson(const agent::MissedPicture& missed) {
    const Result<std::string>& png = missed.png();
    if (!png) return png.error();
    return OJson{{"step", missed.step()}, {"x", missed.x()}, {"y", missed.y()}, {"w", missed.width()},
                 {"h", missed.height()}, {"image", text::Base64Encode(png.value())}};
}

}  // namespace

// {"picture": ..., "check": ...}: what the latest run's last picture wait
// that timed out saw (with its "run" first), and what the latest pre-run
// check saw of the first picture it warned of; null for none.
void handleMissedPicture(Api& api, const Request&, Response& res) {
    const std::shared_ptr<const agent::RunLog> log = api.agent.lastRun();
    OJson out{{"picture", nullptr}, {"check", nullptr}};
    if (const auto missed = log ? log->missed() : nullptr) {
        auto picture = pictureJson(*missed);
        if (!picture) return errorReply(res, 500, picture.error().message());
        OJson withRun{{"run", log->figures().id}};
        withRun.update(picture.value());
        out["picture"] = std::move(withRun);
    }
    if (const auto checked = api.agent.checkedPicture()) {
        auto picture = pictureJson(*checked);
        if (!picture) return errorReply(res, 500, picture.error().message());
        out["check"] = std::move(picture.value());
    }
    serveJSON(res, out);
}

}  // namespace orvane::api
