#pragma once
// Playback timing fidelity: the player's wait-then-inject loop over a macro of
// steps with random delays, timed step by step. For the player, lateness of a
// step = when its injection starts - its due time on the run's schedule, and
// drift = run length - the sum of the scaled waits. For the relative loops
// (the player before its schedule, the OS floor, the tick peer), lateness =
// when its injection starts - (when the previous injection ended + its wait).
#include <cstdint>
#include <string>
#include <vector>

#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::bench {

// `count` steps (moves, clicks, key presses) with delays uniform over
// 0..maxDelayMs, the same list for every seed.
timeline::Events fidelityMacro(int count, int64_t maxDelayMs, uint32_t seed = 1);

struct Lateness {
    std::vector<double> ms;  // per step, from the second step on
    double driftMs = 0;      // run length - (scheduled waits + injection time)
    double seconds = 0;      // run length
};

// The player's loop: StopSignal::waitUntil(the step's due time), then playEvent.
Lateness playTimed(platform::Injector& desktop, platform::StopSignal& stop,
                   const timeline::Events& steps, double speed);

// The player's loop before its schedule: each wait starts when the previous
// injection ended.
Lateness playRelative(platform::Injector& desktop, platform::StopSignal& stop,
                      const timeline::Events& steps, double speed);

// A peer whose sleeps end on the next tick of a `tickMs` scheduler clock
// (15.625 ms is the Windows default).
Lateness playOnTick(platform::Injector& desktop, const timeline::Events& steps, double speed,
                    double tickMs = 15.625);

// The floor the operating system gives: the same loop on a plain sleep, with
// no stop signal. The player's lateness minus this is the player's own cost.
Lateness playOnSleep(platform::Injector& desktop, const timeline::Events& steps, double speed);

// One line: "<label> steps p50 p90 p99 max mean drift seconds".
void printLateness(const std::string& label, double speed, Lateness result);
void printHeader();

}  // namespace orvane::bench
