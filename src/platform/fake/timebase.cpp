/*
 * Keeps the clock that the fake roles share, as a fixed base plus an offset, and hands out stop
 * signals whose waits are recorded. With virtual waits, waiting until a due time moves the offset
 * instead of blocking, so a run's timing can be followed without real delay. One mutex guards
 * clock and records.
 */
#include "platform/fake/timebase.h"

namespace orvane::platform::fake {

namespace {

// Wraps a real stop signal, which holds the raised state in both modes and does the blocking when
// waits are not virtual. Waits return true when they ended without the signal being raised in
// virtual mode.
class FakeStopSignal final : public StopSignal {
public:
    FakeStopSignal(Timebase& time, bool virtualWaits)
        : time_(time), virtual_(virtualWaits), real_(makePortableStopSignal()) {}
    void raise() override { real_->raise(); }
    bool raised() const override { return real_->raised(); }
    bool wait(int64_t ms) override {
        if (ms > 0) time_.recordWait(ms);
        // A virtual wait by length is recorded but does not move the clock; only waitUntil() does
        // that.
        if (virtual_) return !real_->raised();
        return real_->wait(ms);
    }
    bool waitUntil(Clock::time_point due) override {
        if (!virtual_) {
            // Rounded up, so 1.2 ms left is recorded as 2, and a due time already past is not
            // recorded.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - time_.now());
            if (ms.count() > 0) time_.recordWait(ms.count());
            return real_->waitUntil(due);
        }
        time_.virtualWaitUntil(due);
        return !real_->raised();
    }

private:
    Timebase& time_;
    bool virtual_;
    std::unique_ptr<StopSignal> real_;
};

}  // namespace

void Timebase::useManualClock() { std::lock_guard l(m_); manualClock_ = true; }

void Timebase::advance(std::chrono::nanoseconds d) {
    std::lock_guard l(m_);
    clockOffset_ += std::chrono::duration_cast<Clock::duration>(d);
}

void Timebase::useVirtualWaits() {
    std::lock_guard l(m_);
    virtualWaits_ = true;
    // Virtual waits move the offset, which now() and elapsed() use only with the manual clock on.
    manualClock_ = true;
}

void Timebase::setWakeLateness(std::vector<std::chrono::nanoseconds> late) {
    std::lock_guard l(m_);
    wakeLateness_ = std::move(late);
}

std::vector<int64_t> Timebase::waits() { std::lock_guard l(m_); return waits_; }
void Timebase::recordWait(int64_t ms) { std::lock_guard l(m_); waits_.push_back(ms); }

Clock::time_point Timebase::now() {
    std::lock_guard l(m_);
    return manualClock_ ? clockBase_ + clockOffset_ : Clock::now();
}

std::chrono::nanoseconds Timebase::elapsed() {
    std::lock_guard l(m_);
    return manualClock_ ? clockOffset_ : Clock::now() - clockBase_;
}

std::chrono::nanoseconds Timebase::charge(std::chrono::nanoseconds cost) {
    std::lock_guard l(m_);
    const std::chrono::nanoseconds before = clockOffset_;
    if (virtualWaits_) clockOffset_ += std::chrono::duration_cast<Clock::duration>(cost);
    return before;
}

std::unique_ptr<StopSignal> Timebase::makeStopSignal() {
    bool v;
    {
        std::lock_guard l(m_);
        // The mode is fixed when the signal is made, so useVirtualWaits() has to be called before
        // that to affect it.
        v = virtualWaits_;
    }
    return std::make_unique<FakeStopSignal>(*this, v);
}

// Virtual waits: records the wait and moves the clock to its wake-up.
void Timebase::virtualWaitUntil(Clock::time_point due) {
    std::lock_guard l(m_);
    // Computed here because now() would lock the mutex already held.
    const auto now = clockBase_ + clockOffset_;
    if (due > now) {
        waits_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
        clockOffset_ = due - clockBase_;
    }
    // Lateness is used up per call, even when the due time has passed. With the offset at 10 ms, a
    // wait until 25 ms that wakes 3 ms late records 15 and ends at 28 ms; a following wait until
    // 26 ms records nothing but takes the next entry.
    if (virtualWaitCount_ < wakeLateness_.size())
        clockOffset_ += std::chrono::duration_cast<Clock::duration>(wakeLateness_[virtualWaitCount_]);
    ++virtualWaitCount_;
}

}  // namespace orvane::platform::fake
