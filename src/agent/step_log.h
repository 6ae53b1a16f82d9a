#pragma once
// The steps of one recording, appended by the UI thread's hook procedures and
// read by any thread without ever making the hook wait.
//
// One producer (the UI thread) appends; readers see a published prefix that
// never changes again. Steps live in one array made for the step cap when the
// recording starts, which never moves, so a reader copies without a lock while
// the producer appends behind it. The published count and a "closed" bit
// share one atomic word: close() takes every step published before it, and
// an append that loses the race to a close is dropped, never half-seen.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::agent {

inline constexpr auto moveSpacing = std::chrono::milliseconds(35);

enum class StepKind : uint8_t { KeyDown, KeyUp, Move, MouseDown, MouseUp, Scroll };
enum class StepButton : uint8_t { NoButton, Left, Right, Middle };  // not None: X11 defines it

// What a hook record becomes: only what input can carry, in 32 bytes. The
// log keeps this form and makes the full steps for its readers, so a hook
// writes one small record however many fields a macro step grows.
struct RecordedStep {
    int64_t X = 0;
    int64_t Y = 0;
    int64_t Key = 0;
    int32_t DelayMs = 0;  // set by the log
    int16_t Delta = 0;
    StepKind Type = StepKind::Move;
    StepButton Button = StepButton::NoButton;
};
static_assert(sizeof(RecordedStep) == 32);

class StepLog {
public:
    // `start` is the recording's start: the first step's delay counts from it.
    explicit StepLog(platform::Clock::time_point start);
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;

    // Producer only. Applies the recording rules: the step cap, the spacing
    // of moves, the delay since the previous step. Never blocks, allocates
    // or touches memory for the first time: the room for every step the
    // recording may hold is allocated and written once by the constructor.
    void append(RecordedStep step, platform::Clock::time_point now) noexcept;

    // Any thread.
    size_t size() const;
    timeline::Events copy() const;
    // The small form of the steps published from `from` on.
    std::vector<RecordedStep> since(size_t from) const;
    // Appends the JSON text of copy() (timeline::WriteJson's) without
    // making the copy: no list of full steps for a reader that only writes
    // them out, however many fields a step has.
    void writeJson(std::string& out, jsonio::Layout layout) const;
    // Ends the recording: later appends are dropped. Returns every step
    // published before the close.
    timeline::Events close();
    bool closed() const;

private:
    static constexpr uint64_t closedBit = uint64_t{1} << 63;

    // Two steps to a cache line and the array aligned to lines: a hook's
    // step never straddles two lines.
    struct alignas(64) StepLine {
        RecordedStep steps[2];
    };

    timeline::Events copyPrefix(size_t count) const;
    // The full step of a recorded one, into `e` (whose other fields keep
    // their defaults).
    static void fill(const RecordedStep& r, timeline::Event& e);
    RecordedStep& slot(size_t i) const { return lines_[i / 2].steps[i % 2]; }

    // What readers use: the steps (written by the producer before the count
    // that covers them is published) and the count.
    const std::unique_ptr<StepLine[]> lines_;
    std::atomic<uint64_t> word_{0};  // published count | closedBit
    // Producer-only, on a line of its own: readers asking for the count or
    // the steps do not take the producer's fields away from it.
    alignas(64) size_t written_ = 0;
    platform::Clock::time_point lastStep_;
    std::optional<platform::Clock::time_point> lastMove_;
};

}  // namespace orvane::agent
