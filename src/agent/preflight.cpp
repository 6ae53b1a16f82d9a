#include "agent/preflight.h"

#include <map>
#include <utility>

namespace orvane::agent {

namespace {

// Steps that put the cursor somewhere; all but "move" also act there.
bool placesCursor(const std::string& type) {
    return type == "move" || type == "click" || type == "mouse_down" || type == "mouse_up" ||
           type == "scroll";
}

bool onScreen(const platform::ScreenRect& r, int64_t x, int64_t y) {
    return x >= r.left && x < int64_t{r.left} + r.width && y >= r.top &&
           y < int64_t{r.top} + r.height;
}

// Counts steps of one kind of warning, keeping the first one's position.
class Tally {
public:
    explicit Tally(std::string code) { w_.code = std::move(code); }
    void add(const timeline::Event& e) {
        if (w_.count++ == 0) w_.x = e.X, w_.y = e.Y;
    }
    void into(std::vector<PreflightWarning>& out) const {
        if (w_.count == 0) return;
        PreflightWarning w = w_;
        w.hasPoints = true;
        out.push_back(std::move(w));
    }

private:
    PreflightWarning w_;
};

}  // namespace

std::vector<PreflightWarning> preflight(const timeline::Events& events, platform::Desktop& desktop) {
    const platform::ScreenRect screen = desktop.screen();
    Tally offscreen("offscreen"), elevated("elevated");
    // Macros repeat the same few points many times: ask the platform once per point.
    std::map<std::pair<int64_t, int64_t>, bool> elevatedAt;
    for (const auto& e : events) {
        if (!placesCursor(e.Type)) continue;
        if (!onScreen(screen, e.X, e.Y)) {
            offscreen.add(e);
            continue;  // no window there to ask about
        }
        if (e.Type == "move") continue;  // a move alone delivers nothing
        auto [it, fresh] = elevatedAt.try_emplace({e.X, e.Y}, false);
        if (fresh)
            it->second = desktop.higherIntegrityAt(static_cast<int32_t>(e.X), static_cast<int32_t>(e.Y));
        if (it->second) elevated.add(e);
    }
    std::vector<PreflightWarning> out;
    offscreen.into(out);
    if (auto session = desktop.sessionWarning(); !session.empty())
        out.push_back(PreflightWarning{std::move(session)});
    elevated.into(out);
    return out;
}

std::vector<PreflightWarning> preflight(Agent& agent) {
    return preflight(agent.eventsSnapshot(), agent.desktop());
}

}  // namespace orvane::agent
