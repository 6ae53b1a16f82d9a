#pragma once
// Playback: plays the active macro on a thread of its own, with waits that a
// stop ends at once, and injects input through the Injector.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "agent/schedule.h"
#include "agent/state.h"
#include "core/timeline/event.h"
#include "platform/injector.h"
#include "platform/screen.h"

namespace orvane::agent {

// The settings of one run, whoever starts it (a play request, a hotkey).
struct PlaySettings {
    int64_t repeat = 1;
    double speed = 1;
    int64_t countdown = 0;  // seconds
    int64_t jitter = 0;     // ms: each step's due time varies by up to this much either way
    int64_t scatter = 0;    // px: each click and move lands within this radius of its point
    std::optional<int64_t> seed;  // the same seed repeats the variation; none: a fresh one
    // Instead of `repeat` passes: passes until the run is stopped, or passes
    // for `minutes` (1-1,440) counted from the end of the countdown, the run
    // ending as finished at that moment wherever it is. 0: neither.
    bool untilStopped = false;
    int64_t minutes = 0;
    // A key run: each click of the run presses this key (a virtual-key code,
    // 1-254) with the modifiers (hotkeymod bits) instead, where the click
    // would have been made, twice for a double-click. 0: clicks.
    int64_t pressKey = 0;
    int64_t pressKeyMods = 0;
};

// Why the variation settings cannot be played, or nothing.
Status checkVariation(const PlaySettings& settings);
// Why the run's length cannot be played (until stopped and minutes both
// chosen, minutes out of range), or nothing.
Status checkRunLength(const PlaySettings& settings);

// The largest seed a run draws for itself: its report gives it to the page,
// whose numbers are exact only up to 2^53.
inline constexpr uint64_t maxDrawnSeed = (uint64_t{1} << 53) - 1;

// HTTP worker: checks, idle -> playing, F8 through the UI thread, then starts
// the run. Returns once the run has started. A varied run's report carries
// its seed, the one it drew when given none, so that it can be played again.
Status play(Agent& agent, const PlaySettings& settings);

// One step as input: cursor placement, then the key/button/wheel event.
// A click step clicks once here, whatever its count (the run makes the
// second click of a double-click, after doubleClickGap).
Status playEvent(platform::Injector& input, const timeline::Event& step);

// How often a colour wait looks at its pixel. 10 ms keeps a wait's reaction
// within a frame or two of a 60 Hz screen at a cost of one pixel read each
// (see docs/performance.md for the reaction and the CPU it takes).
inline constexpr std::chrono::milliseconds colorSampleEvery{10};

// Why a colour wait gave up: "3: (120, 45) 위치에 #ff0000 색이 10000ms 동안
// 나타나지 않았습니다", with the platform's reason added when the last read
// of the screen failed.
std::string colorTimeoutMessage(size_t n, const timeline::Event& step, const Status& lastRead);

// How long a run's schedule lasts, countdown excluded: every step's scaled
// delay, every wait's scaled time and the scaled gaps between a text's
// characters, for all passes, each loop's steps as many times as it plays
// them. A colour wait's time is at most its `ms`, so it counts as nothing,
// and so does any jump of a wait's outcome. A run without an end (until
// stopped, a loop until stopped) counts as 0; a run for some minutes as
// those minutes.
int64_t plannedMs(const timeline::Events& steps, const PlaySettings& settings);

// The time between the two clicks of a double-click: a quarter of the
// system's double-click time, so that every program counts the pair as one
// double-click, and at most 50 ms, a pause as long as a quick hand's (a
// program that looks at the button's state every frame sees two presses).
// Never scaled by the speed: the system's time is not.
std::chrono::milliseconds doubleClickGap(std::chrono::milliseconds systemTime);

// A delay at a speed, as every wait of a run is scaled: in double precision,
// truncated toward zero to whole milliseconds.
int64_t scaledMs(int64_t ms, double speed);

}  // namespace orvane::agent
