// Playback timing fidelity on Linux: the player's scheduled loop injecting
// into the fake desktop with real waits (the condition-variable stop signal),
// beside the same loop with relative waits (as before the schedule), the OS
// floor and a peer that sleeps on the default 15.6 ms Windows tick.
//   orvane_playback_bench [steps] [peer-steps]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/fidelity.h"
#include "platform/fake/fake_desktop.h"

int main(int argc, char** argv) {
    using namespace orvane;
    const int steps = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int peerSteps = argc > 2 ? std::atoi(argv[2]) : 500;
    const auto dir = std::filesystem::temp_directory_path() / "orvane-playback-bench";
    std::filesystem::create_directories(dir);
    platform::fake::FakeDesktop desktop(dir);
    const auto macro = bench::fidelityMacro(steps, 50);
    const auto peerMacro = bench::fidelityMacro(peerSteps, 50);
    bench::printHeader();
    for (double speed : {1.0, 10.0}) {
        auto stop = desktop.injector.makeStopSignal();
        bench::printLateness("fake-desktop/schedule", speed,
                             bench::playTimed(desktop.injector, *stop, macro, speed));
        auto relative = desktop.injector.makeStopSignal();
        bench::printLateness("fake-desktop/relative-waits", speed,
                             bench::playRelative(desktop.injector, *relative, peerMacro, speed));
        bench::printLateness("os-floor/sleep_for", speed, bench::playOnSleep(desktop.injector, peerMacro, speed));
        bench::printLateness("peer/15.6ms-tick", speed, bench::playOnTick(desktop.injector, peerMacro, speed));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
