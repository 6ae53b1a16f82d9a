/*
 * Looks up the window under each recorded press or wheel turn while recording goes on, then
 * rewrites the steps relative to those windows. A thread reads new log entries and stores windows
 * by step index; finish() joins it, handles the remainder and hands over the map. FollowWindows
 * then ties releases and moves to a press through PressOf, so its steps must keep the log's
 * indexes.
 */
#include "agent/record_windows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::agent {
namespace {

bool Lands(std::string_view type) { return type == "mouse_down" || type == "scroll"; }
bool Lands(StepKind kind) { return kind == StepKind::MouseDown || kind == StepKind::Scroll; }

// By step: the index of the press (or wheel turn) whose window it follows,
// or steps.size() for none.
std::vector<size_t> PressOf(const timeline::Events& steps) {
    const size_t none = steps.size();
    std::vector<size_t> press(steps.size(), none);
    std::map<std::string, size_t> held;  // button -> its press
    std::vector<size_t> leading;         // moves since the last press with no button held
    size_t last = none;
    for (size_t i = 0; i < steps.size(); ++i) {
        const timeline::Event& e = steps[i];
        if (Lands(e.Type)) {
            press[i] = last = i;
            for (size_t m : leading) press[m] = i;
            leading.clear();
            if (e.Type == "mouse_down") held[e.Button] = i;
        } else if (e.Type == "mouse_up") {
            // A release whose press was not recorded keeps none.
            if (auto it = held.find(e.Button); it != held.end()) {
                press[i] = it->second;
                held.erase(it);
            }
        } else if (e.Type == "move") {
            if (held.empty()) {
                leading.push_back(i);
            } else {
                // With several buttons held, the latest press wins: left down at step 2 and right
                // at 5 give a move at 6 to step 5, and to step 2 again once right is released.
                press[i] = std::max_element(held.begin(), held.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                           })->second;
            }
        }
    }
    for (size_t m : leading) press[m] = last;
    return press;
}

}  // namespace

// The thread member is declared last, so run() starts with the other members already built.
RecordWindows::RecordWindows(platform::Screen& screen, std::shared_ptr<const StepLog> log)
    : screen_(screen), log_(std::move(log)), thread_([this] { run(); }) {}

RecordWindows::~RecordWindows() { stopThread(); }

void RecordWindows::run() {
    std::unique_lock lock(m_);
    while (!wake_.wait_for(lock, pressLookEvery, [this] { return stopping_; })) {
        // Unlocked during the lookups, so stopThread can set the flag without waiting for them.
        lock.unlock();
        lookAtNew();
        lock.lock();
    }
}

void RecordWindows::lookAtNew() {
    for (const RecordedStep& step : log_->since(looked_)) {
        if (Lands(step.Type))
            if (auto w = screen_.windowAt(static_cast<int32_t>(step.X), static_cast<int32_t>(step.Y)))
                found_.emplace(looked_, std::move(*w));
        ++looked_;
    }
}

void RecordWindows::stopThread() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

PressWindows RecordWindows::finish() {
    stopThread();
    // The thread has been joined, so looked_ and found_ need no lock here.
    lookAtNew();
    return std::move(found_);
}

void FollowWindows(timeline::Events& steps, const PressWindows& windows) {
    const std::vector<size_t> press = PressOf(steps);
    std::map<size_t, std::optional<timeline::WindowTarget>> targets;  // by press
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto w = windows.find(press[i]);
        if (w == windows.end()) continue;
        auto [t, added] = targets.try_emplace(press[i]);
        // An empty target is kept too, so each press is resolved once.
        if (added) t->second = timeline::TargetFor(w->second);
        if (!t->second) continue;
        timeline::Event& e = steps[i];
        // With the window's left at 300, an X of 450 becomes 150.
        e.X -= w->second.left;
        e.Y -= w->second.top;
        e.Window = t->second;
    }
}

}  // namespace orvane::agent
