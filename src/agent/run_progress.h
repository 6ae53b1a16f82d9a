#pragma once
// Where a playback run is, for the page to show while it plays. The run's
// thread writes it with single atomic stores (no lock on its way from step
// to step); GET /api/progress reads it at any moment. Each number is read on
// its own, so a reader may see a pass beside the step count of the one
// before it for an instant: close enough for a progress line, never torn
// within a number.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/desktop.h"

namespace orvane::agent {

struct ProgressView {
    bool ended = false;
    int64_t passes = 0, steps = 0;  // of the run, and of each pass
    int64_t plannedMs = 0;          // the schedule's length, all passes, countdown excluded
    int64_t pass = 0;               // the pass under way, from 1 (0: still counting down)
    int64_t step = 0;               // steps done in that pass
    int64_t nominalMs = 0;          // the schedule's length up to the last step done
    platform::Clock::time_point start;  // the end of the countdown
    // A run that repeats until stopped (passes 0), or for `minutes` from its start.
    bool untilStopped = false;
    int64_t minutes = 0;
};

class RunProgress {
public:
    // Before the run's thread starts: what it will play, and when its countdown ends.
    void plan(int64_t passes, int64_t steps, int64_t plannedMs, platform::Clock::time_point start) {
        passes_.store(passes, order);
        steps_.store(steps, order);
        plannedMs_.store(plannedMs, order);
        startNs_.store(start.time_since_epoch().count(), order);
    }
    // A run without a count of passes: until stopped, or for `minutes`.
    void planUnbounded(bool untilStopped, int64_t minutes) {
        untilStopped_.store(untilStopped, order);
        minutes_.store(minutes, order);
    }
    void atPass(int64_t pass) {
        step_.store(0, order);
        pass_.store(pass, order);
    }
    void stepDone(int64_t step, int64_t nominalMs) {
        step_.store(step, order);
        nominalMs_.store(nominalMs, order);
    }
    void end() { ended_.store(true, order); }

    ProgressView view() const {
        return {.ended = ended_.load(order),
                .passes = passes_.load(order),
                .steps = steps_.load(order),
                .plannedMs = plannedMs_.load(order),
                .pass = pass_.load(order),
                .step = step_.load(order),
                .nominalMs = nominalMs_.load(order),
                .start = platform::Clock::time_point(platform::Clock::duration(startNs_.load(order))),
                .untilStopped = untilStopped_.load(order),
                .minutes = minutes_.load(order)};
    }

private:
    static constexpr auto order = std::memory_order_relaxed;
    std::atomic<bool> ended_{false}, untilStopped_{false};
    std::atomic<int64_t> minutes_{0};
    std::atomic<int64_t> passes_{0}, steps_{0}, plannedMs_{0}, pass_{0}, step_{0}, nominalMs_{0};
    std::atomic<platform::Clock::rep> startNs_{0};
};

}  // namespace orvane::agent
