#pragma once
// The fake UI loop: one queue of thread messages and of tasks that stand for
// what the system delivers on the UI thread (hook calls, window messages).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/loop.h"

namespace orvane::platform::fake {

class Loop final : public platform::MessageLoop, public platform::Mailbox {
public:
    void bindUiThread() override;
    void post(uint32_t message, uint64_t wParam) override;
    void run(const std::function<bool(uint32_t, uint64_t)>& onMessage) override;

    // Runs fn on the UI thread and waits until it ran (also a barrier: every
    // earlier message has been handled).
    void onUi(const std::function<void()>& fn);
    // Waits until the UI queue is drained.
    void sync();

    // For the other roles: a task for the UI thread, in turn.
    void enqueue(std::function<void()> task);
    // UI thread, inside a task: a message that comes before everything queued.
    void postFirst(uint32_t message, uint64_t wParam);

private:
    struct Item {
        uint32_t message = 0;  // 0: run task
        uint64_t wParam = 0;
        std::function<void()> task;
    };
    void push(Item item);

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    bool busy_ = false;
    bool bound_ = false;
    std::thread::id uiThread_;
};

}  // namespace orvane::platform::fake
