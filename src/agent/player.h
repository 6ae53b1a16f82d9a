#pragma once
// Playback: plays the active macro on a thread of its own, with waits that a
// stop ends at once, and injects input through the desktop.
#include <chrono>
#include <cstdint>

#include "agent/state.h"
#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::agent {

// HTTP worker: checks, idle -> playing, F8 through the UI thread, then starts
// the run. Returns once the run has started.
Status play(Agent& agent, int64_t repeat, double speed, int64_t countdown);

// One step as input: cursor placement, then the key/button/wheel event.
Status playEvent(platform::Desktop& desktop, const timeline::Event& step);

// A delay at a speed, as every wait of a run is scaled: in double precision,
// truncated toward zero to whole milliseconds.
int64_t scaledMs(int64_t ms, double speed);

// A run's clock. Each step's due time is the previous due time plus the
// step's scaled wait, counted from the end of the countdown, so the time an
// injection takes never pushes later steps back and lateness never adds up.
//
// A wake-up that is suddenly later than the one before by more than
// stallBound means the machine stalled (froze, a debugger held the process,
// the system slept): the schedule then restarts at that moment instead of
// firing the missed steps back to back, and the gaps after the stall keep
// their length. Lateness that grows step by step (injections that take
// longer than the gaps between them) is no stall: it is caught up as fast as
// the desktop takes input. 50 ms is far above what a healthy machine adds to
// one step (under 3 ms of timer overshoot measured under Wine, one 15.6 ms
// tick where no fine timer exists, a few ms for an injection into a busy X
// server), and short enough that a backlog never plays as a visible burst.
class Schedule {
public:
    using Clock = platform::Clock;
    static constexpr std::chrono::milliseconds stallBound{50};

    explicit Schedule(Clock::time_point start) : start_(start), due_(start) {}

    Clock::time_point due() const { return due_; }
    // The next step is `ms` after the current one.
    void advance(int64_t ms) {
        due_ += std::chrono::milliseconds(ms);
        nominalMs_ += ms;
    }
    // Called on waking for due() at `now`: how late the wake-up is. After a
    // stall the schedule restarts at `now`.
    Clock::duration arrive(Clock::time_point now);
    // Restarts the schedule at `now` after a hold the user caused; the hold
    // counts neither as lateness nor as run length.
    void holdEndsAt(Clock::time_point now);

    int64_t nominalMs() const { return nominalMs_; }
    // Run length to `now`: schedule start to `now`, holds left out.
    Clock::duration elapsed(Clock::time_point now) const { return now - start_ - held_; }

private:
    Clock::time_point start_, due_;
    Clock::duration held_{};
    Clock::duration lastLate_{};
    int64_t nominalMs_ = 0;
};

}  // namespace orvane::agent
