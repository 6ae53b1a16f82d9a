#pragma once
// The clock every role's times are on, and the stop signal a playback run
// waits on.
#include <chrono>
#include <cstdint>
#include <memory>

namespace orvane::platform {

using Clock = std::chrono::steady_clock;

// A one-shot stop for a playback run: raised at most once, from any thread;
// raising wakes every wait at once.
class StopSignal {
public:
    virtual ~StopSignal() = default;
    virtual void raise() = 0;
    virtual bool raised() const = 0;
    // Waits ms milliseconds; true when the time passed, false when raised.
    // ms <= 0 does not wait.
    virtual bool wait(int64_t ms) = 0;
    // Waits until `due` on the desktop's clock (Injector::now()); true when
    // it came, false when raised. A due time already past does not wait.
    // Backends aim to return as close after `due` as they can: playback's
    // schedule is a chain of these. One thread at a time waits (the run's).
    virtual bool waitUntil(Clock::time_point due) = 0;
    // The same for a wait that a millisecond or two either way does not
    // matter to (a colour wait's next look at the screen): backends whose
    // waitUntil spends processor time on precision spend none here.
    virtual bool waitRoughlyUntil(Clock::time_point due) { return waitUntil(due); }
};

// A StopSignal on a condition variable; backends with a better timer use their own.
std::unique_ptr<StopSignal> makePortableStopSignal();

}  // namespace orvane::platform
