/*
 * Answers questions about other programs' windows from a script run against the shared clock, and
 * records what is done to those windows. The lookups by target, point and handle go through
 * topWindows(), which lays the handles brought to the front over the script's answer. One
 * non-recursive mutex guards settings and records, so a method releases it before calling another
 * that locks.
 */
#include "platform/fake/programs.h"

namespace orvane::platform::fake {

void Programs::scriptWindows(WindowScript script) {
    std::lock_guard l(m_);
    script_ = std::move(script);
}

void Programs::setTopWindows(std::vector<timeline::WindowInfo> windows) {
    // The closure owns the list and ignores the time, so the same windows come back whatever the
    // clock says.
    scriptWindows([windows = std::move(windows)](std::chrono::nanoseconds) { return windows; });
}

void Programs::setElevatedWindows(std::set<uint64_t> handles) { std::lock_guard l(m_); elevated_ = std::move(handles); }
void Programs::allowPosting(bool allowed) { std::lock_guard l(m_); postingAllowed_ = allowed; }
std::vector<uint64_t> Programs::broughtToFront() { std::lock_guard l(m_); return fronts_; }
std::vector<PostedInput> Programs::posted() { std::lock_guard l(m_); return posted_; }
int Programs::windowSearches() { std::lock_guard l(m_); return searches_; }

std::vector<timeline::WindowInfo> Programs::topWindows() {
    WindowScript script;
    std::set<uint64_t> restored;
    {
        // Copied under the lock and used after it, so a script may call back into this object
        // without deadlocking.
        std::lock_guard l(m_);
        script = script_;
        restored = restored_;
    }
    std::vector<timeline::WindowInfo> out = script ? script(time_.elapsed()) : std::vector<timeline::WindowInfo>{};
    for (auto& w : out) {
        // Must come before the next check: a restored window keeps its scripted position, and only
        // one still minimised is moved away. Handles never leave the restored set, so a script
        // that minimises the window again later has no effect.
        if (w.minimized && restored.count(w.handle)) w.minimized = false;
        if (w.minimized) w.left = w.top = -32000;
    }
    return out;
}

std::optional<timeline::WindowInfo> Programs::find(const timeline::WindowTarget& target) {
    {
        std::lock_guard l(m_);
        ++searches_;
    }
    const auto all = topWindows();
    const auto* w = timeline::PickWindow(target, all);
    return w ? std::optional(*w) : std::nullopt;
}

int Programs::pointLooks() { std::lock_guard l(m_); return pointLooks_; }

std::optional<timeline::WindowInfo> Programs::at(int32_t x, int32_t y) {
    {
        std::lock_guard l(m_);
        ++pointLooks_;
    }
    // The first hit wins, which is the frontmost window when the script lists them front to back.
    // The right and bottom edges are outside: left 100 with width 50 covers x from 100 to 149.
    for (auto& w : topWindows())
        if (!w.minimized && x >= w.left && x < w.left + w.width && y >= w.top && y < w.top + w.height) return w;
    return std::nullopt;
}

std::optional<timeline::WindowInfo> Programs::window(uint64_t handle) {
    {
        std::lock_guard l(m_);
        ++searches_;
    }
    for (auto& w : topWindows())
        if (w.handle == handle) return w;
    return std::nullopt;
}

bool Programs::elevated(uint64_t handle) { std::lock_guard l(m_); return elevated_.count(handle) > 0; }

Status Programs::cannotPost() {
    std::lock_guard l(m_);
    if (postingAllowed_) return std::nullopt;
    return Error("this desktop's programs ignore posted input");
}

Status Programs::bringToFront(uint64_t handle) {
    std::lock_guard l(m_);
    // Repeated calls are kept in order here, while the restored set holds a handle once. The
    // handle is not checked against the script.
    fronts_.push_back(handle);
    restored_.insert(handle);
    return std::nullopt;
}

Status Programs::post(uint64_t handle, uint32_t message, uint64_t wParam, int32_t x, int32_t y) {
    // Asked before taking the lock, because cannotPost() locks the same mutex. A refused post
    // leaves no record.
    if (auto why = cannotPost()) return why;
    std::lock_guard l(m_);
    posted_.push_back({handle, message, wParam, x, y});
    return std::nullopt;
}

}  // namespace orvane::platform::fake
