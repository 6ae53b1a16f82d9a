/*
 * Stands in for the process and its session with flags and texts that setters change and the
 * role's methods read back under one mutex. Nothing on the real system is touched.
 */
#include "platform/fake/session.h"

namespace orvane::platform::fake {

void Session::setSessionWarning(std::string code) { std::lock_guard l(m_); sessionWarning_ = std::move(code); }
void Session::failAutoStart(std::optional<std::string> t) { std::lock_guard l(m_); autoStartFailure_ = std::move(t); }
void Session::setSingleInstanceTaken(bool taken) { std::lock_guard l(m_); singleTaken_ = taken; }
bool Session::autoStart() { std::lock_guard l(m_); return autoStart_; }

// Only reads the flag and claims nothing, so repeated calls give the same answer until the flag is
// changed.
bool Session::acquireSingleInstance() { std::lock_guard l(m_); return !singleTaken_; }
fsx::Path Session::appPath() { return dataDir_ / "OrvaneAgent.exe"; }
bool Session::autoStartEnabled() { std::lock_guard l(m_); return autoStart_; }

Status Session::setAutoStart(bool on) {
    std::lock_guard l(m_);
    // Returns before the assignment, so a scripted failure leaves the earlier setting in place for
    // autoStart() and autoStartEnabled().
    if (autoStartFailure_) return Error(*autoStartFailure_);
    autoStart_ = on;
    return std::nullopt;
}

std::string Session::sessionWarning() { std::lock_guard l(m_); return sessionWarning_; }

void Session::setLimits(SessionLimits limits) {
    std::lock_guard l(m_);
    limits_ = std::move(limits);
}

SessionLimits Session::limits() {
    std::lock_guard l(m_);
    return limits_;
}

}  // namespace orvane::platform::fake
