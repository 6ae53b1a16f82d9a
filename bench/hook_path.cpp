// Hook-path cost: how long a hook record takes from reaching the portable
// recorder (Recorder::onMouse / onKeyboard, the append included) to its return,
// while 8 clients fetch GET /api/status and GET /api/events of a macro of
// about 20,000 steps as fast as they can over keep-alive connections.
//   orvane_hook_bench [records] [clients] [window] [sink]
// With "window", the recording follows windows: each press's window is
// looked up among 200 while the hooks go on. With "sink" the records go in
// where the hook procedures hand them over (the hook watchdog, the play
// key's check, then the recorder) rather than to the recorder itself.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/recorder.h"
#include "agent/state.h"
#include "api/agent_server.h"
#include "bench/http_client.h"
#include "platform/input_codes.h"
#include "tests/unit/agent/harness.h"

namespace {

using namespace orvane;
using SteadyClock = std::chrono::steady_clock;
namespace wm = platform::wm;

constexpr size_t refillTo = timeline::MaxEvents - 1000;

// A new recording, started as a request starts one, that already holds
// `count` steps. The hooks' records then go to the UI loop's recorder.
void fill(agent::Agent& agent, size_t count, bool windowRelative) {
    agent.stopAll();
    if (auto err = agent::startRecord(agent, windowRelative)) {
        std::fprintf(stderr, "record: %s\n", err->message().c_str());
        std::exit(1);
    }
    const auto log = agent.recordingLog();
    auto now = SteadyClock::now();
    for (size_t i = 0; i < count; ++i) {
        // Releases: steps of a macro's size that no window is looked up for.
        log->append({.X = static_cast<int64_t>(i % 1000), .Y = 200, .Type = agent::StepKind::MouseUp,
                     .Button = agent::StepButton::Left},
                    now += std::chrono::milliseconds(12));
    }
}

// One hook record of a typical mix: presses and releases of keys and buttons,
// moves (most of which the move spacing drops), wheel turns.
constexpr const char* recordKinds[] = {"key down", "key up", "button down", "button up", "move", "wheel"};

void deliver(platform::InputSink& recorder, int i) {
    switch (i % 6) {
    case 0: recorder.onKeyboard(wm::KeyDown, {0x41, 0}); break;
    case 1: recorder.onKeyboard(wm::KeyUp, {0x41, 0}); break;
    case 2: recorder.onMouse(wm::LButtonDown, {300 + i % 50, 200, 0, 0}); break;
    case 3: recorder.onMouse(wm::LButtonUp, {300 + i % 50, 200, 0, 0}); break;
    case 4: recorder.onMouse(wm::MouseMove, {i % 800, 300, 0, 0}); break;
    default: recorder.onMouse(wm::MouseWheel, {400, 300, 120u << 16, 0}); break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 8;
    auto said = [&](std::string_view word) {
        return std::find(argv + std::min(argc, 3), argv + argc, word) != argv + argc;
    };
    const bool windowRelative = said("window");
    // The agent on the fake desktop with its UI thread, as the agent runs.
    // The records below come from this thread, which is then the recording's
    // one writer, as the hook thread is.
    test::Harness h("hook-bench");
    auto& agent = h.agent;
    agent.apiToken = std::string(64, 'a');
    std::vector<timeline::WindowInfo> windows(200);
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto n = static_cast<int32_t>(i);
        windows[i] = {.handle = i + 1, .exe = std::to_string(i) + ".exe", .cls = "C", .title = "t",
                      .left = 1000 - n * 5, .top = 700 - n * 3, .width = 300, .height = 200};
    }
    h.desktop.programs.setTopWindows(windows);
    h.start();
    const bool viaSink = said("sink");
    platform::InputSink& recorder = viaSink ? h.loop->input() : h.loop->recorder();
    fill(agent, refillTo, windowRelative);

    api::Server server = api::agentServer(agent, {"127.0.0.1", 0});
    if (auto err = server.start()) {
        std::fprintf(stderr, "server: %s\n", err->message().c_str());
        return 1;
    }
    std::atomic<bool> done{false};
    std::atomic<long> statusCount{0}, eventsCount{0}, failures{0};
    std::vector<std::thread> load;
    for (int c = 0; c < clients; ++c)
        load.emplace_back([&, c] {
            bench::KeepAliveClient client(server.port());
            for (int n = c; !done; ++n) {
                const bool events = n % 2 == 1;
                if (client.get(events ? "/api/events" : "/api/status") != 200) ++failures;
                else ++(events ? eventsCount : statusCount);
            }
        });
    // Let every client get going before the first record.
    while (eventsCount < clients) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Slow records told apart by what the thread did meanwhile: waited (on the
    // state lock: a voluntary switch) or was preempted by the scheduler.
    long slowWaited = 0, slowPreempted = 0, slowOther = 0;
    auto switches = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return std::pair{u.ru_nvcsw, u.ru_nivcsw};
    };
    std::vector<double> us;
    us.reserve(static_cast<size_t>(records));
    const auto begin = SteadyClock::now();
    for (int i = 0; i < records; ++i) {
        if (i % 1000 == 999) fill(agent, refillTo, windowRelative);  // keep the macro near 20,000 steps
        const auto before = switches();
        const auto t0 = SteadyClock::now();
        deliver(recorder, i);
        const double took = std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count();
        const auto after = switches();
        us.push_back(took);
        if (took > 50) {
            if (after.first != before.first) ++slowWaited;
            else if (after.second != before.second) ++slowPreempted;
            else ++slowOther;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - begin).count();
    done = true;
    for (auto& t : load) t.join();
    server.shutdown();
    agent.stopAll();

    // Each kind of record alone: where the tail comes from.
    std::vector<double> byKind[std::size(recordKinds)];
    for (size_t i = 0; i < us.size(); ++i) byKind[i % std::size(recordKinds)].push_back(us[i]);
    std::sort(us.begin(), us.end());
    auto at = [&](double p) { return us[std::min(us.size() - 1, size_t(p * us.size()))]; };
    std::printf("%-28s %8s %8s %8s %8s %10s %12s %12s %8s\n", "hook path", "records", "p50_us",
                "p99_us", "max_us", "clients", "status_req", "events_req", "failed");
    std::printf("%-28s %8d %8.2f %8.2f %8.1f %10d %12ld %12ld %8ld\n",
                windowRelative ? (viaSink ? "hooks' sink (windows)" : "Recorder::on* (windows)")
                               : (viaSink ? "hooks' sink -> append" : "Recorder::on* -> append"),
                records, at(0.5), at(0.99), us.back(), clients, statusCount.load(), eventsCount.load(),
                failures.load());
    for (size_t k = 0; k < std::size(recordKinds); ++k) {
        auto& v = byKind[k];
        std::sort(v.begin(), v.end());
        auto in = [&](double p) { return v[std::min(v.size() - 1, size_t(p * v.size()))]; };
        std::printf("  %-26s %8zu %8.2f %8.2f %8.1f\n", recordKinds[k], v.size(), in(0.5), in(0.99), v.back());
    }
    std::printf("(%.1f s; %.1f status/s and %.1f events/s served meanwhile)\n", seconds,
                double(statusCount) / seconds, double(eventsCount) / seconds);
    std::printf("records over 50 us: %ld waited on a lock, %ld preempted, %ld neither\n",
                slowWaited, slowPreempted, slowOther);
    return 0;
}
