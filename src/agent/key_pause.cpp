#include "agent/key_pause.h"

#include <exception>
#include <string>

namespace orvane::agent {

KeyPause::~KeyPause() {
    {
        std::lock_guard l(m_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Posted under the lock: the messages reach the UI thread in the order the
// starts, ends and the timer's end decided them.
Status KeyPause::start() {
    std::lock_guard l(m_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { timer(); });
        } catch (const std::exception& e) {
            return Error(std::string("단축키를 잠시 멈추지 못했어요: ") + e.what());
        }
    }
    until_ = Clock::now() + limit_;
    mailbox_.post(platform::msgPauseKeys, 1);
    cv_.notify_all();
    return std::nullopt;
}

void KeyPause::end() {
    std::lock_guard l(m_);
    until_.reset();
    mailbox_.post(platform::msgPauseKeys, 0);
    cv_.notify_all();
}

void KeyPause::timer() {
    std::unique_lock l(m_);
    while (!quit_) {
        if (!until_) {
            cv_.wait(l);
            continue;
        }
        const auto due = *until_;
        cv_.wait_until(l, due);
        if (until_ && Clock::now() >= *until_) {
            until_.reset();
            mailbox_.post(platform::msgPauseKeys, 0);
        }
    }
}

}  // namespace orvane::agent
