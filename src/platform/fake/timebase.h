#pragma once
// The fake desktop's clock, shared by its roles: the steady clock, or a
// manual one that tests move; with virtual waits, a run's waits move it
// instead of taking time.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/stop_signal.h"

namespace orvane::platform::fake {

class Timebase {
public:
    // Manual clock: now() = start + advance(); otherwise the steady clock.
    void useManualClock();
    void advance(std::chrono::nanoseconds d);
    // Virtual time for playback waits: waits are recorded, move the manual
    // clock (turned on by this) to their due time and return at once (unless
    // raised). Otherwise they take real time.
    void useVirtualWaits();
    // Virtual waits: the n-th waitUntil (from 0) wakes late[n] after its due
    // time (a slow wake-up, a frozen machine).
    void setWakeLateness(std::vector<std::chrono::nanoseconds> late);
    std::vector<int64_t> waits();  // requested wait lengths (virtual waits)

    Clock::time_point now();
    // The clock since the manual clock's start (the steady clock's since
    // this was made when not manual).
    std::chrono::nanoseconds elapsed();
    // The manual clock's offset from its start, moved on by `cost` when
    // waits are virtual (an injection's cost); the offset before the move.
    std::chrono::nanoseconds charge(std::chrono::nanoseconds cost);

    // For the stop signals.
    std::unique_ptr<StopSignal> makeStopSignal();
    void virtualWaitUntil(Clock::time_point due);
    void recordWait(int64_t ms);

private:
    std::mutex m_;
    bool manualClock_ = false, virtualWaits_ = false;
    Clock::time_point clockBase_ = Clock::now();
    Clock::duration clockOffset_{};
    std::vector<int64_t> waits_;
    std::vector<std::chrono::nanoseconds> wakeLateness_;
    size_t virtualWaitCount_ = 0;
};

}  // namespace orvane::platform::fake
