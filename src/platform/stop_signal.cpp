/*
 * Implements the stop signal as a flag under a mutex with a condition variable: raise sets the
 * flag and wakes the waiting thread, and nothing clears it, so later waits return false.
 */
#include <condition_variable>
#include <mutex>

#include "platform/stop_signal.h"

namespace orvane::platform {

namespace {

class PortableStopSignal final : public StopSignal {
public:
    void raise() override {
        {
            std::lock_guard lock(m_);
            raised_ = true;
        }
        cv_.notify_all();
    }

    bool raised() const override {
        std::lock_guard lock(m_);
        return raised_;
    }

    bool wait(int64_t ms) override {
        if (ms <= 0) return !raised();
        return waitUntil(Clock::now() + std::chrono::milliseconds(ms));
    }

    bool waitUntil(Clock::time_point due) override {
        // The predicate runs before any sleep, so an earlier raise gives false even when `due` has
        // passed.
        std::unique_lock lock(m_);
        // One timed wait on a steady clock, however long: a stop wakes it at once.
        return !cv_.wait_until(lock, due, [this] { return raised_; });
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool raised_ = false;
};

}  // namespace

std::unique_ptr<StopSignal> makePortableStopSignal() { return std::make_unique<PortableStopSignal>(); }

}  // namespace orvane::platform
