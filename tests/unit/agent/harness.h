#pragma once
// An agent on the fake desktop with its UI thread running, for tests.
#include <cstdio>
#include <cstdlib>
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

namespace orvane::test {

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

// The agent's UI thread as the agent runs it: bound to the desktop, the loop
// built on it, then run until msgShutdown.
class UiThread {
public:
    UiThread() = default;
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;
    ~UiThread() { stop(); }

    // Returns once the loop exists.
    void start(agent::Agent& agent, platform::UiRoles roles, std::function<void()> stopServer = nullptr) {
        agent_ = &agent;
        std::promise<void> ready;
        thread_ = std::thread([&, roles, stopServer = std::move(stopServer)] {
            roles.loop.bindUiThread();
            loop_.emplace(agent, roles, stopServer);
            ready.set_value();
            loop_->run();
        });
        ready.get_future().wait();
    }
    // Posts msgShutdown and waits for the loop to end.
    void stop() {
        if (!thread_.joinable()) return;
        agent_->post(platform::msgShutdown);
        thread_.join();
    }
    bool running() const { return thread_.joinable(); }
    agent::UiLoop* operator->() { return &*loop_; }
    agent::UiLoop& operator*() { return *loop_; }

private:
    agent::Agent* agent_ = nullptr;
    std::optional<agent::UiLoop> loop_;
    std::thread thread_;
};

class Harness {
public:
    explicit Harness(const char* tag = "agent") : dir(freshDir(tag)), desktop(dir), agent(desktop.roles()) {}

    ~Harness() {
        loop.stop();
        agent.joinWorkers();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void start() { loop.start(agent, desktop.roles().ui); }

    agent::Mode mode() { return agent.mode(); }
    timeline::Events events() { return agent.eventsSnapshot(); }
    // Appends steps to the running recording as its hooks would, on the UI
    // thread (the recording's one writer), all at the recording's start.
    // Steps of the kinds input makes (the log keeps them as codes).
    void prefillRecording(const timeline::Events& steps) {
        std::shared_ptr<agent::StepLog> log = agent.recordingLog();
        desktop.loop.onUi([&] {
            for (const auto& s : steps) log->append(recorded(s), desktop.clock.now());
        });
    }
    static agent::RecordedStep recorded(const timeline::Event& s) {
        static constexpr std::string_view kinds[] = {"key_down", "key_up", "move", "mouse_down", "mouse_up", "scroll"};
        static constexpr std::string_view buttons[] = {"", "left", "right", "middle"};
        auto code = [](const auto& names, const std::string& text) {
            for (size_t i = 0; i < std::size(names); ++i)
                if (names[i] == text) return static_cast<uint8_t>(i);
            std::fprintf(stderr, "not a kind of recorded step: %s\n", text.c_str());
            std::abort();
            return uint8_t{0};
        };
        return {.X = s.X, .Y = s.Y, .Key = s.Key, .Delta = static_cast<int16_t>(s.Delta),
                .Type = static_cast<agent::StepKind>(code(kinds, s.Type)),
                .Button = static_cast<agent::StepButton>(code(buttons, s.Button))};
    }
    void setEvents(timeline::Events e) { agent.restoreSteps(std::move(e)); }
    std::string lastError() { return agent.status().lastError; }
    bool workspaceExists() { return std::filesystem::exists(dir / "workspace.json"); }

    std::filesystem::path dir;
    platform::fake::FakeDesktop desktop;
    agent::Agent agent;
    UiThread loop;  // the UI thread and its loop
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
            h.desktop.loop.onUi([&] {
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

// A colour wait at (x, y) for "#rrggbb".
inline timeline::Event colorWait(int64_t x, int64_t y, std::string color, std::string until = "appears",
                                 int64_t tolerance = 0, int64_t ms = 1000, int64_t delay = 0) {
    auto e = step("wait_color", delay);
    e.X = x, e.Y = y, e.Color = std::move(color), e.Until = std::move(until);
    e.Tolerance = tolerance, e.Ms = ms;
    return e;
}

}  // namespace orvane::test
