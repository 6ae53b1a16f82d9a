#include "agent/schedule.h"

#include <algorithm>

namespace orvane::agent {

void Schedule::advance(int64_t ms, Clock::duration offset) {
    nominal_ += std::chrono::milliseconds(ms);
    nominalMs_ += ms;
    due_ = std::max(nominal_ + offset, due_);
}

void Schedule::shift(Clock::duration by) {
    nominal_ += by;
    due_ += by;
}

Schedule::Clock::duration Schedule::arrive(Clock::time_point now) {
    const auto late = now - due_;
    // 70 ms late after 10 restarts the schedule; 60 after 40 shifts it by 10 and carries 50.
    if (late - lastLate_ > stallBound) {
        shift(late);
        lastLate_ = {};
    } else if (late > stallBound) {
        shift(late - stallBound);
        lastLate_ = stallBound;
    } else {
        lastLate_ = std::max(late, Clock::duration::zero());
    }
    return late;
}

void Schedule::reanchor(Clock::time_point now) {
    // The step before went out at its due time, its offset included: what
    // comes next counts from there, so an offset never eats into a wait.
    nominal_ = due_;
    if (now <= due_) return;
    shift(now - due_);
    lastLate_ = {};
}

void Schedule::holdEndsAt(Clock::time_point now) {
    if (now > due_) held_ += now - due_;
    reanchor(now);
}

}  // namespace orvane::agent
