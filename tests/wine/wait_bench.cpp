// How late playback waits end on this system, and how long SetCursorPos
// takes: the figures behind the choice of a high-resolution waitable timer.
// Prints one line per measurement: "<what> mean median p95 max" in ms.
//   orvane_wait_bench.exe [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

std::vector<double> cursorCalls(platform::Desktop& desktop, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)desktop.setCursor(400 + (i % 2) * 200, 300);
        out.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = std::max(argc > 1 ? std::atoi(argv[1]) : 200, 1);
    win32::Win32Desktop desktop;
    auto waitable = desktop.makeStopSignal();
    auto portable = platform::makePortableStopSignal();
    for (int64_t ms : {35, 5}) {
        char what[64];
        std::snprintf(what, sizeof what, "waitable-timer-%lldms", static_cast<long long>(ms));
        report(what, overshoot(*waitable, count, ms));
        std::snprintf(what, sizeof what, "condition-variable-%lldms", static_cast<long long>(ms));
        report(what, overshoot(*portable, count, ms));
    }
    report("setcursorpos-call", cursorCalls(desktop, count / 2));
    return 0;
}
