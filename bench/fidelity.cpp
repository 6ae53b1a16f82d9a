/*
 * Plays a macro on a desktop under four ways of waiting, measures how late each injection starts,
 * and prints each run as one table row. Three of the loops hand their own wait to timedLoop, which
 * counts it from the end of the previous injection; playTimed instead follows an agent::Schedule
 * created at the start of the run. Each loop returns a Lateness, which printLateness sorts and
 * condenses.
 */
#include "bench/fidelity.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "agent/player.h"

namespace orvane::bench {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// The player's rounding of a delay at a speed (toward zero, whole ms).
int64_t scaled(int64_t ms, double speed) {
    // At speed 2 a delay of 25 ms is 12.5 ms and becomes 12.
    return static_cast<int64_t>(static_cast<double>(ms) / speed);
}

// wait(ms) returns false to end the run before the step is injected. The abandoned wait counts
// neither in the run length nor in the drift, as both stop at the last injection that ended.
template <class Wait>
Lateness timedLoop(platform::Injector& desktop, const timeline::Events& steps, double speed,
                   Wait wait) {
    Lateness out;
    out.ms.reserve(steps.size());
    const auto begin = SteadyClock::now();
    SteadyClock::time_point previousEnd = begin;
    double scheduledAndInjection = 0;
    bool first = true;
    for (const auto& step : steps) {
        const int64_t delay = scaled(step.DelayMs, speed);
        if (!wait(delay)) break;
        const auto start = SteadyClock::now();
        (void)agent::playEvent(desktop, step);
        const auto end = SteadyClock::now();
        const double late = Ms(start - previousEnd).count() - static_cast<double>(delay);
        // The first step's lateness is kept out of the list but still counts in the drift.
        if (!first) out.ms.push_back(late);
        first = false;
        scheduledAndInjection += static_cast<double>(delay) + Ms(end - start).count();
        previousEnd = end;
    }
    out.seconds = std::chrono::duration<double>(previousEnd - begin).count();
    // Two steps of 10 ms whose waits took 11 and 12 ms, with injections of 1 ms each: the run is
    // 25 ms, 22 ms were scheduled or spent injecting, so the drift is 3 ms.
    out.driftMs = out.seconds * 1000.0 - scheduledAndInjection;
    return out;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // No interpolation: of 10 values, p = 0.5 picks index 5, the sixth smallest. The min keeps p =
    // 1 inside the list.
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
    return sorted[i];
}

}  // namespace

timeline::Events fidelityMacro(int count, int64_t maxDelayMs, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> delay(0, maxDelayMs);
    timeline::Events steps;
    for (int i = 0; i < count; ++i) {
        timeline::Event e;
        switch (i % 4) {
        case 0: e.Type = "move"; break;
        case 1: e.Type = "click"; e.Button = "left"; break;
        case 2: e.Type = "key_down"; e.Key = 0x41; break;
        default: e.Type = "key_up"; e.Key = 0x41; break;
        }
        e.X = 100 + i % 400;
        e.Y = 100 + i % 300;
        e.DelayMs = delay(rng);
        steps.push_back(e);
    }
    return steps;
}

Lateness playTimed(platform::Injector& desktop, platform::StopSignal& stop,
                   const timeline::Events& steps, double speed) {
    // As the player: due times on the run's schedule, then never inject after a stop.
    Lateness out;
    out.ms.reserve(steps.size());
    const auto begin = SteadyClock::now();
    agent::Schedule schedule(begin);
    auto last = begin;
    for (const auto& step : steps) {
        schedule.advance(agent::scaledMs(step.DelayMs, speed));
        if (!stop.waitUntil(schedule.due()) || stop.raised()) break;
        // Read before playEvent, so a step's own injection time is not part of its lateness.
        const auto start = SteadyClock::now();
        const auto late = schedule.arrive(start);
        (void)agent::playEvent(desktop, step);
        out.ms.push_back(Ms(late).count());
        last = start;
    }
    // Measured to the start of the last injection, because the schedule it is compared with holds
    // waits and no injection time.
    out.seconds = std::chrono::duration<double>(last - begin).count();
    out.driftMs = out.seconds * 1000.0 - static_cast<double>(schedule.nominalMs());
    return out;
}

Lateness playRelative(platform::Injector& desktop, platform::StopSignal& stop,
                      const timeline::Events& steps, double speed) {
    return timedLoop(desktop, steps, speed, [&](int64_t ms) {
        return stop.wait(ms) && !stop.raised();
    });
}

Lateness playOnTick(platform::Injector& desktop, const timeline::Events& steps, double speed,
                    double tickMs) {
    const auto epoch = SteadyClock::now();
    const auto tick = std::chrono::duration_cast<SteadyClock::duration>(Ms(tickMs));
    return timedLoop(desktop, steps, speed, [&](int64_t ms) {
        if (ms <= 0) return true;
        const auto due = SteadyClock::now() + std::chrono::milliseconds(ms);
        // Rounds the due time up to a whole tick since epoch; with tick - 1 added, a time exactly
        // on a tick stays there. With ticks of 15.625 ms, a wait due 20 ms after epoch ends at
        // tick 2, 31.25 ms. tick is the divisor, so it must not be zero.
        const auto ticks = (due - epoch + tick - SteadyClock::duration(1)) / tick;
        std::this_thread::sleep_until(epoch + ticks * tick);
        return true;
    });
}

Lateness playOnSleep(platform::Injector& desktop, const timeline::Events& steps, double speed) {
    return timedLoop(desktop, steps, speed, [](int64_t ms) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    });
}

void printHeader() {
    std::printf("%-34s %5s %6s %8s %8s %8s %8s %8s %10s %8s\n", "loop", "speed", "steps",
                "p50_ms", "p90_ms", "p99_ms", "max_ms", "mean_ms", "drift_ms", "run_s");
}

void printLateness(const std::string& label, double speed, Lateness r) {
    // r is the function's own copy, so the caller's list keeps its step order.
    std::sort(r.ms.begin(), r.ms.end());
    double sum = 0;
    for (double v : r.ms) sum += v;
    const double mean = r.ms.empty() ? 0 : sum / static_cast<double>(r.ms.size());
    std::printf("%-34s %5g %6zu %8.3f %8.3f %8.3f %8.3f %8.3f %10.1f %8.1f\n", label.c_str(),
                speed, r.ms.size() + 1, percentile(r.ms, 0.5), percentile(r.ms, 0.9),
                percentile(r.ms, 0.99), r.ms.empty() ? 0 : r.ms.back(), mean, r.driftMs,
                r.seconds);
    std::fflush(stdout);
}

}  // namespace orvane::bench
