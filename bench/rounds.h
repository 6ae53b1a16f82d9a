#pragma once
// Timing a question asked many times, and its percentiles, for the small
// benches that ask one platform call again and again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace orvane::bench {

// p50, p99 and the worst of `us`, one line, with `decimals` places.
inline void reportRounds(const char* what, std::vector<double> us, int decimals = 1) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    auto at = [&](double p) { return us[std::min(us.size() - 1, static_cast<size_t>(p * us.size()))]; };
    std::printf("%-34s p50 %8.*f us   p99 %8.*f us   max %8.*f us   (%zu rounds)\n", what, decimals, at(0.5),
                decimals, at(0.99), decimals, us.back(), us.size());
}

// Microseconds of each of `rounds` calls of `once`; a call that answers
// wrongly is said, since a fast wrong answer is no figure.
inline std::vector<double> timeRounds(int rounds, const std::function<bool()>& once) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        const bool ok = once();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!ok) std::printf("wrong answer in round %d\n", i);
    }
    return us;
}

}  // namespace orvane::bench
