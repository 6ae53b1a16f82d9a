#include "agent/state.h"

#include "agent/missed_picture.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "agent/key_pause.h"
#include "agent/key_store.h"
#include "agent/record_windows.h"
#include "core/crypto.h"
#include "core/hotkeys/file.h"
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
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_);
        generation = generation_ = ++counter;
        claimed_ = false;
        reply_.reset();
    }
    cv_.notify_all();  // a request still waiting learns at once that it was abandoned
    return generation;
}

void ReplySlot::acknowledge(uint64_t generation, Status result) {
    {
        std::lock_guard lock(m_);
        // A second answer to the same generation is dropped too: the first one stands.
        if (generation == 0 || generation != generation_ || reply_) return;  // late or foreign
        reply_ = std::move(result);
    }
    cv_.notify_all();
}

bool ReplySlot::claim(uint64_t generation) {
    std::lock_guard lock(m_);
    if (generation == 0 || generation != generation_ || reply_ || claimed_) return false;
    claimed_ = true;
    return true;
}

std::optional<Status> ReplySlot::wait(uint64_t generation, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(m_);
    auto mine = [&] { return generation_ != generation || reply_.has_value(); };
    cv_.wait_for(lock, timeout, mine);
    if (generation_ == generation && claimed_) cv_.wait(lock, mine);
    if (generation_ != generation || !reply_) {
        if (generation_ == generation) generation_ = 0;  // abandoned: its reply is dropped
        return std::nullopt;
    }
    std::optional<Status> out = std::move(reply_);
    reply_.reset();
    generation_ = 0;
    return out;
}

Agent::Agent(const platform::Desktop& desktop)
    : session_(desktop.session), mailbox_(desktop.mailbox), screen_(desktop.screen),
      injector_(desktop.injector), keys_(std::make_unique<KeyStore>()), hotkeys_(desktop.ui.hotkeys),
      keyPause_(std::make_unique<KeyPause>(mailbox_)) {}

// Tasks may still use the members, so their threads are joined before any member is destroyed.
Agent::~Agent() { joinWorkers(); }

ReplySlot& Agent::replies(Mode mode) {
    if (mode == Mode::Recording) return recordReply_;
    if (mode == Mode::Playing) return playReply_;
    return overlayReply_;
}

// Under mutex_, once the agent is idle and the request has its steps.
Status Agent::enter(StartRequest& request) {
    auto& st = state_;
    if (request.mode == Mode::Recording) {
        if (request.windowRelative) st.windowRelative = *request.windowRelative;
        auto log = std::make_shared<StepLog>(session_.now());
        if (st.windowRelative) {
            try {
                st.recordWindows = std::make_unique<RecordWindows>(screen_, log);
            } catch (const std::exception&) {
                return Error("창 기준 녹화를 준비하지 못했어요");
            }
        }
        st.events = {};
        st.recording = std::move(log);
    }
    if (request.mode == Mode::Playing) {
        st.playbackCancel = std::move(request.cancel);
        st.playbackRun = request.run;
        st.lastRun = std::move(request.report);
    }
    st.mode = request.mode;
    st.lastError.clear();
    return std::nullopt;
}

Status Agent::start(StartRequest request) {
    ReplySlot& slot = replies(request.mode);
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (state_.mode != Mode::Idle) return Error(request.busy);
        if (request.takeSteps)
            if (auto err = request.takeSteps(state_.events)) return err;
        if (auto err = enter(request)) return err;
        generation = slot.arm();
        state_.start = generation;
    }
    // Each start asks the UI thread for what its mode needs.
    uint32_t message = platform::msgOpenOverlay;
    if (request.mode == Mode::Recording) message = platform::msgStartRecord;
    if (request.mode == Mode::Playing) message = platform::msgArmHotkey;
    post(message, generation);
    if (auto reply = slot.wait(generation, handOffTimeout)) return *reply;
    // Only this start's own run: the mode may have ended meanwhile and a newer
    // start may hold it now.
    stop(generation, nullptr);
    return Error(request.noReply);
}

void Agent::acknowledgeStart(Mode mode, uint64_t generation, Status result) {
    replies(mode).acknowledge(generation, std::move(result));
}

void Agent::State::closeRecording() {
    if (mode == Mode::Recording && recording) {
        events = recording->close();
        if (recordWindows) FollowWindows(events, recordWindows->finish());
    }
    recordWindows.reset();
    recording.reset();
}

void Agent::stopAll() { stop(std::nullopt, nullptr); }

void Agent::stopAll(const std::function<void(timeline::Events&)>& trim) { stop(std::nullopt, trim); }

void Agent::stop(std::optional<uint64_t> onlyStart, const std::function<void(timeline::Events&)>& trim) {
    bool save = false;
    {
        std::lock_guard lock(mutex_);
        // If start 7 times out while start 8 holds the agent, the stop for 7 changes nothing.
        if (onlyStart && state_.start != *onlyStart) return;  // a newer start holds the agent
        save = state_.mode == Mode::Recording || state_.mode == Mode::Overlay;
        const bool recording = state_.mode == Mode::Recording && state_.recording;
        // Needs the mode to be Recording still: once it is Idle, the log would be dropped without
        // its steps being taken.
        state_.closeRecording();
        if (recording && trim) trim(state_.events);
        if (state_.playbackCancel) {
            // Called under mutex_, so it must not wait for a thread that needs the agent.
            state_.playbackCancel();
            state_.playbackCancel = nullptr;
        }
        state_.mode = Mode::Idle;
    }
    if (save) persistActive();
    post(platform::msgStopCapture);
}

void Agent::endRun(uint64_t run) {
    {
        std::lock_guard lock(mutex_);
        // When run 3 ends after run 4 has started, run 4 keeps its mode and cancel function.
        if (state_.playbackRun == run) {
            // A stop may have let a recording start since, and that mode is not the run's to end.
            if (state_.mode == Mode::Playing) state_.mode = Mode::Idle;
            state_.playbackCancel = nullptr;
        }
    }
    post(platform::msgReleaseHotkey);
}

// Leaves the mode as Playing; endRun makes the agent idle once the run is over.
void Agent::cancelPlayback() {
    std::lock_guard lock(mutex_);
    if (state_.playbackCancel) state_.playbackCancel();
    state_.playbackCancel = nullptr;
}

void Agent::failRecording(std::string reason) {
    std::lock_guard lock(mutex_);
    if (state_.mode == Mode::Recording) {
        state_.closeRecording();
        state_.mode = Mode::Idle;
    }
    // Set even if a stop has already ended the recording, so the reason still shows in the status.
    state_.lastError = std::move(reason);
}

void Agent::leaveOverlay() {
    std::lock_guard lock(mutex_);
    if (state_.mode == Mode::Overlay) state_.mode = Mode::Idle;
}

std::shared_ptr<StepLog> Agent::recordingLog() {
    std::lock_guard lock(mutex_);
    return state_.recording;
}

Mode Agent::mode() {
    std::lock_guard lock(mutex_);
    return state_.mode;
}

StatusView Agent::status() {
    std::lock_guard lock(mutex_);
    return {state_.mode, state_.stepCount(), state_.lastError, state_.autoStart};
}

bool Agent::runArmed() {
    std::lock_guard lock(mutex_);
    return state_.playbackCancel != nullptr;
}

std::shared_ptr<const RunLog> Agent::lastRun() {
    std::lock_guard lock(mutex_);
    return state_.lastRun;
}

std::shared_ptr<const MissedPicture> Agent::checkedPicture() {
    std::lock_guard lock(mutex_);
    return state_.checkedPicture;
}

void Agent::keepCheckedPicture(std::shared_ptr<const MissedPicture> seen) {
    std::lock_guard lock(mutex_);
    state_.checkedPicture.swap(seen);  // the one replaced goes after the lock
}

timeline::Events Agent::eventsSnapshot() {
    std::shared_ptr<StepLog> recording;
    {
        std::lock_guard lock(mutex_);
        if (state_.mode != Mode::Recording || !state_.recording) return state_.events;
        // The shared pointer keeps the log alive if the recording ends meanwhile, and the copying
        // does not hold up mutex_.
        recording = state_.recording;
    }
    return recording->copy();
}

void Agent::writeEventsJson(std::string& out, jsonio::Layout layout) {
    std::shared_ptr<StepLog> recording;
    timeline::Events copy;
    {
        std::lock_guard lock(mutex_);
        if (state_.mode == Mode::Recording && state_.recording) recording = state_.recording;
        else copy = state_.events;
    }
    if (recording) recording->writeJson(out, layout);
    else timeline::WriteJson(out, copy, layout);
}

bool Agent::replaceIfIdle(timeline::Events events) {
    {
        std::lock_guard lock(mutex_);
        if (state_.mode != Mode::Idle) return false;
        state_.events = std::move(events);
    }
    // A failed save shows up as the last error.
    persistActive();
    return true;
}

std::optional<timeline::Events> Agent::stepsIfIdle() {
    std::lock_guard lock(mutex_);
    if (state_.mode != Mode::Idle) return std::nullopt;
    return state_.events;
}

// Unlike replaceIfIdle, neither checks the mode nor saves.
void Agent::restoreSteps(timeline::Events events) {
    std::lock_guard lock(mutex_);
    state_.events = std::move(events);
}

void Agent::persistActive() {
    // Held from the copy to the end of the write, so an older copy cannot overwrite a newer one.
    // mutex_ is held only for the copy, which keeps disk time from blocking other callers.
    std::lock_guard saving(saveMutex_);
    timeline::Events copy;
    {
        std::lock_guard lock(mutex_);
        copy = state_.events;
    }
    if (auto err = storage::Save(workspaceFile(), copy))
        markErr(Error::wrap("매크로 자동 저장 실패: ", *err));
}

void Agent::noteAutoStart(bool on) {
    std::lock_guard lock(mutex_);
    state_.autoStart = on;
}

void Agent::markErr(const Status& err) {
    // Success does not clear an earlier error.
    if (!err) return;
    std::lock_guard lock(mutex_);
    state_.lastError = err->message();
}

Error Agent::currentError(std::string_view fallback) {
    std::lock_guard lock(mutex_);
    return Error(state_.lastError.empty() ? std::string(fallback) : state_.lastError);
}

fsx::Path Agent::workspaceFile() { return session_.appPath().parent_path() / "workspace.json"; }

fsx::Path Agent::profilesDir() { return session_.appPath().parent_path() / "profiles"; }

fsx::Path Agent::hotkeysFile() {
    return session_.appPath().parent_path() / fsx::PathFromUtf8(hotkeys::FileName);
}

// Threads that have finished are joined at the next spawn, so the list does not grow with past
// tasks. A task must not throw: an exception leaving its thread ends the process.
void Agent::spawn(std::function<void()> task) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(workersMutex_);
    std::erase_if(workers_, [](Worker& w) {
        // A thread still at work is skipped, since joining it would block this caller until its
        // task ends.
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
        // Joined outside workersMutex_, so a task that calls spawn() while being waited for does
        // not deadlock.
        all.swap(workers_);
    }
    for (auto& w : all) w.thread.join();
}

std::optional<std::string> newToken() {
    std::array<uint8_t, 32> bytes{};
    // Without random bytes there is no token at all, rather than one made from the zeroed array.
    if (auto err = crypto::RandomBytes(bytes.data(), bytes.size())) return std::nullopt;
    return crypto::Hex(bytes.data(), bytes.size());
}

}  // namespace orvane::agent
