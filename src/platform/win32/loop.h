#pragma once
// The agent's UI loop on Windows: the UI thread's message queue.
#include <windows.h>

#include <atomic>

#include "platform/loop.h"

namespace orvane::win32 {

class Loop final : public platform::MessageLoop, public platform::Mailbox {
public:
    void bindUiThread() override;
    void post(uint32_t message, uint64_t wParam) override;
    void run(const std::function<bool(uint32_t, uint64_t)>& onMessage) override;

private:
    std::atomic<DWORD> uiThreadId_{0};
};

}  // namespace orvane::win32
