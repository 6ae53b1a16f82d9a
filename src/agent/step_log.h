#pragma once
// The steps of one recording, appended by the UI thread's hook procedures and
// read by any thread without ever making the hook wait.
//
// One producer (the UI thread) appends; readers see a published prefix that
// never changes again. Steps live in fixed chunks that never move, so a reader
// copies without a lock while the producer appends behind it. The published
// count and a "closed" bit share one atomic word: close() takes every step
// published before it, and an append that loses the race to a close is
// dropped, never half-seen.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/timeline/event.h"
#include "platform/desktop.h"

namespace orvane::agent {

inline constexpr auto moveSpacing = std::chrono::milliseconds(35);

// What a hook record becomes: only what input can carry. The log keeps this
// small form and makes the full steps for its readers, so a hook writes a few
// dozen bytes however many fields a macro step grows. Type and Button name
// texts of static storage (the recorder's literals).
struct RecordedStep {
    std::string_view Type;
    std::string_view Button;
    int64_t X = 0;
    int64_t Y = 0;
    int64_t Key = 0;
    int64_t Delta = 0;
    int64_t DelayMs = 0;  // set by the log
};

class StepLog {
public:
    // `start` is the recording's start: the first step's delay counts from it.
    explicit StepLog(platform::Clock::time_point start);
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;

    // Producer only. Applies the recording rules: the step cap, the spacing
    // of moves, the delay since the previous step. Never blocks.
    void append(RecordedStep step, platform::Clock::time_point now) noexcept;

    // Any thread.
    size_t size() const;
    timeline::Events copy() const;
    // The small form of the steps published from `from` on.
    std::vector<RecordedStep> since(size_t from) const;
    // Ends the recording: later appends are dropped. Returns every step
    // published before the close.
    timeline::Events close();
    bool closed() const;

private:
    static constexpr size_t chunkSize = 1024;
    static constexpr size_t chunkCount = (timeline::MaxEvents + chunkSize - 1) / chunkSize;
    static constexpr uint64_t closedBit = uint64_t{1} << 63;
    using Chunk = std::array<RecordedStep, chunkSize>;

    timeline::Events copyPrefix(size_t count) const;
    const RecordedStep& at(size_t i) const { return (*chunks_[i / chunkSize])[i % chunkSize]; }

    // Written by the producer before the count that covers them is published.
    std::array<std::unique_ptr<Chunk>, chunkCount> chunks_;
    std::atomic<uint64_t> word_{0};  // published count | closedBit
    // Producer-only.
    size_t written_ = 0;
    platform::Clock::time_point lastStep_;
    std::optional<platform::Clock::time_point> lastMove_;
};

}  // namespace orvane::agent
