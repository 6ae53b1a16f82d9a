#pragma once
// The agent's one shared state record and what every part of the agent shares:
// the mode machine, the last error, the hand-off to the UI thread, the
// workspace autosave, the paths.
//
// Locks: stateMutex guards AgentState and is held only for short reads and
// writes; saveMutex serialises workspace saves and is always taken before
// stateMutex. Nothing waits for the UI thread while holding either.
#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "agent/step_log.h"
#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::agent {

inline constexpr std::string_view agentVersion = "7.0.0-beta1";
inline constexpr auto handOffTimeout = std::chrono::seconds(3);

enum class Mode { Idle, Recording, Playing, Overlay };
class RunLog;
std::string_view modeText(Mode m);

// A one-slot reply queue for one kind of request (record, play, overlay).
// Every request gets a generation number that travels with its thread message;
// a reply is delivered only to the request of its own generation, so a reply
// that comes after its requester gave up is dropped instead of being taken by
// a newer request as its answer.
class ReplySlot {
public:
    // Starts a new request; any earlier one is abandoned.
    uint64_t arm();
    // UI thread; never blocks.
    void acknowledge(uint64_t generation, Status result);
    // Requester: its own reply, or nullopt after `timeout` (the request is
    // then abandoned, and its reply will be dropped).
    std::optional<Status> wait(uint64_t generation, std::chrono::nanoseconds timeout);

private:
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t generation_ = 0;  // the request that may still be answered; 0 = none
    std::optional<Status> reply_;
};

struct AgentState {
    Mode mode = Mode::Idle;
    timeline::Events events;  // the active macro
    std::string lastError;
    bool autoStart = false;
    // Raises the running playback's stop signal; set while a run is armed.
    std::function<void()> playbackCancel;
    uint64_t playbackRun = 0;  // the run that playbackCancel belongs to
    // While recording, the steps go here (the hook thread appends without
    // this lock); leaving "recording" moves them into `events`.
    std::shared_ptr<StepLog> recording;

    // The number of steps of the active macro, the recording's included.
    size_t stepCount() const {
        return mode == Mode::Recording && recording ? recording->size() : events.size();
    }
    std::shared_ptr<const RunLog> lastRun;  // the latest run's report (its own lock)
};

class Agent {
public:
    explicit Agent(platform::Desktop& desktop) : desktop_(desktop) {}
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    platform::Desktop& desktop() { return desktop_; }

    std::mutex stateMutex;
    AgentState state;  // guarded by stateMutex
    std::mutex saveMutex;

    // Written once before the HTTP server starts; read freely afterwards.
    std::string apiToken;
    fsx::Path installPath;

    ReplySlot recordAck, playAck, overlayAck;

    // Times the hook watchdog reinstalled the hooks in the current recording
    // (or the last one); GET /api/notices serves it.
    std::atomic<int64_t> hooksRestored{0};

    // Stores the error's message as the last error (no effect for none).
    void markErr(const Status& err);
    void markErr(const Error& err) { markErr(Status(err)); }
    // The stored last error, or the fallback when none is stored.
    Error currentError(std::string_view fallback);
    // Stops whatever runs; saves when leaving recording or overlay.
    void stopAll();
    // A copy of the active macro; while recording, the steps recorded so far
    // (copied without stateMutex, so the hooks and other requests go on).
    timeline::Events eventsSnapshot();
    // Saves the active macro to the workspace file (never under stateMutex).
    void persistActive();
    // Posts a thread message to the UI thread (dropped before it is bound).
    void post(uint32_t message, uint64_t wParam = 0) { desktop_.post(message, wParam); }

    fsx::Path workspaceFile();
    fsx::Path profilesDir();

    // Background tasks (playback runs, the delayed shutdown). Finished ones are
    // joined when the next one starts; joinWorkers waits for all of them.
    void spawn(std::function<void()> task);
    void joinWorkers();
    ~Agent() { joinWorkers(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    platform::Desktop& desktop_;
    std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

// 64 lower-case hex digits from 32 random bytes; nullopt when the random
// source fails (fatal for the agent).
std::optional<std::string> newToken();

}  // namespace orvane::agent
