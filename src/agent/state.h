#pragma once
// The agent's shared state and every change to it: the mode machine, the
// active macro, the last error, the hand-off to the UI thread, the workspace
// autosave, the paths.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "agent/step_log.h"
#include "core/fsx/fsx.h"
#include "core/result.h"
#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::agent {

inline constexpr std::string_view agentVersion = "7.0.0-beta1";
inline constexpr auto handOffTimeout = std::chrono::seconds(3);

enum class Mode { Idle, Recording, Playing, Overlay };
class KeyStore;
class KeyPause;
class RecordWindows;
class RunLog;
class MissedPicture;
std::string_view modeText(Mode m);

// A one-slot reply queue for one kind of request (record, play, overlay).
// Every request gets a generation number that travels with its thread message;
// a reply is delivered only to the request of its own generation, so a reply
// that comes after its requester gave up is dropped instead of being taken by
// a newer request as its answer.
class ReplySlot {
public:
    // Starts a new request; any earlier one is abandoned (its wait ends).
    uint64_t arm();
    // UI thread; never blocks.
    void acknowledge(uint64_t generation, Status result);
    // UI thread, before it acts on a request whose effect must not outlive
    // its requester: false when the request was abandoned (act on nothing).
    // A claimed request is waited for past the timeout, until its reply,
    // which the claimer gives at once, never blocking.
    bool claim(uint64_t generation);
    // Requester: its own reply, or nullopt after `timeout` (the request is
    // then abandoned, and its reply will be dropped).
    std::optional<Status> wait(uint64_t generation, std::chrono::nanoseconds timeout);

private:
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t generation_ = 0;  // the request that may still be answered; 0 = none
    bool claimed_ = false;     // generation_ is being acted on
    std::optional<Status> reply_;
};

// What a start of recording, playback or the overlay asks of the agent.
struct StartRequest {
    Mode mode = Mode::Idle;  // Recording, Playing or Overlay
    std::string busy;        // the refusal when the agent is not idle
    std::string noReply;     // the failure when the UI thread does not answer in time
    // Playing: looks at the macro under the agent's lock (and takes its copy);
    // an error refuses the start.
    std::function<Status(const timeline::Events&)> takeSteps;
    // Playing: the run that starts, the function that raises its stop signal
    // and its report.
    uint64_t run = 0;
    std::function<void()> cancel;
    std::shared_ptr<const RunLog> report;
    // Recording: each press's window followed (record_windows.h); nothing:
    // as the last recording the page started (a recording key's).
    std::optional<bool> windowRelative;
};

// What GET /api/status shows, read in one hold of the lock.
struct StatusView {
    Mode mode = Mode::Idle;
    size_t count = 0;  // steps of the active macro, the recording's included
    std::string lastError;
    bool autoStart = false;
};

// The agent: its mode, the active macro and every change to them.
//
// Every change of mode goes through one of the operations below, each under
// the agent's own lock: a start (idle -> recording/playing/overlay, handed to
// the UI thread and answered by it), stopAll, the end of a run, and the UI
// thread's own ends of a recording or the overlay.
class Agent {
public:
    // Keeps the desktop's any-thread and playback roles; the UI roles go
    // to the UI loop alone.
    explicit Agent(const platform::Desktop& desktop);
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    platform::Session& session() { return session_; }
    platform::Screen& screen() { return screen_; }
    // For playback runs only (their own thread).
    platform::Injector& injector() { return injector_; }
    // The global keys' bindings and the last runs' settings (any thread).
    KeyStore& keys() { return *keys_; }
    // The idle keys' pause while the page waits for a key press (any thread).
    KeyPause& keyPause() { return *keyPause_; }
    // Why no global key reaches the agent on this desktop ("" where they do).
    std::string keysUnheard() const { return hotkeys_.unheard(); }

    // Written once before the HTTP server starts; read freely afterwards.
    std::string apiToken;
    fsx::Path installPath;

    // Times the hook watchdog reinstalled the hooks in the current recording
    // (or the last one); GET /api/notices serves it.
    std::atomic<int64_t> hooksRestored{0};

    // --- Starting and stopping (HTTP workers, the run thread, F8) ---

    // Idle -> the request's mode, then asks the UI thread (F8, hooks,
    // windows) and waits for its answer. Returns the refusal, the UI thread's
    // failure (the UI thread has then undone the start) or, when it does not
    // answer in time, `noReply` after stopping.
    Status start(StartRequest request);
    // UI thread: the answer to the start of `mode` that sent `generation`.
    void acknowledgeStart(Mode mode, uint64_t generation, Status result);
    // Stops whatever runs; saves when leaving recording or overlay.
    void stopAll();
    // The same, ended by a key: `trim` takes from a recording's end what
    // belongs to that key, before it is saved.
    void stopAll(const std::function<void(timeline::Events&)>& trim);
    // Run thread: the run has ended. Gives back the mode and the stop
    // function unless a newer run holds them; F8 is released by the UI
    // thread once idle.
    void endRun(uint64_t run);
    // At the agent's end: raises a still-playing run's stop, so it releases
    // what it holds and its thread can be joined.
    void cancelPlayback();

    // --- UI thread's own ends ---

    // A recording whose hooks could not be installed ends with what it has
    // and the reason as the last error.
    void failRecording(std::string reason);
    // The overlay closed: overlay -> idle (no other mode is touched).
    void leaveOverlay();
    // The recording's step log (the hooks append to it), or null.
    std::shared_ptr<StepLog> recordingLog();

    // --- Reading ---

    Mode mode();
    StatusView status();
    // Whether a run's stop function is held (a run is armed or playing).
    bool runArmed();
    std::shared_ptr<const RunLog> lastRun();
    // What the latest pre-run check saw where it looked for the first
    // picture it warned of; null when it warned of none.
    std::shared_ptr<const MissedPicture> checkedPicture();
    void keepCheckedPicture(std::shared_ptr<const MissedPicture> seen);
    // A copy of the active macro; while recording, the steps recorded so far
    // (copied without the lock, so the hooks and other requests go on).
    timeline::Events eventsSnapshot();
    // Appends eventsSnapshot() as timeline::WriteJson writes it; while
    // recording, straight from the recording's log, with no copy of full
    // steps (GET /api/events, which a page may ask for all the time).
    void writeEventsJson(std::string& out, jsonio::Layout layout);

    // --- The active macro ---

    // Replaces the macro and saves it, only while idle; false when busy.
    bool replaceIfIdle(timeline::Events events);
    // A copy of the macro while idle; nothing when busy.
    std::optional<timeline::Events> stepsIfIdle();
    // The macro found at start-up (not saved again).
    void restoreSteps(timeline::Events events);
    // Runs `edit` on the macro under the lock (the overlay's points).
    template <class F>
    decltype(auto) withSteps(F&& edit) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(edit)(state_.events);
    }
    // Saves the active macro to the workspace file (never under the lock).
    void persistActive();
    // Holds every workspace save back while the lock lives (tests use it to
    // order a slow save against other requests).
    [[nodiscard]] std::unique_lock<std::mutex> holdSaves() { return std::unique_lock(saveMutex_); }

    // --- The rest ---

    void noteAutoStart(bool on);
    // Stores the error's message as the last error (no effect for none).
    void markErr(const Status& err);
    void markErr(const Error& err) { markErr(Status(err)); }
    // The stored last error, or the fallback when none is stored.
    Error currentError(std::string_view fallback);
    // Posts a thread message to the UI thread (dropped before it is bound).
    void post(uint32_t message, uint64_t wParam = 0) { mailbox_.post(message, wParam); }

    fsx::Path workspaceFile();
    fsx::Path profilesDir();
    fsx::Path hotkeysFile();

    // Background tasks (playback runs, the delayed shutdown). Finished ones are
    // joined when the next one starts; joinWorkers waits for all of them.
    void spawn(std::function<void()> task);
    void joinWorkers();
    ~Agent();

private:
    struct State {
        Mode mode = Mode::Idle;
        timeline::Events events;  // the active macro
        std::string lastError;
        bool autoStart = false;
        // Raises the running playback's stop signal; set while a run is armed.
        std::function<void()> playbackCancel;
        uint64_t playbackRun = 0;  // the run that playbackCancel belongs to
        uint64_t start = 0;        // the generation of the start that set `mode`
        // While recording, the steps go here (the hooks append without the
        // lock); leaving "recording" moves them into `events`.
        std::shared_ptr<StepLog> recording;
        // While a recording follows windows: the windows of its presses.
        std::unique_ptr<RecordWindows> recordWindows;
        bool windowRelative = false;  // the page's last choice for a recording
        std::shared_ptr<const RunLog> lastRun;  // the latest run's report (its own lock)
        std::shared_ptr<const MissedPicture> checkedPicture;

        size_t stepCount() const {
            return mode == Mode::Recording && recording ? recording->size() : events.size();
        }
        // Leaves recording: the log's steps become the macro.
        void closeRecording();
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    ReplySlot& replies(Mode mode);
    Status enter(StartRequest& request);  // under mutex_
    // stopAll, or with `onlyStart` only while that start still holds the mode.
    void stop(std::optional<uint64_t> onlyStart, const std::function<void(timeline::Events&)>& trim);

    platform::Session& session_;
    platform::Mailbox& mailbox_;
    platform::Screen& screen_;
    platform::Injector& injector_;
    std::unique_ptr<KeyStore> keys_;
    const platform::Hotkeys& hotkeys_;  // unheard() only: the rest is the UI thread's
    std::unique_ptr<KeyPause> keyPause_;
    // mutex_ guards state_ and is held only for short reads and writes;
    // saveMutex_ serialises workspace saves and is always taken before
    // mutex_. Nothing waits for the UI thread while holding either.
    std::mutex mutex_;
    State state_;
    std::mutex saveMutex_;
    ReplySlot recordReply_, playReply_, overlayReply_;
    std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

// 64 lower-case hex digits from 32 random bytes; nullopt when the random
// source fails (fatal for the agent).
std::optional<std::string> newToken();

}  // namespace orvane::agent
