#include "agent/state.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "core/crypto.h"
#include "core/storage/workspace.h"

namespace orvane::agent {

std::string_view modeText(Mode m) {
    switch (m) {
    case Mode::Idle: return "idle";
    case Mode::Recording: return "recording";
    case Mode::Playing: return "playing";
    case Mode::Overlay: return "overlay";
    }
    return "idle";
}

uint64_t ReplySlot::arm() {
    static std::atomic<uint64_t> counter{0};
    std::lock_guard lock(m_);
    generation_ = ++counter;
    reply_.reset();
    return generation_;
}

void ReplySlot::acknowledge(uint64_t generation, Status result) {
    {
        std::lock_guard lock(m_);
        if (generation == 0 || generation != generation_ || reply_) return;  // late or foreign
        reply_ = std::move(result);
    }
    cv_.notify_all();
}

std::optional<Status> ReplySlot::wait(uint64_t generation, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(m_);
    auto mine = [&] { return generation_ != generation || reply_.has_value(); };
    cv_.wait_for(lock, timeout, mine);
    if (generation_ != generation || !reply_) {
        if (generation_ == generation) generation_ = 0;  // abandoned: its reply is dropped
        return std::nullopt;
    }
    std::optional<Status> out = std::move(reply_);
    reply_.reset();
    generation_ = 0;
    return out;
}

void Agent::markErr(const Status& err) {
    if (!err) return;
    std::lock_guard lock(stateMutex);
    state.lastError = err->message();
}

Error Agent::currentError(std::string_view fallback) {
    std::lock_guard lock(stateMutex);
    return Error(state.lastError.empty() ? std::string(fallback) : state.lastError);
}

void Agent::stopAll() {
    bool save = false;
    {
        std::lock_guard lock(stateMutex);
        save = state.mode == Mode::Recording || state.mode == Mode::Overlay;
        if (state.mode == Mode::Recording && state.recording) state.events = state.recording->close();
        state.recording.reset();
        if (state.playbackCancel) {
            state.playbackCancel();
            state.playbackCancel = nullptr;
        }
        state.mode = Mode::Idle;
    }
    if (save) persistActive();
    post(platform::msgStopCapture);
}

timeline::Events Agent::eventsSnapshot() {
    std::shared_ptr<StepLog> recording;
    {
        std::lock_guard lock(stateMutex);
        if (state.mode != Mode::Recording || !state.recording) return state.events;
        recording = state.recording;
    }
    return recording->copy();
}

void Agent::persistActive() {
    std::lock_guard saving(saveMutex);
    timeline::Events copy;
    {
        std::lock_guard lock(stateMutex);
        copy = state.events;
    }
    if (auto err = storage::Save(workspaceFile(), copy))
        markErr(Error::wrap("매크로 자동 저장 실패: ", *err));
}

fsx::Path Agent::workspaceFile() { return desktop_.appPath().parent_path() / "workspace.json"; }

fsx::Path Agent::profilesDir() { return desktop_.appPath().parent_path() / "profiles"; }

void Agent::spawn(std::function<void()> task) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(workersMutex_);
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
    });
    workers_.push_back({std::thread([task = std::move(task), done] {
                            task();
                            done->store(true);
                        }),
                        done});
}

void Agent::joinWorkers() {
    std::vector<Worker> all;
    {
        std::lock_guard lock(workersMutex_);
        all.swap(workers_);
    }
    for (auto& w : all) w.thread.join();
}

std::optional<std::string> newToken() {
    std::array<uint8_t, 32> bytes{};
    if (crypto::RandomBytes(bytes.data(), bytes.size())) return std::nullopt;
    return crypto::Hex(bytes.data(), bytes.size());
}

}  // namespace orvane::agent
