#pragma once
// F8, the stop key: registered while a recording, a run or the overlay needs
// it, and released once nothing does. UI thread only.
#include "agent/state.h"

namespace orvane::agent {

class StopKey {
public:
    explicit StopKey(Agent& agent) : agent_(agent) {}
    StopKey(const StopKey&) = delete;
    StopKey& operator=(const StopKey&) = delete;

    // Registers F8 once; false (and the last error set) when it cannot.
    bool arm();
    // Unregisters F8 unless the agent is busy with something F8 stops: a stop's
    // clean-up may come after the next start has already armed it.
    void releaseIfIdle();
    // Unregisters F8 whatever runs (shutdown).
    void release();
    bool armed() const { return armed_; }

private:
    Agent& agent_;
    bool armed_ = false;
};

}  // namespace orvane::agent
