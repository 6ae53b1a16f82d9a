/*
 * Runs a queue of tasks and messages one at a time on the thread that calls run, until onMessage
 * returns false. Other threads add items and can wait with onUi for one function or with sync for
 * an idle loop. Messages sent by post before bindUiThread are dropped, while tasks are kept.
 */
#include "platform/fake/loop.h"

#include <future>

namespace orvane::platform::fake {

void Loop::bindUiThread() {
    std::lock_guard l(m_);
    bound_ = true;
    uiThread_ = std::this_thread::get_id();
}

void Loop::post(uint32_t message, uint64_t wParam) {
    {
        std::lock_guard l(m_);
        if (!bound_) return;
    }
    push({message, wParam, nullptr});
}

void Loop::enqueue(std::function<void()> task) { push({0, 0, std::move(task)}); }

void Loop::postFirst(uint32_t message, uint64_t wParam) {
    std::lock_guard l(m_);
    queue_.push_front({message, wParam, nullptr});
}

void Loop::push(Item item) {
    {
        std::lock_guard l(m_);
        queue_.push_back(std::move(item));
    }
    // run and sync wait on the same condition variable, so waking just one waiter could miss run.
    cv_.notify_all();
}

void Loop::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    for (;;) {
        Item item;
        {
            std::unique_lock l(m_);
            cv_.wait(l, [this] { return !queue_.empty(); });
            item = std::move(queue_.front());
            queue_.pop_front();
            // Set under the lock that pops the item; otherwise sync could see an empty queue while
            // the item still runs.
            busy_ = true;
        }
        bool go = true;
        if (item.task) item.task();
        else go = onMessage(item.message, item.wParam);
        {
            std::lock_guard l(m_);
            busy_ = false;
        }
        cv_.notify_all();
        if (!go) return;
    }
}

void Loop::onUi(const std::function<void()>& fn) {
    {
        std::lock_guard l(m_);
        if (bound_ && std::this_thread::get_id() == uiThread_) {
            fn();  // already on the UI thread
            return;
        }
    }
    std::promise<void> done;
    enqueue([&] {
        fn();
        done.set_value();
    });
    // Blocks until run reaches the task, so the loop must be running.
    done.get_future().wait();
}

void Loop::sync() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return queue_.empty() && !busy_; });
}

}  // namespace orvane::platform::fake
