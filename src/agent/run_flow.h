#pragma once
// Where a run goes after each step: the targets of its jumps and outcomes,
// each jump's count, and the guard against a loop that spins. The run's
// thread alone uses it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::agent {

// A loop pass shorter than this, spinLimit times in a row, ends the run:
// delays divided by the speed can round to nothing, and a wait already met
// takes no time, so Validate cannot catch every loop that would spin a core.
inline constexpr std::chrono::milliseconds spinPass{1};
inline constexpr int spinLimit = 1000;

class RunFlow {
public:
    using Clock = platform::Clock;
    static constexpr size_t none = static_cast<size_t>(-1);

    // `steps` passed Validate: every label a jump names is there.
    explicit RunFlow(const timeline::Events& steps);

    // A pass of the macro starts: every jump's count starts again.
    void startPass();
    // The flow reaches jump step i: its target when the jump is taken, none
    // when the flow goes on past it (its count then starts again).
    size_t atJump(size_t i);
    // Targets of step i's outcomes (none: it has no such jump).
    size_t onTimeoutTarget(size_t i) const { return timeoutTo_[i]; }
    size_t onFoundTarget(size_t i) const { return foundTo_[i]; }
    // The flow goes from step `from` to step `to` at `now`: a loop it leaves
    // counts again from the start next time. True when a jump back has now
    // closed spinLimit passes in a row, each shorter than spinPass.
    bool landed(size_t from, size_t to, Clock::time_point now);
    // The same guard for the passes of a run that repeats until stopped or
    // for a while: true when the last spinLimit passes were each too short.
    bool passSpins(Clock::time_point now);

private:
    bool spins(size_t from, Clock::time_point now);

    std::vector<size_t> jumpTo_, timeoutTo_, foundTo_;
    std::vector<int64_t> times_;          // by jump step: its count (0: until stopped)
    std::vector<int64_t> taken_;          // by jump step: times taken since the flow last passed it
    std::vector<size_t> active_;          // jump steps whose count is not zero
    std::vector<Clock::time_point> last_;  // by step: when its jump back was last taken
    std::vector<int> shortRun_;           // by step: passes in a row under spinPass
    std::optional<Clock::time_point> lastPass_;
    int shortPasses_ = 0;
};

}  // namespace orvane::agent
