#include "agent/run_flow.h"

#include <algorithm>

#include "core/timeline/flow.h"

namespace orvane::agent {

RunFlow::RunFlow(const timeline::Events& steps)
    : jumpTo_(steps.size(), none), timeoutTo_(steps.size(), none), foundTo_(steps.size(), none),
      times_(steps.size(), 1), taken_(steps.size(), 0), last_(steps.size(), Clock::time_point::min()),
      shortRun_(steps.size(), 0) {
    const timeline::Marks marks = timeline::MarksOf(steps);
    auto target = [&marks](const std::string& label) {
        const auto it = marks.find(label);
        return it == marks.end() ? none : it->second;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const timeline::Event& e = steps[i];
        if (e.Type == "jump") jumpTo_[i] = target(e.To), times_[i] = e.Times;
        if (e.OnTimeout == "jump") timeoutTo_[i] = target(e.OnTimeoutTo);
        if (e.OnFound == "jump") foundTo_[i] = target(e.OnFoundTo);
    }
}

void RunFlow::startPass() {
    for (size_t j : active_) taken_[j] = 0;
    active_.clear();
}

size_t RunFlow::atJump(size_t i) {
    if (times_[i] == 0 || taken_[i] < times_[i]) {
        if (taken_[i]++ == 0) active_.push_back(i);
        return jumpTo_[i];
    }
    // Taken its count: the flow goes on, and the next time it comes here
    // the loop runs its count again.
    taken_[i] = 0;
    std::erase(active_, i);
    last_[i] = Clock::time_point::min();
    shortRun_[i] = 0;
    return none;
}

bool RunFlow::landed(size_t from, size_t to, Clock::time_point now) {
    // A loop the flow leaves by a jump (out of the steps between its label
    // and itself) is left for good: coming back, it counts from the start.
    std::erase_if(active_, [&](size_t j) {
        const bool inside = to >= jumpTo_[j] && to <= j;
        if (!inside) taken_[j] = 0;
        return !inside;
    });
    return to <= from && spins(from, now);
}

bool RunFlow::spins(size_t from, Clock::time_point now) {
    const bool tooShort = last_[from] != Clock::time_point::min() && now - last_[from] < spinPass;
    last_[from] = now;
    shortRun_[from] = tooShort ? shortRun_[from] + 1 : 0;
    return shortRun_[from] >= spinLimit;
}

bool RunFlow::passSpins(Clock::time_point now) {
    const bool tooShort = lastPass_ && now - *lastPass_ < spinPass;
    lastPass_ = now;
    shortPasses_ = tooShort ? shortPasses_ + 1 : 0;
    return shortPasses_ >= spinLimit;
}

}  // namespace orvane::agent
