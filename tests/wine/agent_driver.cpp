// Runs the portable agent on the real Windows desktop, driven by commands on
// standard input instead of HTTP, one per line, each answered by one line
// ("ok", "err <text>" or a value), for the Wine tests of the backend:
//   record | stop | play <repeat> <speed> <countdown> | overlay | status |
//   events (answers the workspace encoding on one line) | load <workspace json> |
//   autostart <0|1> | quit |
//   waitbench <count> <ms> (how late the desktop's stop-signal waits end) |
//   cursorbench <count> (how long SetCursorPos takes)
// Exits at once with status 3 when another agent holds the instance lock.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "agent/overlay.h"
#include "agent/player.h"
#include "agent/recorder.h"
#include "agent/state.h"
#include "agent/uiloop.h"
#include "core/storage/workspace.h"
#include "platform/win32/win32_desktop.h"

namespace {

using namespace orvane;

void answer(const std::string& line) {
    std::cout << line << std::endl;  // flushed: the test reads line by line
}

void answerStatus(const Status& s) { answer(s ? "err " + s->message() : "ok"); }

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void status(agent::Agent& a) {
    std::lock_guard lock(a.stateMutex);
    answer(std::string(agent::modeText(a.state.mode)) + " " + std::to_string(a.state.events.size()) +
           " " + (a.state.autoStart ? "1" : "0") + " " + a.state.lastError);
}

void events(agent::Agent& a) {
    timeline::Events copy;
    {
        std::lock_guard lock(a.stateMutex);
        copy = a.state.events;
    }
    auto text = storage::Encode(copy);
    answer(text ? oneLine(*text) : "err " + text.error().message());
}

void load(agent::Agent& a, const std::string& json) {
    auto list = storage::Decode(json);
    if (!list) return answer("err " + list.error().message());
    std::lock_guard lock(a.stateMutex);
    if (a.state.mode != agent::Mode::Idle) return answer("err busy");
    a.state.events = std::move(*list);
    answer("ok");
}

// "mean median p95 max" of the samples, in milliseconds.
std::string summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    char out[120];
    std::snprintf(out, sizeof out, "%.3f %.3f %.3f %.3f", sum / ms.size(), ms[ms.size() / 2],
                  ms[ms.size() * 95 / 100], ms.back());
    return out;
}

template <class Fn>
std::vector<double> timed(int count, Fn fn) {
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double expected = fn(i);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
        samples.push_back(took.count() - expected);
    }
    return samples;
}

void waitBench(agent::Agent& a, int count, int64_t ms) {
    auto waitable = a.desktop().makeStopSignal();
    auto portable = platform::makePortableStopSignal();
    const auto run = [&](platform::StopSignal& s) {
        return summary(timed(count, [&](int) { return s.wait(ms), double(ms); }));
    };
    const std::string desktopFigures = run(*waitable);
    answer(desktopFigures + " " + run(*portable));
}

void cursorBench(agent::Agent& a, int count) {
    answer(summary(timed(count, [&](int i) {
        (void)a.desktop().setCursor(400 + (i % 2) * 200, 300);
        return 0.0;
    })));
}

bool command(agent::Agent& a, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "record") answerStatus(agent::startRecord(a));
    else if (verb == "stop") a.stopAll(), answer("ok");
    else if (verb == "overlay") answerStatus(agent::startOverlay(a));
    else if (verb == "status") status(a);
    else if (verb == "events") events(a);
    else if (verb == "load") load(a, line.substr(5));
    else if (verb == "play") {
        int64_t repeat = 1, countdown = 0;
        double speed = 1;
        in >> repeat >> speed >> countdown;
        answerStatus(agent::play(a, repeat, speed, countdown));
    } else if (verb == "autostart") {
        int on = 0;
        in >> on;
        auto err = a.desktop().setAutoStart(on != 0);
        if (!err) {
            std::lock_guard lock(a.stateMutex);
            a.state.autoStart = on != 0;
        }
        answerStatus(err);
    } else if (verb == "waitbench") {
        int count = 0;
        int64_t ms = 0;
        in >> count >> ms;
        waitBench(a, std::max(count, 1), ms);
    } else if (verb == "cursorbench") {
        int count = 0;
        in >> count;
        cursorBench(a, std::max(count, 1));
    } else if (verb == "quit") {
        a.stopAll();
        answer("ok");
        agent::shutdownLater(a);
        return false;
    } else answer("err unknown command");
    return true;
}

}  // namespace

int main() {
    win32::Win32Desktop desktop;
    desktop.setDpiAwareness();
    if (!desktop.acquireSingleInstance()) return 3;
    agent::Agent a(desktop);
    a.installPath = desktop.appPath();
    auto loaded = storage::Load(a.workspaceFile());
    if (loaded) a.state.events = std::move(*loaded);
    else a.markErr(loaded.error());
    a.state.autoStart = desktop.autoStartEnabled();
    desktop.bindUiThread();
    agent::UiLoop loop(a, nullptr);
    a.markErr(loop.overlay().ensureOverlayClass());
    std::thread commands([&a] {
        std::string line;
        while (std::getline(std::cin, line))
            if (!command(a, line)) return;
    });
    answer("ready");
    desktop.run([&loop](uint32_t msg, uint64_t wParam) { return loop.handle(msg, wParam); });
    a.joinWorkers();
    commands.detach();  // may still sit in getline; the process ends here
    return 0;
}
