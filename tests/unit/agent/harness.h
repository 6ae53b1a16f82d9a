#pragma once
// An agent on the fake desktop with its UI thread running, for tests.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "agent/state.h"
#include "agent/uiloop.h"
#include "platform/fake/fake_desktop.h"

namespace orvane::testing {

inline std::filesystem::path freshDir(const char* tag) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("orvane-") + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Polls `pred` until it holds or the deadline passes.
inline bool eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

class Harness {
public:
    explicit Harness(const char* tag = "agent") : dir(freshDir(tag)), desktop(dir), agent(desktop) {}

    ~Harness() {
        if (ui_.joinable()) {
            desktop.post(platform::msgShutdown, 0);
            ui_.join();
        }
        agent.joinWorkers();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Starts the UI thread as the agent does: bind, window class, loop.
    void start() {
        std::promise<void> ready;
        ui_ = std::thread([&] {
            desktop.bindUiThread();
            loop.emplace(agent, nullptr);
            agent.markErr(loop->overlay().ensureOverlayClass());
            ready.set_value();
            desktop.run([this](uint32_t m, uint64_t w) { return loop->handle(m, w); });
        });
        ready.get_future().wait();
    }

    agent::Mode mode() {
        std::lock_guard lock(agent.stateMutex);
        return agent.state.mode;
    }
    timeline::Events events() { return agent.eventsSnapshot(); }
    // Appends steps to the running recording as its hooks would, on the UI
    // thread (the recording's one writer), all at the recording's start.
    void prefillRecording(const timeline::Events& steps) {
        std::shared_ptr<agent::StepLog> log;
        {
            std::lock_guard lock(agent.stateMutex);
            log = agent.state.recording;
        }
        desktop.onUi([&] {
            for (const auto& s : steps) log->append(s, desktop.now());
        });
    }
    void setEvents(timeline::Events e) {
        std::lock_guard lock(agent.stateMutex);
        agent.state.events = std::move(e);
    }
    std::string lastError() {
        std::lock_guard lock(agent.stateMutex);
        return agent.state.lastError;
    }
    bool workspaceExists() { return std::filesystem::exists(dir / "workspace.json"); }

    std::filesystem::path dir;
    platform::fake::FakeDesktop desktop;
    agent::Agent agent;
    std::optional<agent::UiLoop> loop;

private:
    std::thread ui_;
};

// Holds the UI thread inside a task until released, so tests can order
// messages around it.
class UiGate {
public:
    explicit UiGate(Harness& h) {
        auto entered = std::make_shared<std::promise<void>>();
        auto in = entered->get_future();
        auto opened = open_.get_future().share();
        holder_ = std::thread([&h, entered, opened] {
            h.desktop.onUi([&] {
                entered->set_value();
                opened.wait();
            });
        });
        in.wait();
    }
    ~UiGate() { release(); }
    void release() {
        if (!holder_.joinable()) return;
        open_.set_value();
        holder_.join();
    }

private:
    std::promise<void> open_;
    std::thread holder_;
};

inline timeline::Event step(std::string type, int64_t delay = 0) {
    timeline::Event e;
    e.Type = std::move(type);
    e.DelayMs = delay;
    return e;
}

inline timeline::Event key(std::string type, int64_t vk, int64_t delay = 0) {
    auto e = step(std::move(type), delay);
    e.Key = vk;
    return e;
}

inline timeline::Event click(int64_t x, int64_t y, std::string button = "left") {
    auto e = step("click", 200);
    e.X = x, e.Y = y, e.Button = std::move(button);
    return e;
}

}  // namespace orvane::testing
