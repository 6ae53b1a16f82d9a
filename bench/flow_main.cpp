// Loops against the schedule: a two-step loop played N times by the real
// player (agent::play on the fake desktop with real waits), beside the same
// steps written out one after the other. Drift = the run's length against
// its schedule (the report's actualMs - nominalMs, whole milliseconds: the
// schedule's start to the last step reached); wall = play() to the run's
// end, less the nominal length. A jump costs no time of its own, so the loop
// drifts no more than the steps written out.
//   orvane_flow_bench [passes] [delay-ms]
#include <cstdio>
#include <cstdlib>

#include "agent/player.h"
#include "agent/run_report.h"
#include "tests/unit/agent/harness.h"

namespace {

using namespace orvane;

struct Figures {
    int64_t driftMs;
    double wallMs, p99LateMs, maxLateMs;
    int64_t steps;
    const char* ended;
};

Figures playOnce(const timeline::Events& steps) {
    test::Harness h("flow-bench");
    h.start();
    h.setEvents(steps);
    const auto begins = std::chrono::steady_clock::now();
    if (auto err = agent::play(h.agent, {.repeat = 1})) {
        std::fprintf(stderr, "play: %s\n", err->message().c_str());
        std::exit(1);
    }
    h.agent.joinWorkers();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begins).count();
    const auto f = h.agent.lastRun()->figures();
    return {f.actualMs - f.nominalMs, wall - static_cast<double>(f.nominalMs), f.p99LateMs, f.maxLateMs, f.steps,
            f.ended == agent::RunEnd::Finished ? "finished" : "NOT finished"};
}

timeline::Event keyStep(const char* type, int64_t delay) {
    timeline::Event e;
    e.Type = type, e.Key = 65, e.DelayMs = delay;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t passes = argc > 1 ? std::atoll(argv[1]) : 10000;
    const int64_t delay = argc > 2 ? std::atoll(argv[2]) : 1;
    auto top = keyStep("key_down", delay);
    top.Label = "top";
    timeline::Event back;
    back.Type = "jump", back.To = "top", back.Times = passes - 1;
    const timeline::Events loop = {top, keyStep("key_up", delay), back};
    timeline::Events written;
    for (int64_t i = 0; i < passes; ++i) written.insert(written.end(), {keyStep("key_down", delay), keyStep("key_up", delay)});
    std::printf("%lld passes of a two-step loop, %lld ms per step (%lld ms nominal)\n",
                static_cast<long long>(passes), static_cast<long long>(delay),
                static_cast<long long>(2 * passes * delay));
    std::printf("%-14s %9s %9s %9s %9s %7s\n", "macro", "drift ms", "wall ms", "p99 late", "max late", "steps");
    for (int round = 0; round < 2; ++round) {
        const std::pair<const char*, const timeline::Events*> macros[] = {{"loop (jump)", &loop}, {"written out", &written}};
        for (auto [name, steps] : macros) {
            if (steps->size() > timeline::MaxEvents) continue;
            const Figures f = playOnce(*steps);
            std::printf("%-14s %9lld %9.1f %9.3f %9.3f %7lld %s\n", name, static_cast<long long>(f.driftMs), f.wallMs,
                        f.p99LateMs, f.maxLateMs, static_cast<long long>(f.steps), f.ended);
        }
    }
    return 0;
}
