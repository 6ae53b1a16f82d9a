// GET /api/progress: where the latest playback run is, for the page to show
// while it plays. Read-only and small: a fixed set of numbers read from the
// run's atomic snapshot, never its report's lock nor the state's longer than
// it takes to pick up the report.
#include <algorithm>
#include <chrono>
#include <memory>

#include "agent/run_report.h"
#include "agent/state.h"
#include "api/handlers.h"

namespace orvane::api {
namespace {

using jsonio::OJson;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

OJson progressJson(const agent::ProgressView& p, platform::Clock::time_point now) {
    const bool counting = !p.ended && p.pass == 0 && now < p.start;
    // Whole seconds left, rounded up: "3" from the first instant to the last.
    const int64_t countdown =
        counting ? (duration_cast<milliseconds>(p.start - now).count() + 999) / 1000 : 0;
    // Once it ended, a run has played what its schedule reached.
    int64_t playedMs = p.ended ? p.nominalMs : 0;
    if (!p.ended && p.pass > 0 && now > p.start) playedMs = duration_cast<milliseconds>(now - p.start).count();
    int64_t leftMs = p.plannedMs > p.nominalMs ? p.plannedMs - p.nominalMs : 0;
    // A run for some minutes ends by the clock, whatever its schedule says.
    if (p.minutes > 0) {
        const auto ends = p.start + std::chrono::minutes(p.minutes);
        leftMs = p.ended ? 0 : duration_cast<milliseconds>(ends - std::max(now, p.start)).count();
        leftMs = std::max<int64_t>(leftMs, 0);
    }
    OJson run{
        {"countdown", countdown},
        {"ended", p.ended},
        {"leftMs", leftMs},
        {"pass", p.pass},
        {"passes", p.passes},
        {"playedMs", playedMs},
        {"step", p.step},
        {"steps", p.steps},
    };
    // A run without a count of passes (passes 0) says how long it goes on.
    if (p.minutes > 0) run["minutes"] = p.minutes;
    if (p.untilStopped) run["untilStopped"] = true;
    return run;
}

}  // namespace

void handleProgress(Api& api, const Request&, Response& res) {
    const std::shared_ptr<const agent::RunLog> log = api.agent.lastRun();
    if (!log) return serveJSON(res, OJson{{"run", nullptr}});
    serveJSON(res, OJson{{"run", progressJson(log->progress().view(), api.agent.session().now())}});
}

}  // namespace orvane::api
