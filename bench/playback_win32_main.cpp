// Playback timing fidelity of the Windows build (run under Wine by bench/run):
// the player's scheduled loop with the real backend's stop signal (timer and
// final approach) and real SendInput, beside the same loop with relative
// waits, the portable condition-variable signal and a peer that sleeps on the
// default 15.6 ms tick.
//   orvane_playback_bench_win32.exe [steps] [peer-steps]
#include <cstdio>
#include <cstdlib>

#include "bench/fidelity.h"
#include "platform/win32/win32_desktop.h"

int main(int argc, char** argv) {
    using namespace orvane;
    const int steps = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int peerSteps = argc > 2 ? std::atoi(argv[2]) : 500;
    win32::Win32Desktop desktop;
    desktop.injector.raisePlaybackPriority();
    const auto macro = bench::fidelityMacro(steps, 50);
    const auto peerMacro = bench::fidelityMacro(peerSteps, 50);
    bench::printHeader();
    for (double speed : {1.0, 10.0}) {
        auto waitable = desktop.injector.makeStopSignal();
        bench::printLateness("win32/schedule+SendInput", speed,
                             bench::playTimed(desktop.injector, *waitable, macro, speed));
        auto relative = desktop.injector.makeStopSignal();
        bench::printLateness("win32/relative-waits+SendInput", speed,
                             bench::playRelative(desktop.injector, *relative, peerMacro, speed));
        auto portable = platform::makePortableStopSignal();
        bench::printLateness("win32/condition-variable+SendInput", speed,
                             bench::playTimed(desktop.injector, *portable, peerMacro, speed));
        bench::printLateness("os-floor/Sleep+SendInput", speed, bench::playOnSleep(desktop.injector, peerMacro, speed));
        bench::printLateness("peer/15.6ms-tick+SendInput", speed,
                             bench::playOnTick(desktop.injector, peerMacro, speed));
    }
    return 0;
}
