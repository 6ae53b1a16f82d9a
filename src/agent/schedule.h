#pragma once
// A playback run's clock: the due time of every step, counted from the end
// of the countdown, and the rules that move it when the machine falls behind.
#include <chrono>
#include <cstdint>

#include "platform/desktop.h"

namespace orvane::agent {

// Each step's nominal time is the previous one plus the step's scaled wait,
// so the time an injection takes never pushes later steps back and lateness
// never adds up. A step may be due at an offset from its nominal time (the
// run's timing variation); offsets never add up either, as each is taken
// from the step's own nominal time, and a step is never due before the one
// before it, so the order of steps holds. Lateness is measured from the due
// time, offset included. A wait step is the one exception: it counts from
// the moment the step before it went out, offset included, so that a press,
// a wait and a release hold the key at least as long as the wait.
//
// A wake-up that is suddenly later than the one before by more than
// stallBound means the machine stalled (froze, a debugger held the process,
// the system slept): the schedule then restarts at that moment instead of
// firing the missed steps back to back, and the gaps after the stall keep
// their length. Lateness that grows step by step (injections that take
// longer than the gaps between them) is no stall: it is caught up as fast as
// the desktop takes input, but a backlog of at most stallBound is carried,
// so catching up shortens no gap by more than that; what is beyond it is
// given up (the run ends that much later). A long pause after such a stretch
// (a recorded wait for a window to open) therefore keeps its length.
//
// 50 ms is far above what a healthy machine adds to one step (under 3 ms of
// timer overshoot measured under Wine, one 15.6 ms tick where no fine timer
// exists, a few ms for an injection into a busy X server), and short enough
// that a backlog never plays as a visible burst.
class Schedule {
public:
    using Clock = platform::Clock;
    static constexpr std::chrono::milliseconds stallBound{50};

    explicit Schedule(Clock::time_point start) : start_(start), nominal_(start), due_(start) {}

    Clock::time_point due() const { return due_; }
    // The next step is nominally `ms` after the current one, and due at
    // `offset` from that, but not before the current one's due time.
    void advance(int64_t ms, Clock::duration offset = {});
    // Called on waking for due() at `now`: how late the wake-up is. After a
    // stall the schedule restarts at `now`; a backlog beyond stallBound is
    // given up.
    Clock::duration arrive(Clock::time_point now);
    // The next gap counts in full from the later of `now` and the current
    // due time (offset included): a backlog is given up, and an offset is
    // neither taken from nor added to the gap (a wait step, which neither
    // catching up nor the variation shortens).
    void reanchor(Clock::time_point now);
    // Restarts the schedule at `now` after a hold (the user's modifiers, a
    // wait for a colour on the screen): the next step's due time counts from
    // `now`, and the hold counts neither as lateness nor as run length.
    void holdEndsAt(Clock::time_point now);

    int64_t nominalMs() const { return nominalMs_; }
    // Run length to `now`: schedule start to `now`, holds left out.
    Clock::duration elapsed(Clock::time_point now) const { return now - start_ - held_; }

private:
    // Moves the schedule later by `by` (a stall, a backlog given up, a hold).
    void shift(Clock::duration by);

    Clock::time_point start_, nominal_, due_;
    Clock::duration held_{};
    Clock::duration lastLate_{};
    int64_t nominalMs_ = 0;
};

}  // namespace orvane::agent
