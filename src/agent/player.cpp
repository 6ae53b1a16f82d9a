#include "agent/player.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace orvane::agent {

namespace {

constexpr uint32_t MOUSEEVENTF_WHEEL = 0x0800;

struct ButtonFlags {
    uint32_t press, release;
};

ButtonFlags flagsFor(const std::string& button) {
    if (button == "right") return {0x0008, 0x0010};
    if (button == "middle") return {0x0020, 0x0040};
    return {0x0002, 0x0004};  // "left"; validation lets no other name through
}

Status cursor(platform::Desktop& d, int64_t x, int64_t y) {
    if (auto err = d.setCursor(static_cast<int32_t>(x), static_cast<int32_t>(y)))
        return Error::wrap("SetCursorPos: ", *err);
    return std::nullopt;
}

Status key(platform::Desktop& d, int64_t vk, bool up) {
    if (auto err = d.sendKey(static_cast<uint16_t>(vk & 0xFFFF), up))
        return Error::wrap("SendInput keyboard: ", *err);
    return std::nullopt;
}

Status mouse(platform::Desktop& d, uint32_t flags, uint32_t data) {
    if (auto err = d.sendMouse(flags, data)) return Error::wrap("SendInput mouse: ", *err);
    return std::nullopt;
}

bool validSettings(int64_t repeat, double speed, int64_t countdown) {
    return repeat >= 1 && repeat <= 10000 && std::isfinite(speed) && speed >= 0.1 &&
           speed <= 10 && countdown >= 0 && countdown <= 15;
}

int64_t scaled(int64_t ms, double speed) {
    return static_cast<int64_t>(static_cast<double>(ms) / speed);  // truncates toward zero
}

// One playback run, on its own thread. Owns its copy of the macro and what
// it has pressed and not yet released.
class Run {
public:
    Run(Agent& agent, uint64_t id, std::shared_ptr<platform::StopSignal> stop,
        timeline::Events steps, int64_t repeat, double speed, int64_t countdown)
        : agent_(agent), id_(id), stop_(std::move(stop)), steps_(std::move(steps)),
          repeat_(repeat), speed_(speed), countdown_(countdown) {}

    void operator()() {
        playAll();
        end();
    }

private:
    void playAll() {
        if (!stop_->wait(countdown_ * 1000)) return;
        for (int64_t pass = 0; pass < repeat_; ++pass)
            for (const auto& step : steps_)
                if (!playStep(step)) return;
    }

    // False when the run ends here (stopped or failed).
    bool playStep(const timeline::Event& step) {
        if (!stop_->wait(scaled(step.DelayMs, speed_))) return false;
        if (step.Type == "wait") return stop_->wait(scaled(step.Ms, speed_));
        // A wait may end at the very moment of a stop: never inject after one.
        if (stop_->raised()) return false;
        if (auto err = playEvent(agent_.desktop(), step)) {
            agent_.markErr(err);
            return false;
        }
        track(step);
        return true;
    }

    void track(const timeline::Event& step) {
        if (step.Type == "key_down") heldKeys_.insert(step.Key);
        if (step.Type == "key_up") heldKeys_.erase(step.Key);
        if (step.Type == "mouse_down") heldButtons_.insert(step.Button);
        if (step.Type == "mouse_up") heldButtons_.erase(step.Button);
    }

    void end() {
        auto& desktop = agent_.desktop();
        for (int64_t vk : heldKeys_) (void)key(desktop, vk, true);
        for (const auto& button : heldButtons_) (void)mouse(desktop, flagsFor(button).release, 0);
        {
            // A stop followed at once by a new run: that run's mode and stop
            // function are not ours to clear.
            std::lock_guard lock(agent_.stateMutex);
            auto& st = agent_.state;
            if (st.playbackRun == id_) {
                if (st.mode == Mode::Playing) st.mode = Mode::Idle;
                st.playbackCancel = nullptr;
            }
        }
        agent_.post(platform::msgReleaseHotkey);
    }

    Agent& agent_;
    uint64_t id_;
    std::shared_ptr<platform::StopSignal> stop_;
    timeline::Events steps_;
    int64_t repeat_;
    double speed_;
    int64_t countdown_;
    std::set<int64_t> heldKeys_;
    std::set<std::string> heldButtons_;
};

}  // namespace

Status playEvent(platform::Desktop& d, const timeline::Event& step) {
    const auto& t = step.Type;
    if (t == "key_down" || t == "key_up") return key(d, step.Key, t == "key_up");
    if (t == "move") return cursor(d, step.X, step.Y);
    if (t != "click" && t != "mouse_down" && t != "mouse_up" && t != "scroll") return std::nullopt;
    if (auto err = cursor(d, step.X, step.Y)) return err;
    if (t == "scroll") return mouse(d, MOUSEEVENTF_WHEEL, static_cast<uint32_t>(step.Delta));
    const auto flags = flagsFor(step.Button);
    if (t != "mouse_up")
        if (auto err = mouse(d, flags.press, 0)) return err;
    if (t != "mouse_down") return mouse(d, flags.release, 0);
    return std::nullopt;
}

Status play(Agent& agent, int64_t repeat, double speed, int64_t countdown) {
    if (!validSettings(repeat, speed, countdown)) return Error("반복·속도·카운트다운 설정 오류");
    static std::atomic<uint64_t> runs{0};
    std::shared_ptr<platform::StopSignal> stop = agent.desktop().makeStopSignal();
    timeline::Events copy;
    uint64_t generation = 0;
    const uint64_t id = ++runs;
    {
        std::lock_guard lock(agent.stateMutex);
        auto& st = agent.state;
        if (st.mode != Mode::Idle) return Error("현재 다른 작업이 진행 중입니다");
        copy = st.events;
        if (copy.empty()) return Error("재생할 동작이 없습니다");
        if (auto err = timeline::Validate(copy)) return err;
        st.playbackCancel = [stop] { stop->raise(); };
        st.playbackRun = id;
        st.mode = Mode::Playing;
        st.lastError.clear();
        generation = agent.playAck.arm();
    }
    agent.post(platform::msgArmHotkey, generation);
    auto reply = agent.playAck.wait(generation, handOffTimeout);
    if (!reply) {
        agent.stopAll();
        return Error("긴급 중지 단축키를 준비하지 못했습니다");
    }
    if (*reply) {
        agent.stopAll();
        return *reply;
    }
    agent.spawn(Run(agent, id, stop, std::move(copy), repeat, speed, countdown));
    return std::nullopt;
}

}  // namespace orvane::agent
