// How late playback waits end on this system, and how long SetCursorPos
// takes: the figures behind the choice of a high-resolution waitable timer.
// Prints one line per measurement: "<what> mean median p95 max" in ms.
//   orvane_wait_bench.exe [count]
// With "deadline": chains of waits for due times 2 ms and 20 ms apart, as
// playback makes them, with the lateness of each wake-up (p50/p99/max) and
// the processor time the waiting thread used, as a share of one core:
//   orvane_wait_bench.exe deadline [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win32_desktop.h"

namespace {

using namespace orvane;
using Ms = std::chrono::duration<double, std::milli>;

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("%s %.3f %.3f %.3f %.3f\n", what, sum / ms.size(), ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
}

std::vector<double> overshoot(platform::StopSignal& signal, int count, int64_t ms) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        signal.wait(ms);
        out.push_back(Ms(std::chrono::steady_clock::now() - t0).count() - double(ms));
    }
    return out;
}

std::vector<double> cursorCalls(platform::Injector& desktop, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)desktop.setCursor(400 + (i % 2) * 200, 300);
        out.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
    }
    return out;
}

double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

// Waits for `count` due times `gapMs` apart; prints lateness and CPU share.
void deadlineChain(const char* what, platform::StopSignal& signal, int count, int gapMs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> late;
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    auto due = t0;
    for (int i = 0; i < count; ++i) {
        due += std::chrono::milliseconds(gapMs);
        signal.waitUntil(due);
        late.push_back(Ms(Clock::now() - due).count());
    }
    const double wall = Ms(Clock::now() - t0).count();
    const double cpu = threadCpuMs() - cpu0;
    std::sort(late.begin(), late.end());
    std::printf("%-28s gap %2d ms  late p50 %.3f p99 %.3f max %.3f ms  cpu %.1f %% of a core\n", what,
                gapMs, late[late.size() / 2], late[late.size() * 99 / 100], late.back(),
                100.0 * cpu / wall);
    std::fflush(stdout);
}

// A plain Sleep to the due time, rounded up to whole ms (the OS floor).
class SleepSignal final : public platform::StopSignal {
public:
    void raise() override {}
    bool raised() const override { return false; }
    bool wait(int64_t ms) override { return waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)); }
    bool waitUntil(platform::Clock::time_point due) override {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - platform::Clock::now());
        if (left.count() > 0) Sleep(static_cast<DWORD>(left.count()));
        return true;
    }
};

int deadlineMain(int count) {
    win32::Win32Desktop desktop;
    desktop.injector.raisePlaybackPriority();
    for (int gap : {2, 20}) {
        auto waitable = desktop.injector.makeStopSignal();
        deadlineChain("timer+final-approach", *waitable, count, gap);
        auto portable = platform::makePortableStopSignal();
        deadlineChain("condition-variable", *portable, count, gap);
        SleepSignal sleeper;
        deadlineChain("sleep", sleeper, count, gap);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "deadline")
        return deadlineMain(std::max(argc > 2 ? std::atoi(argv[2]) : 1000, 1));
    const int count = std::max(argc > 1 ? std::atoi(argv[1]) : 200, 1);
    win32::Win32Desktop desktop;
    auto waitable = desktop.injector.makeStopSignal();
    auto portable = platform::makePortableStopSignal();
    for (int64_t ms : {35, 5}) {
        char what[64];
        std::snprintf(what, sizeof what, "waitable-timer-%lldms", static_cast<long long>(ms));
        report(what, overshoot(*waitable, count, ms));
        std::snprintf(what, sizeof what, "condition-variable-%lldms", static_cast<long long>(ms));
        report(what, overshoot(*portable, count, ms));
    }
    report("setcursorpos-call", cursorCalls(desktop.injector, count / 2));
    return 0;
}
