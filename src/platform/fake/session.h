#pragma once
// The fake process role: the agent's folder is the test's, the single
// instance and start with the system are flags.
#include <mutex>
#include <optional>
#include <string>

#include "platform/fake/timebase.h"
#include "platform/session.h"

namespace orvane::platform::fake {

class Session final : public platform::Session {
public:
    Session(Timebase& time, fsx::Path dataDir) : time_(time), dataDir_(std::move(dataDir)) {}

    // ---- knobs ----
    void setSessionWarning(std::string code);
    // What limits() answers: what the scripted session cannot do.
    void setLimits(SessionLimits limits);
    void failAutoStart(std::optional<std::string> text);
    void setSingleInstanceTaken(bool taken);

    // ---- what happened ----
    bool autoStart();

    // ---- the role ----
    void setDpiAwareness() override {}
    bool acquireSingleInstance() override;
    fsx::Path appPath() override;
    bool autoStartEnabled() override;
    Status setAutoStart(bool on) override;
    std::string sessionWarning() override;
    SessionLimits limits() override;
    Clock::time_point now() override { return time_.now(); }

private:
    Timebase& time_;
    const fsx::Path dataDir_;
    std::mutex m_;
    std::optional<std::string> autoStartFailure_;
    std::string sessionWarning_;
    SessionLimits limits_;
    bool singleTaken_ = false;
    bool autoStart_ = false;
};

}  // namespace orvane::platform::fake
