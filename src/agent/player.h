#pragma once
// Playback: plays the active macro on a thread of its own, with waits that a
// stop ends at once, and injects input through the desktop.
#include <chrono>
#include <cstdint>

#include "agent/schedule.h"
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

}  // namespace orvane::agent
