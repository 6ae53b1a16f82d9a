#pragma once
// What a playback run did against its schedule, kept while it plays and
// read by GET /api/last-run: how many steps and passes, how long it ran
// against how long it should have, how late its injections were.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/missed_picture.h"
#include "agent/run_progress.h"
#include "core/timeline/window.h"
#include "platform/desktop.h"

namespace orvane::agent {

enum class RunEnd { Running, Finished, Stopped, Failed };
std::string_view runEndText(RunEnd end);

// A window the run looked for: whether it was found (each time it was
// looked for), whether it was found away from where its points were made,
// and how long the run waited for it in all.
struct WindowSeen {
    std::string exe, cls;
    bool found = false, moved = false;
    int64_t waitedMs = 0;
    bool operator==(const WindowSeen&) const = default;
};

// Distinct windows a report lists: a macro of countless targets keeps a
// report of bounded size; windows past it go unlisted.
inline constexpr size_t maxReportedWindows = 64;

// A picture step as played: whether the picture was seen as the step
// wanted, the best score in the percent users see, and where that place's
// top-left corner was on the screen.
struct ImageSeen {
    int64_t step = 0;  // the step's position in the macro, from 1
    bool found = false;
    int score = 0;
    int64_t x = 0, y = 0;
    bool operator==(const ImageSeen&) const = default;
};

// Picture steps a report lists, the first ones played.
inline constexpr size_t maxReportedImages = 100;
// A jump step the flow reached: how often (each time is one pass of the
// steps it repeats, the last one included).
struct LoopSeen {
    int64_t step = 0;  // position in the macro, from 1
    std::string to;    // the label it jumps to
    int64_t passes = 0;
    bool operator==(const LoopSeen&) const = default;
};

// A rule of a wait that the run followed: on "timeout" or "found", "next",
// "end" or "jump" (to a label), and how many times.
struct OutcomeSeen {
    int64_t step = 0;
    std::string on, then, to;
    int64_t times = 0;
    bool operator==(const OutcomeSeen&) const = default;
};

// Bounds of the report, as for windows: loops and outcome counts by step,
// and the first outcomes in the order they came.
inline constexpr size_t maxReportedLoops = 64;
inline constexpr size_t maxReportedOutcomes = 64;
inline constexpr size_t firstOutcomesKept = 10;

struct RunFigures {
    uint64_t id = 0;
    double speed = 1;
    int64_t jitter = 0, scatter = 0;  // the run's variation settings (ms, px)
    std::string pressKey;             // a key run's key by name ("Ctrl+Space"); "" for clicks
    std::optional<int64_t> seed;      // a varied run's seed, given or drawn
    RunEnd ended = RunEnd::Running;
    std::string error;
    bool waitingForModifiers = false;
    bool waitingForWindow = false;  // a step's window is not open yet
    int64_t steps = 0;      // steps injected
    int64_t played = 0;     // steps the flow reached, of every kind (waits and jumps too)
    int64_t passes = 0;     // passes completed
    int64_t nominalMs = 0;  // the scaled waits of what was played, countdown excluded
    int64_t actualMs = 0;   // schedule start -> last step played
    double meanLateMs = 0, p99LateMs = 0, maxLateMs = 0;
    std::vector<WindowSeen> windows;  // in the order the run first looked for them
    std::vector<ImageSeen> images;    // in the order played
    std::vector<LoopSeen> loops;        // in the order the flow first reached them
    std::vector<OutcomeSeen> firstOutcomes;  // the first few, each once
    std::vector<OutcomeSeen> outcomes;       // by step and kind, counted
};

// Lateness counts in 10 µs buckets up to 100 ms, then 1 ms buckets up to
// 10 s: a fixed 80 KB however long the run (10,000 passes of 20,000 steps
// would not fit as a list), with the precision the figures are shown at.
class LatenessHistogram {
public:
    void add(platform::Clock::duration late);
    double meanMs() const;
    double maxMs() const;
    // The smallest bucket edge at or above the share `p` of the samples.
    double percentileMs(double p) const;

private:
    std::vector<uint32_t> counts_ = std::vector<uint32_t>(20000);
    uint64_t count_ = 0;
    double sumMs_ = 0, maxMs_ = 0;
};

// One run's report. The run's thread writes it, HTTP workers read it; its
// own lock is held for a few instructions at a time.
class RunLog {
public:
    RunLog(uint64_t id, double speed, int64_t jitter = 0, int64_t scatter = 0,
           std::optional<int64_t> seed = std::nullopt);

    // A step's due time was reached (waits included): the schedule's nominal
    // length so far, and how long the run has taken to this moment.
    void reached(int64_t nominalMs, platform::Clock::duration actual);
    // A step's input went out, `late` after its due time (its own, varied).
    void injected(platform::Clock::duration late);
    void passDone();
    // A key run: the key each click presses instead, by name.
    void pressesKey(std::string name);
    // The flow reached step `step` (from 1), whatever it does.
    void stepPlayed();
    // The flow reached the jump at `step`, which jumps to `to`.
    void loopReached(int64_t step, const std::string& to);
    // The wait at `step` followed its rule.
    void outcomeTaken(int64_t step, std::string_view on, std::string_view then, const std::string& to);
    void waitingForModifiers(bool waiting);
    void waitingForWindow(bool waiting);
    // The run looked for `target`'s window and found `window` (nothing: gave
    // up) after waiting `waited` for it.
    void lookedFor(const timeline::WindowTarget& target, const timeline::WindowInfo* window,
                   platform::Clock::duration waited);
    // A picture step ended its wait (found, given up or stopped).
    void lookedAt(const ImageSeen& image);
    // A picture step timed out having seen `seen`: the latest one is kept.
    void missed(std::shared_ptr<const MissedPicture> seen);
    void end(RunEnd how, std::string error = {});

    RunFigures figures() const;
    // What the latest picture step that timed out saw; nothing when none did.
    std::shared_ptr<const MissedPicture> missed() const;

    // Where the run is, written without this report's lock.
    RunProgress& progress() { return progress_; }
    const RunProgress& progress() const { return progress_; }

private:
    RunProgress progress_;
    mutable std::mutex m_;
    RunFigures figures_;
    std::shared_ptr<const MissedPicture> missed_;
    LatenessHistogram late_;
    // Who each entry of figures_.windows is, by the fields that pick a window.
    std::vector<timeline::WindowTarget> windowKeys_;
};

}  // namespace orvane::agent
