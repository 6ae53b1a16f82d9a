#include "agent/step_log.h"

#include <algorithm>
#include <string_view>

namespace orvane::agent {

namespace {

constexpr std::string_view kindNames[] = {"key_down", "key_up", "move", "mouse_down", "mouse_up", "scroll"};
constexpr std::string_view buttonNames[] = {"", "left", "right", "middle"};

}  // namespace

// Value-initialising the array writes every step's room, so the pages are the
// process's before the first hook record: a page fault inside a hook costs
// more than the rest of the record.
StepLog::StepLog(platform::Clock::time_point start)
    : lines_(std::make_unique<StepLine[]>((timeline::MaxEvents + 1) / 2)), lastStep_(start) {}

void StepLog::append(RecordedStep step, platform::Clock::time_point now) noexcept {
    if (written_ >= timeline::MaxEvents || closed()) return;
    const bool move = step.Type == StepKind::Move;
    if (move && lastMove_ && now - *lastMove_ < moveSpacing) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastStep_).count();
    step.DelayMs = static_cast<int32_t>(std::clamp<int64_t>(ms, 0, timeline::MaxPauseMs));
    slot(written_) = step;
    // Only a close can change the word under a single producer: then the step
    // came after the stop and is not part of the recording.
    uint64_t expected = written_;
    if (!word_.compare_exchange_strong(expected, written_ + 1, std::memory_order_release,
                                       std::memory_order_relaxed))
        return;
    ++written_;
    if (move) lastMove_ = now;
    lastStep_ = now;
}

size_t StepLog::size() const {
    return static_cast<size_t>(word_.load(std::memory_order_acquire) & ~closedBit);
}

bool StepLog::closed() const { return (word_.load(std::memory_order_acquire) & closedBit) != 0; }

timeline::Events StepLog::copy() const { return copyPrefix(size()); }

std::vector<RecordedStep> StepLog::since(size_t from) const {
    std::vector<RecordedStep> out;
    for (size_t i = from, count = size(); i < count; ++i) out.push_back(slot(i));
    return out;
}

timeline::Events StepLog::close() {
    const uint64_t word = word_.fetch_or(closedBit, std::memory_order_acq_rel);
    return copyPrefix(static_cast<size_t>(word & ~closedBit));
}

void StepLog::writeJson(std::string& out, jsonio::Layout layout) const {
    timeline::WriteJson(out, size(), [this](size_t i, timeline::Event& e) { fill(slot(i), e); }, layout);
}

timeline::Events StepLog::copyPrefix(size_t count) const {
    timeline::Events out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) fill(slot(i), out.emplace_back());
    return out;
}

void StepLog::fill(const RecordedStep& r, timeline::Event& e) {
    e.Type = kindNames[static_cast<size_t>(r.Type)];
    e.Button = buttonNames[static_cast<size_t>(r.Button)];
    e.X = r.X;
    e.Y = r.Y;
    e.Key = r.Key;
    e.Delta = r.Delta;
    e.DelayMs = r.DelayMs;
}

}  // namespace orvane::agent
