// Capture of the screen for a picture wait (x11::ScreenGrab): the whole
// screen and a 400x300 area, through MIT-SHM and through plain XGetImage,
// p50/p99 over `rounds` grabs, on whatever DISPLAY names (bench/vision.py
// starts a 1920x1080 Xvfb of its own).
//   orvane_grab_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/x11/grab.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* display = std::getenv("DISPLAY");
    if (!display) return 2;
    for (bool share : {true, false}) {
        auto grab = orvane::x11::ScreenGrab::open(display, share);
        if (!grab) return 1;
        for (auto [w, h] : {std::pair{1920, 1080}, std::pair{400, 300}}) {
            std::vector<double> t;
            for (int i = 0; i < rounds; ++i) {
                const auto a = std::chrono::steady_clock::now();
                auto im = grab.value()->grab(0, 0, w, h);
                t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
                if (!im) return 1;
            }
            std::sort(t.begin(), t.end());
            std::printf("grab      %s %dx%d: p50 %.2f ms, p99 %.2f ms over %d\n",
                        share && grab.value()->shared() ? "MIT-SHM  " : "XGetImage", w, h, t[t.size() / 2],
                        t[std::min(t.size() - 1, t.size() * 99 / 100)], rounds);
        }
    }
    return 0;
}
