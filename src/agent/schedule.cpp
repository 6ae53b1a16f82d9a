#include "agent/schedule.h"

#include <algorithm>

namespace orvane::agent {

Schedule::Clock::duration Schedule::arrive(Clock::time_point now) {
    const auto late = now - due_;
    if (late - lastLate_ > stallBound) {
        due_ = now;
        lastLate_ = {};
    } else if (late > stallBound) {
        due_ = now - stallBound;
        lastLate_ = stallBound;
    } else {
        lastLate_ = std::max(late, Clock::duration::zero());
    }
    return late;
}

void Schedule::reanchor(Clock::time_point now) {
    if (now <= due_) return;
    due_ = now;
    lastLate_ = {};
}

void Schedule::holdEndsAt(Clock::time_point now) {
    if (now <= due_) return;
    held_ += now - due_;
    reanchor(now);
}

}  // namespace orvane::agent
