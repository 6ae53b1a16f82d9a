#pragma once
// The idle global keys paused while the page waits for a key press (its
// 단축키 panel takes the next key as the new binding: the current play key
// pressed to move it must not start a run). Any thread asks; the UI thread
// pauses and resumes through msgPauseKeys. A pause ends at "end", or by
// itself `limit` after the last "start", so that keys never stay away
// because the page went away: one timed wait on a thread of its own,
// started with the first pause.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/result.h"
#include "platform/loop.h"

namespace orvane::agent {

class KeyPause {
public:
    static constexpr std::chrono::milliseconds longest{30000};

    explicit KeyPause(platform::Mailbox& mailbox, std::chrono::milliseconds limit = longest)
        : mailbox_(mailbox), limit_(limit) {}
    KeyPause(const KeyPause&) = delete;
    KeyPause& operator=(const KeyPause&) = delete;
    ~KeyPause();

    // Pauses the idle keys (again) for at most `limit` from now. Error: the
    // timer's thread could not start; nothing is paused then.
    Status start();
    // Brings the idle keys back.
    void end();

private:
    using Clock = std::chrono::steady_clock;
    void timer();

    platform::Mailbox& mailbox_;
    const std::chrono::milliseconds limit_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Clock::time_point> until_;  // while paused
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace orvane::agent
