#include "agent/run_report.h"

#include <utility>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::agent {

namespace {

constexpr int64_t fineBuckets = 10000;  // 10 µs each: 0..100 ms
constexpr int64_t fineUs = 10;
constexpr int64_t coarseUs = 1000;      // 1 ms each above

// Takes no negative value. 25 µs falls in bucket 2 and 250 ms in bucket 10150; what exceeds the
// range is counted in the last bucket, 19999.
size_t bucketOf(int64_t us) {
    if (us < fineBuckets * fineUs) return static_cast<size_t>(us / fineUs);
    const int64_t coarse = (us - fineBuckets * fineUs) / coarseUs;
    return static_cast<size_t>(fineBuckets + std::min<int64_t>(coarse, fineBuckets - 1));
}

// The exclusive end of a bucket: 0.03 ms for bucket 2, 101 ms for bucket 10000.
double upperEdgeMs(size_t bucket) {
    const auto b = static_cast<int64_t>(bucket);
    if (b < fineBuckets) return static_cast<double>((b + 1) * fineUs) / 1000.0;
    return static_cast<double>(fineBuckets * fineUs + (b - fineBuckets + 1) * coarseUs) / 1000.0;
}

}  // namespace

std::string_view runEndText(RunEnd end) {
    switch (end) {
    case RunEnd::Finished: return "finished";
    case RunEnd::Stopped: return "stopped";
    case RunEnd::Failed: return "failed";
    default: return "running";
    }
}

void LatenessHistogram::add(platform::Clock::duration late) {
    const int64_t us =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(late).count());
    const double ms = std::chrono::duration<double, std::milli>(late).count();
    ++counts_[bucketOf(us)];
    ++count_;
    sumMs_ += std::max(0.0, ms);
    maxMs_ = std::max(maxMs_, ms);
}

double LatenessHistogram::meanMs() const { return count_ ? sumMs_ / static_cast<double>(count_) : 0; }
double LatenessHistogram::maxMs() const { return maxMs_; }

double LatenessHistogram::percentileMs(double p) const {
    if (count_ == 0) return 0;
    // With 250 samples and p = 0.99 the rank is 248: the answer lies in the bucket where the
    // running count reaches 248.
    const auto rank = static_cast<uint64_t>(std::ceil(p * static_cast<double>(count_)));
    uint64_t seen = 0;
    for (size_t b = 0; b < counts_.size(); ++b) {
        seen += counts_[b];
        // A bucket's edge can exceed the largest sample: a lone 25 µs gives 0.03 ms, cut to 0.025.
        if (seen >= rank) return std::min(upperEdgeMs(b), maxMs_);
    }
    return maxMs_;
}

RunLog::RunLog(uint64_t id, double speed, int64_t jitter, int64_t scatter, std::optional<int64_t> seed) {
    figures_.id = id;
    figures_.speed = speed;
    figures_.jitter = jitter;
    figures_.scatter = scatter;
    figures_.seed = seed;
}

void RunLog::reached(int64_t nominalMs, platform::Clock::duration actual) {
    std::lock_guard lock(m_);
    figures_.nominalMs = nominalMs;
    figures_.actualMs = std::chrono::round<std::chrono::milliseconds>(actual).count();
}

void RunLog::injected(platform::Clock::duration late) {
    std::lock_guard lock(m_);
    ++figures_.steps;
    late_.add(late);
}

void RunLog::passDone() {
    std::lock_guard lock(m_);
    ++figures_.passes;
}

void RunLog::stepPlayed() {
    std::lock_guard lock(m_);
    ++figures_.played;
}

void RunLog::loopReached(int64_t step, const std::string& to) {
    std::lock_guard lock(m_);
    auto& loops = figures_.loops;
    auto it = std::find_if(loops.begin(), loops.end(), [step](const LoopSeen& l) { return l.step == step; });
    if (it == loops.end()) {
        if (loops.size() >= maxReportedLoops) return;
        it = loops.insert(loops.end(), {.step = step, .to = to});
    }
    ++it->passes;
}

void RunLog::outcomeTaken(int64_t step, std::string_view on, std::string_view then, const std::string& to) {
    std::lock_guard lock(m_);
    const OutcomeSeen seen{.step = step, .on = std::string(on), .then = std::string(then), .to = to, .times = 1};
    if (figures_.firstOutcomes.size() < firstOutcomesKept) figures_.firstOutcomes.push_back(seen);
    auto& counts = figures_.outcomes;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const OutcomeSeen& o) { return o.step == step && o.on == on; });
    if (it != counts.end())
        ++it->times;
    else if (counts.size() < maxReportedOutcomes)
        counts.push_back(seen);
}

void RunLog::waitingForModifiers(bool waiting) {
    std::lock_guard lock(m_);
    figures_.waitingForModifiers = waiting;
}

void RunLog::lookedFor(const timeline::WindowTarget& target, const timeline::WindowInfo* window,
                       platform::Clock::duration waited) {
    std::lock_guard lock(m_);
    size_t i = 0;
    while (i < windowKeys_.size() && !timeline::SameWindow(windowKeys_[i], target)) ++i;
    if (i == windowKeys_.size()) {
        if (i >= maxReportedWindows) return;
        windowKeys_.push_back(target);
        figures_.windows.push_back({.exe = target.Exe, .cls = target.Class, .found = true});
    }
    WindowSeen& seen = figures_.windows[i];
    seen.found = seen.found && window != nullptr;
    seen.moved = seen.moved || (window && timeline::WindowMoved(target, *window));
    seen.waitedMs += std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
}

void RunLog::lookedAt(const ImageSeen& image) {
    std::lock_guard lock(m_);
    if (figures_.images.size() < maxReportedImages) figures_.images.push_back(image);
}

void RunLog::missed(std::shared_ptr<const MissedPicture> seen) {
    std::shared_ptr<const MissedPicture> replaced;  // freed after the lock
    std::lock_guard lock(m_);
    replaced = std::exchange(missed_, std::move(seen));
}

std::shared_ptr<const MissedPicture> RunLog::missed() const {
    std::lock_guard lock(m_);
    return missed_;
}

void RunLog::waitingForWindow(bool waiting) {
    std::lock_guard lock(m_);
    figures_.waitingForWindow = waiting;
}

void RunLog::end(RunEnd how, std::string error) {
    std::lock_guard lock(m_);
    figures_.ended = how;
    figures_.error = std::move(error);
    figures_.waitingForModifiers = false;
    figures_.waitingForWindow = false;
    progress_.end();
}

void RunLog::pressesKey(std::string name) {
    std::lock_guard lock(m_);
    figures_.pressKey = std::move(name);
}

RunFigures RunLog::figures() const {
    // One lock covers the copy and the histogram, so the step count matches the lateness figures.
    std::lock_guard lock(m_);
    RunFigures f = figures_;
    f.meanLateMs = late_.meanMs();
    f.p99LateMs = late_.percentileMs(0.99);
    f.maxLateMs = late_.maxMs();
    return f;
}

}  // namespace orvane::agent
