// Playback waits on Windows. A wait on a plain timer or a condition variable
// ends on the next 15.6 ms scheduler tick, which stretches every short step of
// a macro; a high-resolution waitable timer (Windows 10 1803 and later) ends
// close to its time, but not exactly: it overshoots by a fraction of a
// millisecond on an idle machine and by a few under load (p99 2.9 ms measured
// under Wine). So a wait for a due time sleeps on the timer until shortly
// before it, then covers the rest in a final approach on the clock, yielding
// the processor as it goes. How early the timer is set follows the overshoot
// it has shown, and the final approach is held to a share of one core
// (spinBudgetShare): when that is spent the timer alone decides. The stop
// event is waited on together with the timer and the approach watches it too,
// so a stop ends any wait at once, however long.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <type_traits>

#include "platform/win32/handles.h"
#include "platform/win32/injector.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace orvane::win32 {

namespace {

using Clock = platform::Clock;
using std::chrono::microseconds;

constexpr double spinBudgetShare = 0.05;           // of one core, over the run
constexpr auto spinBudgetCap = microseconds(20000);  // credit saved up at most
constexpr auto approachMin = microseconds(200);
constexpr auto approachMax = microseconds(2000);

UniqueHandle makeTimer() {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
    if (!t) t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return UniqueHandle(t);
}

// How early to leave the timer: a running estimate of a high share (about
// nine in ten) of the overshoots it has shown lately, plus a little. It
// rises a quarter of the way to a larger overshoot and falls a
// thirty-second of the way to a smaller one, so one odd spike does not
// spend the spin budget on the waits after it.
class Approach {
public:
    void noteOvershoot(Clock::duration over) {
        const auto o = std::max(Clock::duration::zero(), over);
        estimate_ += o > estimate_ ? (o - estimate_) / 4 : -((estimate_ - o) / 32);
    }
    Clock::duration lead() const {
        return std::clamp<Clock::duration>(estimate_ + microseconds(100), approachMin, approachMax);
    }

private:
    Clock::duration estimate_ = microseconds(500);
};

// Time the final approach may take: spinBudgetShare of the time that passes,
// saved up to spinBudgetCap.
class SpinBudget {
public:
    void accrue(Clock::time_point now) {
        if (last_ != Clock::time_point{})
            credit_ = std::min<Clock::duration>(
                spinBudgetCap, credit_ + std::chrono::duration_cast<Clock::duration>(
                                             (now - last_) * spinBudgetShare));
        last_ = now;
    }
    bool allows(Clock::duration d) const { return credit_ >= d; }
    void spend(Clock::duration d) { credit_ -= d; }

private:
    Clock::time_point last_{};
    Clock::duration credit_ = microseconds(5000);
};

class WaitableStopSignal final : public platform::StopSignal {
public:
    WaitableStopSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), timer_(makeTimer()) {}

    bool usable() const { return event_ && timer_; }

    void raise() override {
        raised_.store(true);
        SetEvent(event_.get());
    }

    bool raised() const override { return raised_.load(); }

    bool wait(int64_t ms) override {
        if (ms <= 0) return !raised();
        return waitUntil(Clock::now() + std::chrono::milliseconds(ms));
    }

    bool waitUntil(Clock::time_point due) override {
        auto now = Clock::now();
        budget_.accrue(now);
        const auto lead = approach_.lead();
        const bool approach = budget_.allows(lead);
        const auto wake = approach ? due - lead : due;
        if (wake > now && !sleepUntil(wake, now)) return false;
        if (!approach) return !raised();
        return finalApproach(due);
    }

    // The timer alone: no final approach, nothing spent of the budget.
    bool waitRoughlyUntil(Clock::time_point due) override {
        const auto now = Clock::now();
        if (due > now && !sleepUntil(due, now)) return false;
        return !raised();
    }

private:
    // Sleeps on the timer until `wake`; false when raised.
    bool sleepUntil(Clock::time_point wake, Clock::time_point now) {
        LARGE_INTEGER relative;
        // Relative, in 100 ns units: absolute timer times follow the wall
        // clock, which may be set while a run plays.
        relative.QuadPart = -std::max<int64_t>(1, (wake - now).count() / 100);
        static_assert(std::is_same_v<Clock::period, std::nano>);
        if (!SetWaitableTimer(timer_.get(), &relative, 0, nullptr, nullptr, FALSE))
            return fallbackSleep(wake, now);
        const HANDLE handles[2] = {event_.get(), timer_.get()};
        // With both signalled the lower index wins: a stop is never missed.
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) return false;
        approach_.noteOvershoot(Clock::now() - wake);
        return true;
    }

    bool fallbackSleep(Clock::time_point wake, Clock::time_point now) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        const DWORD wait = static_cast<DWORD>(std::min<int64_t>(ms, INFINITE - 1));
        return WaitForSingleObject(event_.get(), wait) != WAIT_OBJECT_0;
    }

    // The last stretch to `due` on the clock. The processor is yielded to any
    // ready thread on every turn, so a thread this one outranks (the UI
    // thread taking F8) is never kept waiting behind it.
    bool finalApproach(Clock::time_point due) {
        const auto from = Clock::now();
        auto now = from;
        while (now < due) {
            if (raised()) return false;
            if (!SwitchToThread()) YieldProcessor();
            now = Clock::now();
        }
        budget_.spend(now - from);
        return !raised();
    }

    UniqueHandle event_;
    UniqueHandle timer_;  // one waiter at a time (the run's thread)
    std::atomic<bool> raised_{false};
    Approach approach_;
    SpinBudget budget_;
};

}  // namespace

std::unique_ptr<platform::StopSignal> makeWaitableStopSignal() {
    auto signal = std::make_unique<WaitableStopSignal>();
    if (!signal->usable()) return platform::makePortableStopSignal();
    return signal;
}

}  // namespace orvane::win32
