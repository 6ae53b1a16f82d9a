/*
 * Registers and unregisters F8 through the agent's desktop; armed_ turns repeated calls into
 * no-ops.
 */
#include "agent/stop_key.h"

namespace orvane::agent {

bool StopKey::arm() {
    if (armed_) return true;
    if (auto err = agent_.desktop().registerHotkey()) {
        agent_.markErr(Error("F8 단축키 등록 실패: " + err->message()));
        return false;
    }
    // Reached only on success, so after a failure the next arm() tries again.
    armed_ = true;
    return true;
}

void StopKey::releaseIfIdle() {
    if (agent_.mode() == Mode::Idle) release();
}

void StopKey::release() {
    if (!armed_) return;
    agent_.desktop().unregisterHotkey();
    armed_ = false;
}

}  // namespace orvane::agent
