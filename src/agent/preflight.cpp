#include "agent/preflight.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "agent/image_wait.h"
#include "agent/key_store.h"
#include "agent/window_checks.h"
#include "core/timeline/color.h"
#include "core/timeline/picture.h"

namespace orvane::agent {

namespace {

// Steps that put the cursor somewhere; all but "move" also act there.
bool placesCursor(const std::string& type) {
    return type == "move" || type == "click" || type == "mouse_down" || type == "mouse_up" ||
           type == "scroll";
}

// Steps tied to a point of the screen.
bool hasPoint(const std::string& type) { return placesCursor(type) || type == "wait_color"; }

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

// The screen's colours at the points of colour waits, read once per point.
class ScreenColors {
public:
    explicit ScreenColors(platform::Screen& screen) : screen_(screen) {}

    // Whether the screen shows now what the step waits for. A point that
    // cannot be read, or one past the read budget, is not reported.
    bool alreadyMet(const timeline::Event& e) {
        const auto seen = at(e.X, e.Y);
        const auto want = timeline::ParseColor(e.Color);
        if (!seen || !want) return false;
        return timeline::ColorMatches(*want, *seen, e.Tolerance) == (e.Until == "appears");
    }

private:
    std::optional<timeline::Rgb> at(int64_t x, int64_t y) {
        if (auto it = seen_.find({x, y}); it != seen_.end()) return it->second;
        if (seen_.size() >= maxColorReads) return std::nullopt;
        std::optional<timeline::Rgb> rgb;
        if (auto pixel = screen_.readPixel(static_cast<int32_t>(x), static_cast<int32_t>(y)))
            rgb = timeline::FromColorref(*pixel);
        seen_.emplace(std::pair{x, y}, rgb);
        return rgb;
    }

    platform::Screen& screen_;
    std::map<std::pair<int64_t, int64_t>, std::optional<timeline::Rgb>> seen_;
};

// Picture waits the screen already answers the wrong way: a picture to wait
// for that is not there now, one to wait out that is.
class ScreenPictures {
public:
    explicit ScreenPictures(platform::Screen& screen) : screen_(screen) {}

    void check(const timeline::Event& e, size_t n) {
        if (looks_ >= maxPictureLooks) return;
        ++looks_;
        auto picture = timeline::DecodePicture(e.Image);
        if (!picture) return;
        vision::Matcher matcher(picture.value().view(), {static_cast<int>(e.ScaleMin), static_cast<int>(e.ScaleMax)});
        const timeline::WindowInfo* window = e.Window ? windowOf(*e.Window) : nullptr;
        if (e.Window && !window) return;  // a window not open now is a warning of its own
        const platform::ScreenRect b = screen_.bounds();
        const LookArea area = lookArea(e, {b.left, b.top, b.width, b.height}, window);
        if (area.empty()) return;  // off the screen: what the run says when it waits
        auto frame = screen_.grab({area.Left, area.Top, area.Width, area.Height});
        if (!frame) return;  // unreadable now: nothing to say about it
        const vision::Found f = asTheStepSays(onScreen(matcher.find(frame.value().view()), area), window);
        const bool there = seen(f, e);
        if (there == (e.Until == "appears")) return;
        PreflightWarning& w = there ? present_ : missing_;
        if (w.count++ == 0) w.step = static_cast<int64_t>(n), w.score = vision::ScorePercent(f.Score), w.x = f.X, w.y = f.Y;
        if (!first_) {
            const vision::Found corner = asTheStepSays({.X = area.Left, .Y = area.Top}, window);
            first_ = std::make_shared<const MissedPicture>(static_cast<int64_t>(n), std::move(frame.value()),
                                                           corner.X, corner.Y);
        }
    }
    // What the first step warned of showed, or null.
    std::shared_ptr<const MissedPicture> first() const { return first_; }
    void into(std::vector<PreflightWarning>& out) const {
        for (const PreflightWarning* w : {&missing_, &present_})
            if (w->count) out.push_back(*w);
    }

private:
    // The window a step's picture is in as the desktop shows it now; the
    // desktop's windows listed once per check.
    const timeline::WindowInfo* windowOf(const timeline::WindowTarget& target) {
        if (!windows_) windows_ = screen_.topWindows();
        return timeline::PickWindow(target, *windows_);
    }

    platform::Screen& screen_;
    std::optional<std::vector<timeline::WindowInfo>> windows_;
    std::shared_ptr<const MissedPicture> first_;
    size_t looks_ = 0;
    PreflightWarning missing_{"image_missing"}, present_{"image_present"};
};

// Presses of the stop key that the macro makes: its key while the macro
// holds at least the key's modifiers (more held still stop).
std::optional<PreflightWarning> stopKeyPresses(const timeline::Events& events, const std::string& name) {
    const auto stop = hotkeys::ParseKey(name);
    if (!stop) return std::nullopt;
    PreflightWarning w{"stop_key"};
    w.key = name;
    std::map<int64_t, uint32_t> held;  // modifier keys down -> their bits
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.Type == "key_up") held.erase(e.Key);
        if (e.Type != "key_down") continue;
        if (const uint32_t bit = hotkeys::ModifierBitOf(e.Key)) held[e.Key] = bit;
        uint32_t mods = 0;
        for (const auto& [vk, bit] : held) mods |= bit;
        if (e.Key != stop->Vk || (mods & stop->Modifiers) != stop->Modifiers) continue;
        if (w.count++ == 0) w.step = static_cast<int64_t>(i) + 1;
    }
    if (w.count == 0) return std::nullopt;
    return w;
}

// Steps of a kind this session cannot play, each kind with the session's reason.
void limitWarnings(const timeline::Events& events, const platform::SessionLimits& limits,
                   std::vector<PreflightWarning>& out) {
    struct Kind {
        const char* code;
        const std::string& reason;
        bool (*is)(const timeline::Event&);
    };
    const Kind kinds[] = {
        {"session_color", limits.colours, [](const timeline::Event& e) { return e.Type == "wait_color"; }},
        {"session_image", limits.pictures, [](const timeline::Event& e) { return e.Type == "wait_image"; }},
        {"session_window", limits.windows, [](const timeline::Event& e) { return e.Window.has_value(); }},
    };
    for (const Kind& k : kinds) {
        if (k.reason.empty()) continue;
        PreflightWarning w{k.code};
        for (size_t i = 0; i < events.size(); ++i) {
            if (!k.is(events[i])) continue;
            if (w.count++ == 0) w.x = events[i].X, w.y = events[i].Y, w.step = static_cast<int64_t>(i + 1);
        }
        if (w.count == 0) continue;
        w.hasPoints = true;
        w.reason = k.reason;
        out.push_back(std::move(w));
    }
}

// The desktop's windows are listed only for a macro that has a window.
void windowsInto(const timeline::Events& events, platform::Screen& screen, std::vector<PreflightWarning>& out) {
    if (std::none_of(events.begin(), events.end(), [](const timeline::Event& e) { return e.Window.has_value(); }))
        return;
    const bool canPost = !screen.cannotPostToWindows();
    auto elevated = [&](uint64_t handle) { return screen.higherIntegrityWindow(handle); };
    for (auto& w : windowWarnings(events, screen.topWindows(), elevated, canPost)) {
        PreflightWarning p{std::move(w.code)};
        p.count = w.count;
        p.window = std::move(w.window);
        out.push_back(std::move(p));
    }
}

}  // namespace

std::vector<PreflightWarning> preflight(const timeline::Events& events, platform::Screen& screen,
                                        platform::Session& session, const std::string& stopKey,
                                        std::shared_ptr<const MissedPicture>* seen) {
    const platform::ScreenRect bounds = screen.bounds();
    Tally offscreen("offscreen"), elevated("elevated"), colorMet("color_met");
    ScreenColors colors(screen);
    ScreenPictures pictures(screen);
    // Macros repeat the same few points many times: ask the platform once per point.
    std::map<std::pair<int64_t, int64_t>, bool> elevatedAt;
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.Type == "wait_image") pictures.check(e, i + 1);
        if (!hasPoint(e.Type) || e.Window) continue;  // a window's points: checked with their window
        if (!onScreen(bounds, e.X, e.Y)) {
            offscreen.add(e);
            continue;  // no window there to ask about
        }
        if (e.Type == "wait_color") {
            if (colors.alreadyMet(e)) colorMet.add(e);
            continue;
        }
        if (e.Type == "move") continue;  // a move alone delivers nothing
        auto it = elevatedAt.find({e.X, e.Y});
        if (it == elevatedAt.end()) {
            if (elevatedAt.size() >= maxPreflightPoints) continue;  // past the cap: not asked
            bool above = screen.higherIntegrityAt(static_cast<int32_t>(e.X), static_cast<int32_t>(e.Y));
            it = elevatedAt.emplace(std::pair{e.X, e.Y}, above).first;
        }
        if (it->second) elevated.add(e);
    }
    std::vector<PreflightWarning> out;
    offscreen.into(out);
    if (auto warning = session.sessionWarning(); !warning.empty())
        out.push_back(PreflightWarning{std::move(warning)});
    limitWarnings(events, session.limits(), out);
    elevated.into(out);
    colorMet.into(out);
    pictures.into(out);
    if (seen) *seen = pictures.first();
    if (auto stop = stopKeyPresses(events, stopKey)) out.push_back(std::move(*stop));
    // A session that cannot follow windows at all has said so above.
    if (session.limits().windows.empty()) windowsInto(events, screen, out);
    return out;
}

std::vector<PreflightWarning> preflight(Agent& agent) {
    const auto bindings = agent.keys().bindings();
    const auto stop = bindings.Actions.find("stop");
    std::shared_ptr<const MissedPicture> seen;
    auto warnings = preflight(agent.eventsSnapshot(), agent.screen(), agent.session(),
                              stop == bindings.Actions.end() ? "" : stop->second, &seen);
    agent.keepCheckedPicture(std::move(seen));
    return warnings;
}

}  // namespace orvane::agent
